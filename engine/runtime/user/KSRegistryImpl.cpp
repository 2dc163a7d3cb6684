// Implements KSRegistryImpl: the registry of one local user.
#include "engine/runtime/user/KSRegistryImpl.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/text/KSUnicodeConversion.h"
#include "engine/runtime/user/KSUserSlotTable.h"
#include "platform/os/user/Locale.h"
#include "platform/os/user/UserAccount.h"

static_assert(std::endian::native == std::endian::little, "the registry stream is little-endian");

namespace KSUP {

namespace {

// Serialised records and the widths the value kinds imply.
int64_t WidthOfKind(int32_t kind) {
  switch (kind) {
  case 0:
    return 1;
  case 1:
  case 3:
    return 4;
  case 2:
  case 4:
    return 8;
  default:
    return -1;
  }
}

void ZeroFill(void* buffer, uint64_t* size) {
  if (buffer && *size) std::memset(buffer, 0, *size);
}

// The getter protocol of a key with a fixed width: a size query answers the
// width; a read checks kind and room, then writes.
template <class T> bool Answer(int32_t keyKind, T value, bool live, int32_t kind, void* buffer, uint64_t* size) {
  if (!buffer) {
    *size = sizeof(T);
    return true;
  }
  if (kind != keyKind || *size < sizeof(T)) return false;
  std::memcpy(buffer, &value, sizeof(T));
  if (!live) return false;
  *size = sizeof(T);
  return true;
}

template <int32_t Kind, class T, T Default>
bool GetDefault(KSRegistryImpl*, const KSTX::KSString&, int32_t kind, void* buffer, uint64_t* size) {
  return Answer<T>(Kind, Default, false, kind, buffer, size);
}

bool GetDefaultReputation(KSRegistryImpl*, const KSTX::KSString&, int32_t kind, void* buffer, uint64_t* size) {
  return Answer<float>(3, 0.0f, false, kind, buffer, size);
}

bool GetNothing(KSRegistryImpl*, const KSTX::KSString&, int32_t, void* buffer, uint64_t* size) {
  ZeroFill(buffer, size);
  *size = 0;
  return false;
}

bool GetMotto(KSRegistryImpl* registry, const KSTX::KSString& key, int32_t kind, void* buffer, uint64_t* size) {
  if (buffer && kind != 5) return false;
  return GetNothing(registry, key, kind, buffer, size);
}

bool GetUserIndex(KSRegistryImpl* registry, const KSTX::KSString&, int32_t kind, void* buffer, uint64_t* size) {
  return Answer<int32_t>(1, registry->GetSlotIndex(), true, kind, buffer, size);
}

bool GetSigninStatus(KSRegistryImpl* registry, const KSTX::KSString&, int32_t kind, void* buffer, uint64_t* size) {
  return Answer<int32_t>(1, registry->GetSigninValue(), true, kind, buffer, size);
}

// The language code of a locale identifier; -1 for one the game has no code for.
int32_t LanguageCode(uint32_t id) {
  const uint32_t primary = id & 0x3FF;
  const uint32_t sub = (id >> 10) & 0x3F;
  switch (primary) {
  case 0x09:
    return sub == 0x02 ? 18 : 0;
  case 0x11:
    return 1;
  case 0x07:
    return 2;
  case 0x0C:
    return 3;
  case 0x0A:
    return 4;
  case 0x10:
    return 5;
  case 0x12:
    return 6;
  case 0x04:
    return sub == 0x02 || sub == 0x04 ? 8 : 7;
  case 0x16:
    return sub == 0x01 ? 17 : 9;
  case 0x15:
    return 10;
  case 0x19:
    return 11;
  case 0x13:
    return 12;
  case 0x0B:
    return 13;
  case 0x1D:
    return 14;
  case 0x06:
    return 15;
  case 0x14:
    return 16;
  case 0x1F:
    return 19;
  case 0x01:
    return 21;
  default:
    return -1;
  }
}

bool GetLanguage(KSRegistryImpl*, const KSTX::KSString&, int32_t kind, void* buffer, uint64_t* size) {
  const int32_t code = LanguageCode(platform::os::GetSystemLanguageId());
  return Answer<int32_t>(1, code < 0 ? 0 : code, code >= 0, kind, buffer, size);
}

bool GetRegion(KSRegistryImpl* registry, const KSTX::KSString& key, int32_t kind, void* buffer, uint64_t* size) {
  if (!buffer) {
    *size = 4;
    return true;
  }
  if (kind != 1 || *size < 4) return false;
  int32_t language = 0;
  uint64_t languageSize = sizeof(language);
  int32_t region = 108;
  const bool known = GetLanguage(registry, key, kind, &language, &languageSize);
  static constexpr int32_t kRegions[] = {100, 51, 22, 32, 29, 48, 54, 98, 18, 82,
                                         80,  86, 72, 30, 88, 23, 73, 12, 33, 96};
  if (known && language >= 0 && language < static_cast<int32_t>(std::size(kRegions))) region = kRegions[language];
  std::memcpy(buffer, &region, sizeof(region));
  if (!known) return false;
  *size = 4;
  return true;
}

// The user's name as UTF-16, at most 256 units; false when it is unknown.
bool UserName(std::u16string& name) {
  std::string narrow;
  if (!platform::os::GetCurrentUserName(narrow)) return false;
  name.assign(narrow.size(), u'\0');
  const KSUnicodeConversionResult result = KSConvertUTF8ToUTF16(name.data(), name.size(), narrow.data(), narrow.size());
  if (result.status != KS_UNICODE_CONVERSION_OK) return false;
  name.resize(result.written < 256 ? result.written : 256);
  return true;
}

bool GetOnlineName(KSRegistryImpl* registry, const KSTX::KSString&, int32_t kind, void* buffer, uint64_t* size) {
  std::u16string name;
  const bool signedIn = registry->GetSigninValue() != 0;
  // The count the name query reports includes the terminator.
  if (!buffer) {
    *size = 514;
    if (signedIn && UserName(name)) *size = (name.size() + 2) * 2;
    return true;
  }
  if (kind != 5) return false;
  if (*size == 0) return true;
  if (!signedIn) {
    ZeroFill(buffer, size);
    *size = 0;
    return false;
  }
  if (!UserName(name)) {
    ZeroFill(buffer, size);
    *size = 0;
    return true;
  }
  // Room for at least the terminator is needed.
  if (*size < 2) return false;
  const uint64_t count = name.size() + 1;
  const uint64_t room = *size / 2 - 1;
  const uint64_t copied = count < room ? count : room;
  name.push_back(u'\0');
  std::memcpy(buffer, name.data(), copied * 2);
  const char16_t terminator = u'\0';
  std::memcpy(static_cast<char*>(buffer) + copied * 2, &terminator, 2);
  *size = copied * 2 + 2;
  return true;
}

struct SystemKey {
  const char* name;
  KSRegistryGetter getter;
};

const SystemKey kSystemKeys[] = {
    {"User.OnlineName", GetOnlineName},
    {"User.UserIndex", GetUserIndex},
    {"User.SigninStatus", GetSigninStatus},
    {"User.Language", GetLanguage},
    {"User.Region", GetRegion},
    {"User.Presence", GetNothing},
    {"User.Achievement", GetNothing},
    {"User.Controller.Vibration", GetDefault<0, uint8_t, 1>},
    {"User.Motto", GetMotto},
    {"User.Reputation", GetDefaultReputation},
    {"User.TitlesPlayed", GetDefault<1, int32_t, 0>},
    {"User.GamerZone", GetDefault<1, int32_t, 0>},
    {"User.Voice.Muted", GetDefault<0, uint8_t, 0>},
    {"User.Voice.ThruSpeakers", GetDefault<1, int32_t, 0>},
    {"User.Voice.Volume", GetDefault<1, int32_t, 100>},
    {"User.Controller.Sensitivity", GetDefault<1, int32_t, 1>},
    {"User.GameDifficulty", GetDefault<1, int32_t, 1>},
    {"User.PreferredColor1", GetDefault<1, int32_t, 0>},
    {"User.PreferredColor2", GetDefault<1, int32_t, 0>},
    {"User.Action.AutoAim", GetDefault<0, uint8_t, 1>},
    {"User.Action.AutoCenter", GetDefault<0, uint8_t, 0>},
    {"User.Action.MovementStick", GetDefault<1, int32_t, 0>},
    {"User.Action.YAxisInversion", GetDefault<0, uint8_t, 0>},
    {"User.Action.Transmission", GetDefault<1, int32_t, 0>},
    {"User.Action.CameraLocation", GetDefault<1, int32_t, 0>},
    {"User.Action.BrakeControl", GetDefault<1, int32_t, 0>},
    {"User.Action.AccelControl", GetDefault<1, int32_t, 0>},
    {"User.Privilege.MultiplayerSessions", GetDefault<0, uint8_t, 1>},
    {"User.Privilege.Communications", GetDefault<0, uint8_t, 1>},
    {"User.Privilege.CommunicationsFriendsOnly", GetDefault<0, uint8_t, 1>},
    {"User.Privilege.ProfileViewing", GetDefault<0, uint8_t, 1>},
    {"User.Privilege.ProfileViewingFriendsOnly", GetDefault<0, uint8_t, 1>},
    {"User.Privilege.UserCreatedContent", GetDefault<0, uint8_t, 1>},
    {"User.Privilege.UserCreatedContentFriendsOny", GetDefault<0, uint8_t, 1>},
    {"User.Privilege.PurchaseContents", GetDefault<0, uint8_t, 1>},
    {"User.Privilege.Presence", GetDefault<0, uint8_t, 1>},
    {"User.Privilege.PresenceFriendsOnly", GetDefault<0, uint8_t, 1>},
    {"User.Privilege.TradeContents", GetDefault<0, uint8_t, 1>},
};
static_assert(std::size(kSystemKeys) == 38);

// The system keys are the same for every registry and never change, so one
// table serves all of them.
KSRegistryGetter FindGetter(const KSTX::KSString& key) {
  const std::string_view wanted(key.data(), key.size());
  for (const SystemKey& entry : kSystemKeys)
    if (wanted == entry.name) return entry.getter;
  return nullptr;
}

bool ReadExactly(KSIO::KSInputStream& stream, void* buffer, uint64_t size) {
  auto* at = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    const uint64_t step = size < (1u << 30) ? size : (1u << 30);
    const int32_t got = stream.Read(at, step);
    if (got <= 0) return false;
    at += got;
    size -= static_cast<uint64_t>(got);
  }
  return true;
}

template <class T> bool ReadValue(KSIO::KSInputStream& stream, T& value) {
  return ReadExactly(stream, &value, sizeof(T));
}

bool WriteExactly(KSIO::KSOutputStream& stream, const void* data, uint64_t size) {
  return size == 0 || stream.Write(data, size) == size;
}

template <class T> bool WriteValue(KSIO::KSOutputStream& stream, const T& value) {
  return WriteExactly(stream, &value, sizeof(T));
}

} // namespace

size_t KSRegistryImpl::KeyHash::operator()(const KSTX::KSString& key) const {
  uint32_t hash = 0;
  for (char c : key)
    hash = hash * 137u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
  return hash % 999983u;
}

KSRegistryImpl::KSRegistryImpl(KSKR::KSAllocator* allocator, KSUserId user)
    : allocator_(allocator),
      values_(8, KeyHash(), std::equal_to<Key>(), KSKR::KSStdAllocator<std::pair<const Key, Value>>(allocator)),
      user_(user) {
  KSUserSlotTable* slots = KSUserSlotTable::GetInstance();
  slotIndex_ = slots->Acquire(user);
  if (slotIndex_ == 0) {
    signedIn_.store(1, std::memory_order_release);
    slots->MarkSignedIn(user);
  }
}

KSRegistryImpl::~KSRegistryImpl() {
  ClearLocked();
  KSUserSlotTable::GetInstance()->Release(user_);
}

bool KSRegistryImpl::RefuseSet(KSRegistryImpl*, const KSTX::KSString&, int32_t, const void*, uint64_t) { return false; }

bool KSRegistryImpl::GetValue(const KSTX::KSString& key, int32_t kind, void* buffer, uint64_t* size) {
  if (!size) return false;
  if (KSRegistryGetter getter = FindGetter(key)) return getter(this, key, kind, buffer, size);
  return GetStoredValue(key, kind, buffer, size);
}

bool KSRegistryImpl::SetValue(const KSTX::KSString& key, int32_t kind, const void* source, uint64_t size) {
  if (FindGetter(key)) return RefuseSet(this, key, kind, source, size);
  return SetStoredValue(key, kind, source, size);
}

bool KSRegistryImpl::HasKey(const KSTX::KSString& key) {
  if (FindGetter(key)) return true;
  KSKR::KSScopedLock scope(lock_);
  return values_.find(key) != values_.end();
}

uint8_t* KSRegistryImpl::AllocateBuffer(uint64_t size) {
  return static_cast<uint8_t*>(KSAllocateFrom(size ? size : 1, 8, allocator_));
}

void KSRegistryImpl::FreeBuffer(uint8_t* data) {
  if (data) KSFreeTo(data, 8, allocator_);
}

bool KSRegistryImpl::GetStoredValue(const KSTX::KSString& key, int32_t kind, void* buffer, uint64_t* size) {
  if (!size) return false;
  KSKR::KSScopedLock scope(lock_);
  const auto found = values_.find(key);
  if (found == values_.end()) {
    ZeroFill(buffer, size);
    *size = 0;
    return false;
  }
  const Value& value = found->second;
  if (!buffer) {
    *size = value.length;
    return true;
  }
  if (*size < value.length) {
    ZeroFill(buffer, size);
    *size = 0;
    return false;
  }
  if (kind != value.kind) return false;
  *size = value.length;
  if (value.length) std::memcpy(buffer, value.data, value.length);
  return true;
}

bool KSRegistryImpl::SetStoredValue(const KSTX::KSString& key, int32_t kind, const void* source, uint64_t size) {
  if (size && !source) return false;
  KSKR::KSScopedLock scope(lock_);
  if (signedIn_.load(std::memory_order_relaxed) == 0) return false;
  const auto found = values_.find(key);
  if (found == values_.end()) {
    uint8_t* data = AllocateBuffer(size);
    if (!data) return false;
    if (size) std::memcpy(data, source, size);
    values_.emplace(key, Value{kind, data, size});
    return true;
  }
  Value& value = found->second;
  const int64_t width = WidthOfKind(kind);
  if (width >= 0 && static_cast<uint64_t>(width) != size) return false;
  if (kind != value.kind) return false;
  if (size != value.length) {
    FreeBuffer(value.data);
    value.data = AllocateBuffer(size);
    if (!value.data) {
      values_.erase(found);
      return false;
    }
  }
  if (size) std::memcpy(value.data, source, size);
  value.length = size;
  return true;
}

void KSRegistryImpl::ClearLocked() {
  for (auto& entry : values_)
    FreeBuffer(entry.second.data);
  values_.clear();
  values_.rehash(8);
}

void KSRegistryImpl::ClearStoredValues() {
  KSKR::KSScopedLock scope(lock_);
  ClearLocked();
}

void KSRegistryImpl::OnSigninStatusChanged(KSUserId user, int32_t status) {
  if (!(user == user_)) return;
  KSKR::KSScopedLock scope(lock_);
  signedIn_.store(status, std::memory_order_release);
  if (status == 0) ClearLocked();
}

bool KSRegistryImpl::Serialize(KSIO::KSOutputStream& stream) {
  KSKR::KSScopedLock scope(lock_);
  bool ok = WriteValue(stream, static_cast<uint64_t>(values_.size()));
  for (const auto& [key, value] : values_) {
    if (!ok) break;
    const char zero = '\0';
    ok = WriteValue(stream, static_cast<uint64_t>(key.size() + 1)) && WriteExactly(stream, key.data(), key.size()) &&
         WriteValue(stream, zero) && WriteValue(stream, value.kind) && WriteValue(stream, value.length) &&
         WriteExactly(stream, value.data, value.length);
  }
  return ok;
}

bool KSRegistryImpl::Deserialize(KSIO::KSInputStream& stream) {
  KSKR::KSScopedLock scope(lock_);
  ClearLocked();
  uint64_t count = 0;
  bool ok = ReadValue(stream, count);
  char keyBytes[kMaxKeySize];
  for (uint64_t record = 0; ok && record < count; ++record) {
    uint64_t keySize = 0;
    int32_t kind = 0;
    uint64_t length = 0;
    ok = ReadValue(stream, keySize) && keySize >= 1 && keySize <= kMaxKeySize &&
         ReadExactly(stream, keyBytes, keySize) && ReadValue(stream, kind) && ReadValue(stream, length) &&
         length <= kMaxValueSize;
    if (!ok) break;
    uint8_t* data = AllocateBuffer(length);
    if (!data || !ReadExactly(stream, data, length)) {
      FreeBuffer(data);
      ok = false;
      break;
    }
    // The key is the text up to its first zero byte, never past its size.
    const size_t keyLength = strnlen(keyBytes, keySize);
    Key key(keyBytes, keyLength);
    if (!values_.emplace(key, Value{kind, data, length}).second) FreeBuffer(data);
  }
  if (!ok) ClearLocked();
  return ok;
}

} // namespace KSUP
