// Implements KSPropertyTable: the engine's settings store.
#include "engine/runtime/KSPropertyTable.h"

#include "engine/runtime/stream/KSInputStreamReader.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "engine/runtime/stream/KSOutputStreamWriter.h"
#include "engine/runtime/text/KSNumberParse.h"
#include "engine/runtime/KSRuntimeStringAllocator.h"

namespace KSSY {

namespace {

constexpr std::u16string_view kReferenceOpen = u"${";

bool IsPropertyBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == 0x0B || c == 0x08 || c == 0x07;
}

// Lines are read into a buffer of this size, terminator included.
constexpr int32_t kLineBufferSize = 1024;

} // namespace

std::u16string_view TrimPropertyText(std::u16string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsPropertyBlank(text[begin]))
    ++begin;
  while (end > begin && IsPropertyBlank(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

// One read's progress through the references: the keys whose values are being
// expanded (a reference back to one of them stays as written, so a cycle
// ends), the nesting depth and what is left of the reference budget.
struct KSPropertyTable::Expansion {
  std::u16string_view active[kMaxExpansionDepth];
  int32_t activeCount = 0;
  int32_t depth = 0;
  int32_t referencesLeft = kMaxExpandedReferences;
};

KSPropertyTable::KSPropertyTable(KSKR::KSAllocator* allocator)
    : allocator_(allocator), entries_(Entries::allocator_type(allocator)) {}

KSPropertyTable::KSPropertyTable(const KSPropertyTable& other, KSKR::KSAllocator* allocator)
    : KSPropertyTable(allocator) {
  for (const auto& [key, value] : other.entries_)
    entries_.emplace_hint(entries_.end(), KSTX::KSWString(key, allocator), KSTX::KSWString(value, allocator));
}

KSPropertyTable::~KSPropertyTable() = default;

void KSPropertyTable::Store(std::u16string_view key, std::u16string_view value, KSCharacterCode encoding,
                            bool overwrite) {
  auto it = entries_.lower_bound(key);
  if (it != entries_.end() && std::u16string_view(it->first) == key) {
    if (!overwrite) return;
    it->second.assign(value.data(), value.size());
    it->second.SetCharacterCode(encoding);
    return;
  }
  KSTX::KSWString storedValue(value, allocator_);
  storedValue.SetCharacterCode(encoding);
  entries_.emplace_hint(it, KSTX::KSWString(key, allocator_), std::move(storedValue));
}

void KSPropertyTable::SetString(std::u16string_view key, const KSTX::KSWString& value) {
  Store(key, value, value.GetCharacterCode(), true);
}

void KSPropertyTable::SetString(std::u16string_view key, std::u16string_view value) {
  Store(key, value, CS_UTF16, true);
}

const KSTX::KSWString* KSPropertyTable::Find(std::u16string_view key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------
// Expansion

void KSPropertyTable::Expand(KSTX::KSWString& text) const {
  Expansion state;
  ExpandWith(text, state);
}

size_t KSPropertyTable::ExpandReference(KSTX::KSWString& text, size_t index) const {
  Expansion state;
  return ExpandReferenceWith(text, index, state);
}

void KSPropertyTable::ExpandWith(KSTX::KSWString& text, Expansion& state) const {
  size_t position = 0;
  for (;;) {
    const size_t index = std::u16string_view(text).find(kReferenceOpen, position);
    if (index == npos) return;
    position = ExpandReferenceWith(text, index, state);
    if (position == npos) return;
  }
}

size_t KSPropertyTable::ExpandReferenceWith(KSTX::KSWString& text, size_t index, Expansion& state) const {
  const std::u16string_view view(text);
  if (index > view.size() || view.substr(index, 2) != kReferenceOpen) return npos;
  if (state.depth >= kMaxExpansionDepth || state.referencesLeft <= 0) return npos;
  --state.referencesLeft;

  size_t close = view.find(u'}', index + 2);
  if (close == npos) return npos;
  const size_t inner = view.find(kReferenceOpen, index + 2);
  if (inner != npos && inner < close) {
    // A reference starts inside this one: it goes first, so that a key name
    // can be built from other settings.
    ++state.depth;
    ExpandReferenceWith(text, inner, state);
    --state.depth;
    close = std::u16string_view(text).find(u'}', index);
    if (close == npos) return npos;
  }

  const std::u16string_view name = std::u16string_view(text).substr(index + 2, close - index - 2);
  const KSTX::KSWString replacement = Resolve(name, state);
  if (replacement.empty()) return close + 1;
  const size_t span = close - index + 1;
  if (text.size() - span + replacement.size() > kMaxExpandedLength) return npos;
  text.replace(index, span, replacement);
  return index + replacement.size();
}

KSTX::KSWString KSPropertyTable::Resolve(std::u16string_view name, Expansion& state) const {
  KSTX::KSWString value(KSGetRuntimeStringAllocator());
  auto it = entries_.find(name);
  if (it == entries_.end()) return value;
  const std::u16string_view key(it->first);
  for (int32_t i = 0; i < state.activeCount; ++i)
    if (state.active[i] == key) return value;
  if (state.depth + 1 >= kMaxExpansionDepth) return value;

  value.assign(it->second.data(), it->second.size());
  state.active[state.activeCount++] = key;
  ++state.depth;
  ExpandWith(value, state);
  --state.depth;
  --state.activeCount;
  return value;
}

// ---------------------------------------------------------------------------
// Reading

template <class Reader> bool KSPropertyTable::ReadExpanded(std::u16string_view key, Reader&& reader) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return false;
  const KSTX::KSWString& stored = it->second;
  if (std::u16string_view(stored).find(kReferenceOpen) == npos) {
    reader(stored.c_str());
    return true;
  }
  KSTX::KSWString copy(stored, KSGetRuntimeStringAllocator());
  Expansion state;
  state.active[state.activeCount++] = it->first;
  ExpandWith(copy, state);
  reader(copy.c_str());
  return true;
}

KSTX::KSWString KSPropertyTable::GetString(std::u16string_view key, std::u16string_view defaultText) const {
  auto it = entries_.find(key);
  const bool present = it != entries_.end();
  const std::u16string_view source = present ? std::u16string_view(it->second) : defaultText;
  KSTX::KSWString result(source, allocator_);
  if (present) result.SetCharacterCode(it->second.GetCharacterCode());
  if (source.find(kReferenceOpen) == npos) return result;
  KSTX::KSWString scratch(source, KSGetRuntimeStringAllocator());
  Expansion state;
  // A value that refers back to its own key keeps that reference.
  if (present) state.active[state.activeCount++] = it->first;
  ExpandWith(scratch, state);
  result.assign(scratch.data(), scratch.size());
  return result;
}

int32_t KSPropertyTable::GetInt(std::u16string_view key, int32_t defaultValue) const {
  int32_t value = defaultValue;
  ReadExpanded(key, [&value](const char16_t* text) { value = KSWideTextToInt32(text); });
  return value;
}

uint32_t KSPropertyTable::GetUInt(std::u16string_view key, uint32_t defaultValue) const {
  uint32_t value = defaultValue;
  ReadExpanded(key, [&value](const char16_t* text) {
    uint32_t parsed = 0;
    if (KSParseUInt32W(text, &parsed, 10)) value = parsed;
  });
  return value;
}

bool KSPropertyTable::GetBool(std::u16string_view key, bool defaultValue) const {
  bool value = defaultValue;
  ReadExpanded(key, [&value](const char16_t* text) {
    const std::u16string_view t(text);
    value = t == u"true" || t == u"TRUE" || t == u"yes" || t == u"YES";
  });
  return value;
}

float KSPropertyTable::GetFloat(std::u16string_view key, float defaultValue) const {
  float value = defaultValue;
  ReadExpanded(key, [&value](const char16_t* text) { value = static_cast<float>(KSWideTextToDouble(text)); });
  return value;
}

double KSPropertyTable::GetDouble(std::u16string_view key, double defaultValue) const {
  double value = defaultValue;
  ReadExpanded(key, [&value](const char16_t* text) { value = KSWideTextToDouble(text); });
  return value;
}

// ---------------------------------------------------------------------------
// Properties text

bool KSPropertyTable::Load(KSIO::KSInputStream* stream, KSCharacterCode& encoding, bool overwrite) {
  if (!stream) return false;
  KSIO::KSInputStreamReader reader(stream);
  // ReadLine stores up to count + 1 bytes and a terminator after them.
  char line[kLineBufferSize];
  char16_t wide[kLineBufferSize];
  bool firstLine = true;
  bool found = false;
  for (;;) {
    const int32_t length = reader.ReadLine(line, kLineBufferSize - 2, "\n\r", true);
    if (length < 0) break;
    if (length > 0) {
      const char* text = line;
      uint64_t bytes = static_cast<uint64_t>(length);
      if (firstLine) {
        firstLine = false;
        if (bytes >= 3 && static_cast<uint8_t>(text[0]) == 0xEF && static_cast<uint8_t>(text[1]) == 0xBB &&
            static_cast<uint8_t>(text[2]) == 0xBF) {
          text += 3;
          bytes -= 3;
          encoding = CS_UTF8;
        }
      }
      uint64_t units = 0;
      if (bytes > 0) {
        uint64_t consumed = bytes;
        units = KSMultiByteToWide(&encoding, wide, kLineBufferSize, text, &consumed);
      }
      std::u16string_view converted(wide, units);
      const size_t comment = converted.find(u'#');
      if (comment == 0) converted = {};
      if (comment != npos) converted = converted.substr(0, comment);
      const size_t equals = converted.find(u'=');
      if (equals != npos) {
        found = true;
        Store(TrimPropertyText(converted.substr(0, equals)), TrimPropertyText(converted.substr(equals + 1)), CS_UTF16,
              overwrite);
      }
    }
    if (reader.AtEnd()) break;
  }
  return found;
}

bool KSPropertyTable::LoadFromMemory(const void* bytes, uint64_t size, KSCharacterCode& encoding, bool overwrite) {
  KSIO::KSMemoryInputStream stream(bytes, bytes ? size : 0);
  return Load(&stream, encoding, overwrite);
}

namespace {

bool WritePiece(KSIO::KSOutputStreamWriter& writer, std::u16string_view text, KSCharacterCode encoding) {
  if (text.empty()) return true;
  if (encoding == CS_UTF16) return writer.WriteWideChars(text.data(), text.size()) == text.size() * sizeof(char16_t);
  KSTX::KSString narrow(KSGetRuntimeStringAllocator());
  narrow.SetCharacterCode(encoding);
  KSTX::AppendConvertedText(narrow, 0, text.data(), text.size(), encoding);
  return writer.WriteChars(narrow.data(), narrow.size()) == narrow.size();
}

} // namespace

bool KSPropertyTable::Save(KSIO::KSOutputStream* stream, KSCharacterCode encoding) const {
  if (!stream) return false;
  KSIO::KSOutputStreamWriter writer(stream);
  bool complete = true;
  for (const auto& [key, value] : entries_) {
    complete &= WritePiece(writer, key, encoding);
    complete &= WritePiece(writer, u"\t = \t", encoding);
    complete &= WritePiece(writer, value, encoding);
    complete &= WritePiece(writer, u"\r\n", encoding);
  }
  return complete;
}

bool KSPropertyTable::SaveToMemory(void* buffer, uint64_t size, KSCharacterCode encoding, uint64_t* written) const {
  if (written) *written = 0;
  // A stream without a buffer would stop the program at its first write.
  if (!buffer || size == 0) return entries_.empty();
  KSIO::KSMemoryOutputStream stream(buffer, size);
  const bool saved = Save(&stream, encoding);
  if (written) *written = stream.Tell();
  stream.Close();
  return saved;
}

} // namespace KSSY
