// Implements KSBinder3EntryInfo: a value-type view of one BND3 entry record, read in place.
#include "engine/io/archive/bnd3/KSBinder3EntryInfo.h"

#include <cstring>

namespace KSIO {

uint64_t KSBinder3EntryInfo::GetDataOffset64() const {
  const uint8_t* record = Record();
  if (!record) return 0;
  if (!HasLongOffset()) return Load32(record + 8);
  uint64_t value;
  std::memcpy(&value, record + 8, sizeof value);
  return value;
}

uint64_t KSBinder3EntryInfo::GetNameLimit() const {
  if (!HasName() || !Record()) return 0;
  const uint64_t offset = Field32(NameLocation());
  if (length_ == kUnboundedLength) return kUnboundedLength;
  return offset < length_ ? length_ - offset : 0;
}

const char* KSBinder3EntryInfo::GetName() const {
  const uint64_t limit = GetNameLimit();
  if (limit == 0) return nullptr;
  const uint8_t* name = table_ - kHeaderSize + Field32(NameLocation());
  if (limit != kUnboundedLength && !std::memchr(name, 0, limit)) return nullptr;
  return reinterpret_cast<const char*>(name);
}

const char16_t* KSBinder3EntryInfo::GetNameW() const {
  const uint64_t limit = GetNameLimit();
  if (limit == 0) return nullptr;
  const uint8_t* name = table_ - kHeaderSize + Field32(NameLocation());
  if (reinterpret_cast<uintptr_t>(name) % alignof(char16_t) != 0) return nullptr;
  const auto* text = reinterpret_cast<const char16_t*>(name);
  if (limit != kUnboundedLength) {
    const uint64_t units = limit / sizeof(char16_t);
    uint64_t i = 0;
    while (i < units && text[i] != 0)
      ++i;
    if (i == units) return nullptr;
  }
  return text;
}

} // namespace KSIO
