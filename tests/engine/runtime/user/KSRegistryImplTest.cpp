#include "engine/runtime/user/KSRegistryImpl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/user/KSUserSlotTable.h"
#include "platform/os/user/Locale.h"

namespace {

using KSUP::KSRegistryImpl;
using KSUP::KSUserId;

KSTX::KSString Key(const char* text) { return KSTX::KSString(text); }

// Four registries over users 100 to 103: the first holds slot 0 and is
// signed in.
class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (uint32_t i = 0; i < 4; ++i)
      KSUP::KSUserSlotTable::GetInstance()->MarkSignedOut(KSUserId(100 + i));
  }
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
};

int32_t ReadInt(KSRegistryImpl& registry, const char* key, bool* result = nullptr) {
  int32_t value = -12345;
  uint64_t size = 4;
  const bool ok = registry.GetValue(Key(key), 1, &value, &size);
  if (result) *result = ok;
  return value;
}

TEST_F(RegistryTest, SlotsAndSigninStateFollowCreationOrder) {
  std::vector<KSRegistryImpl*> registries;
  for (uint32_t i = 0; i < 5; ++i)
    registries.push_back(new KSRegistryImpl(heap, KSUserId(100 + i)));
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(ReadInt(*registries[i], "User.UserIndex"), i < 4 ? i : -1) << i;
    EXPECT_EQ(ReadInt(*registries[i], "User.SigninStatus"), i == 0 ? 1 : 0) << i;
  }
  for (KSRegistryImpl* registry : registries)
    delete registry;
  EXPECT_EQ(KSUP::KSUserSlotTable::GetInstance()->FindSlot(KSUserId(100)), -1);
}

TEST_F(RegistryTest, SystemKeysFollowTheGetterProtocol) {
  KSRegistryImpl registry(heap, KSUserId(100));
  int32_t value = 77;
  uint64_t size = 4;
  EXPECT_TRUE(registry.GetValue(Key("User.UserIndex"), 1, &value, &size));
  EXPECT_EQ(value, 0);
  value = 77;
  EXPECT_FALSE(registry.GetValue(Key("User.UserIndex"), 0, &value, &size));
  EXPECT_EQ(value, 77);
  size = 3;
  EXPECT_FALSE(registry.GetValue(Key("User.UserIndex"), 1, &value, &size));

  uint8_t flag = 9;
  size = 1;
  EXPECT_FALSE(registry.GetValue(Key("User.Action.YAxisInversion"), 0, &flag, &size));
  EXPECT_EQ(flag, 0);
  size = 0;
  EXPECT_TRUE(registry.GetValue(Key("User.Voice.Volume"), 1, nullptr, &size));
  EXPECT_EQ(size, 4u);
  size = 4;
  EXPECT_FALSE(registry.GetValue(Key("User.Voice.Volume"), 1, &value, &size));
  EXPECT_EQ(value, 100);

  uint8_t bytes[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  size = sizeof(bytes);
  EXPECT_FALSE(registry.GetValue(Key("User.Presence"), 5, bytes, &size));
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(bytes[7], 0);

  const int32_t one = 1;
  EXPECT_FALSE(registry.SetValue(Key("User.Voice.Volume"), 1, &one, 4));
  EXPECT_FALSE(registry.SetValue(Key("User.UserIndex"), 1, &one, 4));
  EXPECT_TRUE(registry.HasKey(Key("User.Motto")));

  size = 0;
  EXPECT_FALSE(registry.GetValue(Key("User.Nothing"), 1, nullptr, &size));
  EXPECT_EQ(size, 0u);
}

TEST_F(RegistryTest, OnlineNameIsTheHostUsersName) {
  KSRegistryImpl registry(heap, KSUserId(100));
  char16_t name[64];
  uint64_t size = sizeof(name);
  ASSERT_TRUE(registry.GetValue(Key("User.OnlineName"), 5, name, &size));
  ASSERT_GE(size, 4u);
  EXPECT_NE(name[0], u'\0');
  EXPECT_EQ(name[size / 2 - 1], u'\0');
  char16_t tiny[3];
  size = sizeof(tiny);
  ASSERT_TRUE(registry.GetValue(Key("User.OnlineName"), 5, tiny, &size));
  EXPECT_LE(size, sizeof(tiny));
  EXPECT_EQ(tiny[size / 2 - 1], u'\0');

  KSRegistryImpl outsider(heap, KSUserId(101));
  size = sizeof(name);
  EXPECT_FALSE(outsider.GetValue(Key("User.OnlineName"), 5, name, &size));
  EXPECT_EQ(size, 0u);
}

TEST_F(RegistryTest, LanguageAndRegionComeFromTheSystemLocale) {
  KSRegistryImpl registry(heap, KSUserId(100));
  struct Case {
    const char* locale;
    int32_t language;
    bool known;
    int32_t region;
  } cases[] = {{"en_GB.UTF-8", 18, true, 33},
               {"pt_BR", 17, true, 12},
               {"ar_SA", 21, true, 108},
               {"ja_JP", 1, true, 51},
               {"cs_CZ", 0, false, 108}};
  for (const Case& c : cases) {
    platform::os::SetSystemLocaleNameOverride(c.locale);
    bool ok = false;
    EXPECT_EQ(ReadInt(registry, "User.Language", &ok), c.language) << c.locale;
    EXPECT_EQ(ok, c.known) << c.locale;
    EXPECT_EQ(ReadInt(registry, "User.Region", &ok), c.region) << c.locale;
    EXPECT_EQ(ok, c.known) << c.locale;
  }
  platform::os::SetSystemLocaleNameOverride(nullptr);
}

TEST_F(RegistryTest, StoredValuesCheckKindAndWidth) {
  KSRegistryImpl registry(heap, KSUserId(100));
  KSRegistryImpl outsider(heap, KSUserId(101));
  const int32_t four = 4;
  EXPECT_FALSE(outsider.SetValue(Key("User.Game.Level"), 1, &four, 4));
  EXPECT_FALSE(outsider.HasKey(Key("User.Game.Level")));

  ASSERT_TRUE(registry.SetValue(Key("User.Game.Level"), 1, &four, 4));
  EXPECT_TRUE(registry.HasKey(Key("User.Game.Level")));
  int32_t value = 0;
  uint64_t size = 4;
  ASSERT_TRUE(registry.GetValue(Key("User.Game.Level"), 1, &value, &size));
  EXPECT_EQ(value, 4);
  size = 8;
  int64_t wide = 0;
  EXPECT_FALSE(registry.GetValue(Key("User.Game.Level"), 2, &wide, &size));
  EXPECT_FALSE(registry.SetValue(Key("User.Game.Level"), 1, &wide, 8));
  const float f = 1.5f;
  EXPECT_FALSE(registry.SetValue(Key("User.Game.Level"), 3, &f, 4));
  size = 2;
  EXPECT_FALSE(registry.GetValue(Key("User.Game.Level"), 1, &value, &size));
  EXPECT_EQ(size, 0u);

  const char text[] = "a longer byte string";
  ASSERT_TRUE(registry.SetValue(Key("User.Game.Note"), 5, "ab", 2));
  ASSERT_TRUE(registry.SetValue(Key("User.Game.Note"), 5, text, sizeof(text)));
  char back[64] = {};
  size = sizeof(back);
  ASSERT_TRUE(registry.GetValue(Key("User.Game.Note"), 5, back, &size));
  EXPECT_EQ(size, sizeof(text));
  EXPECT_STREQ(back, text);

  registry.OnSigninStatusChanged(KSUserId(101), 0);
  EXPECT_TRUE(registry.HasKey(Key("User.Game.Level")));
  registry.OnSigninStatusChanged(KSUserId(100), 0);
  EXPECT_FALSE(registry.HasKey(Key("User.Game.Level")));
  EXPECT_EQ(ReadInt(registry, "User.SigninStatus"), 0);
}

std::vector<uint8_t> Serialized(KSRegistryImpl& registry, bool* ok) {
  KSIO::KSMemoryOutputStream out(KSGetRuntimeHeapAllocator(), 64);
  *ok = registry.Serialize(out);
  const auto* data = static_cast<const uint8_t*>(out.GetData());
  return data ? std::vector<uint8_t>(data, data + out.Tell()) : std::vector<uint8_t>();
}

bool Load(KSRegistryImpl& registry, const std::vector<uint8_t>& bytes) {
  KSIO::KSMemoryInputStream in(bytes.data(), bytes.size());
  return registry.Deserialize(in);
}

template <class T> void Put(std::vector<uint8_t>& bytes, T value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  bytes.insert(bytes.end(), p, p + sizeof(T));
}

void PutRecord(std::vector<uint8_t>& bytes, const std::string& key, int32_t kind, const std::string& data) {
  Put<uint64_t>(bytes, key.size() + 1);
  bytes.insert(bytes.end(), key.begin(), key.end());
  bytes.push_back(0);
  Put<int32_t>(bytes, kind);
  Put<uint64_t>(bytes, data.size());
  bytes.insert(bytes.end(), data.begin(), data.end());
}

TEST_F(RegistryTest, SerializeReportsSuccessAndRoundTrips) {
  KSRegistryImpl registry(heap, KSUserId(100));
  bool ok = false;
  EXPECT_EQ(Serialized(registry, &ok), std::vector<uint8_t>(8, 0));
  EXPECT_TRUE(ok);
  EXPECT_TRUE(Load(registry, std::vector<uint8_t>(8, 0)));

  const int32_t level = 12;
  ASSERT_TRUE(registry.SetValue(Key("User.Game.Level"), 1, &level, 4));
  ASSERT_TRUE(registry.SetValue(Key("User.Game.Name"), 5, "xyz", 3));
  const std::vector<uint8_t> bytes = Serialized(registry, &ok);
  EXPECT_TRUE(ok);

  KSRegistryImpl other(heap, KSUserId(101));
  ASSERT_TRUE(Load(other, bytes));
  int32_t value = 0;
  uint64_t size = 4;
  ASSERT_TRUE(other.GetValue(Key("User.Game.Level"), 1, &value, &size));
  EXPECT_EQ(value, 12);
  char name[3];
  size = 3;
  ASSERT_TRUE(other.GetValue(Key("User.Game.Name"), 5, name, &size));
  EXPECT_EQ(std::string(name, 3), "xyz");

  // A stream that takes fewer bytes than are written is reported.
  uint8_t small[10];
  KSIO::KSMemoryOutputStream cramped(small, sizeof(small));
  EXPECT_FALSE(registry.Serialize(cramped));
}

TEST_F(RegistryTest, DeserializeRefusesShortAndDamagedStreams) {
  std::vector<uint8_t> good;
  Put<uint64_t>(good, 2);
  PutRecord(good, "User.A", 1, std::string("\x01\x00\x00\x00", 4));
  PutRecord(good, "User.A", 1, std::string("\x02\x00\x00\x00", 4));
  KSRegistryImpl registry(heap, KSUserId(100));
  ASSERT_TRUE(Load(registry, good));
  EXPECT_EQ(ReadInt(registry, "User.A"), 1); // the first record of a key wins

  // Every truncation fails and leaves no values behind.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    const std::vector<uint8_t> shorter(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(Load(registry, shorter)) << cut;
    EXPECT_FALSE(registry.HasKey(Key("User.A"))) << cut;
  }

  struct Damage {
    const char* what;
    size_t offset;
    uint64_t value;
  } damages[] = {{"huge count", 0, ~0ull},
                 {"zero key size", 8, 0},
                 {"huge key size", 8, 1ull << 40},
                 {"huge data length", 8 + 8 + 7 + 4, 1ull << 62}};
  for (const Damage& d : damages) {
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + d.offset, &d.value, 8);
    EXPECT_FALSE(Load(registry, bad)) << d.what;
    EXPECT_FALSE(registry.HasKey(Key("User.A"))) << d.what;
  }

  // A key without its zero byte ends at its size.
  std::vector<uint8_t> unterminated;
  Put<uint64_t>(unterminated, 1);
  Put<uint64_t>(unterminated, 6);
  for (char c : std::string("User.B"))
    unterminated.push_back(static_cast<uint8_t>(c));
  Put<int32_t>(unterminated, 0);
  Put<uint64_t>(unterminated, 1);
  unterminated.push_back(1);
  ASSERT_TRUE(Load(registry, unterminated));
  EXPECT_TRUE(registry.HasKey(Key("User.B")));
}

} // namespace
