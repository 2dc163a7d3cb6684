// The XML text writer: tags, attributes, texts and comments with their
// escapes, indentation and line ends.
#include "engine/serialize/xml/KSXmlWriter.h"

#include "engine/runtime/stream/KSWriter.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/text/KSCharacterCode.h"
#include "engine/runtime/text/KSFormat.h"
#include "engine/runtime/text/KSFormatString.h"

namespace KSUT {

namespace {

constexpr uint64_t kAttributeNumberSize = 20;
constexpr uint64_t kElementNumberSize = 32;

uint64_t Length(const char16_t* text) {
  uint64_t length = 0;
  while (text[length] != 0)
    ++length;
  return length;
}

const char16_t* EscapeOf(char16_t c) {
  switch (c) {
  case u'"':
    return u"&quot;";
  case u'&':
    return u"&amp;";
  case u'\'':
    return u"&apos;";
  case u'<':
    return u"&lt;";
  case u'>':
    return u"&gt;";
  default:
    return nullptr;
  }
}

} // namespace

KSXmlWriter::KSXmlWriter(KSIO::KSWriter* output, KSKR::KSAllocator* allocator)
    : output_(output), allocator_(allocator), lastName_(allocator), stack_(allocator) {
  stack_.reserve(32);
}

void KSXmlWriter::SetIndent(int32_t count) {
  if (count > kMaxIndent) count = kMaxIndent;
  if (count < 0) count = 0;
  indentCount_ = count;
  for (int32_t i = 0; i < count; ++i)
    indent_[i] = u' ';
  indent_[count] = 0;
}

bool KSXmlWriter::Put(const char16_t* text, uint64_t count) {
  if (count == 0) return true;
  return output_->WriteWideChars(text, count) == count * sizeof(char16_t);
}

bool KSXmlWriter::Put(const char16_t* text) { return Put(text, Length(text)); }

// Runs without escapes go out in one write each.
bool KSXmlWriter::PutEscaped(const char16_t* text, uint64_t length) {
  uint64_t runStart = 0;
  for (uint64_t i = 0; i < length; ++i) {
    const char16_t* escape = EscapeOf(text[i]);
    if (escape == nullptr) continue;
    if (!Put(text + runStart, i - runStart) || !Put(escape)) return false;
    runStart = i + 1;
  }
  return Put(text + runStart, length - runStart);
}

bool KSXmlWriter::PutIndent() {
  for (size_t i = 0; i < stack_.size(); ++i) {
    if (!Put(indent_, static_cast<uint64_t>(indentCount_))) return false;
  }
  return true;
}

bool KSXmlWriter::PutLineEnd() { return !lineEnds_ || Put(u"\r\n", 2); }

bool KSXmlWriter::CloseStartTag() {
  if (startTagClosed_) return true;
  Put(u">", 1);
  startTagClosed_ = true;
  return true;
}

bool KSXmlWriter::OpenElement(const char16_t* name) {
  if (!startTagClosed_) {
    CloseStartTag();
    if (!PutLineEnd()) return false;
  }
  const bool indented = PutIndent();
  stack_.push_back(KSTX::KSWString(name, allocator_));
  const bool written = Put(u"<", 1) && Put(name);
  startTagClosed_ = false;
  return indented && written;
}

bool KSXmlWriter::CloseElement() {
  if (stack_.empty()) return false;
  lastName_ = std::move(stack_.back());
  stack_.pop_back();
  if (!startTagClosed_) {
    startTagClosed_ = true;
    return Put(u" />", 3) && PutLineEnd();
  }
  return PutIndent() && Put(u"</", 2) && Put(lastName_.data(), lastName_.size()) && Put(u">", 1) && PutLineEnd();
}

bool KSXmlWriter::WriteAttribute(const char16_t* name, const char16_t* value) {
  if (startTagClosed_) return false;
  return Put(u" ", 1) && Put(name) && Put(u"=\"", 2) && PutEscaped(value, value ? Length(value) : 0) && Put(u"\"", 1);
}

bool KSXmlWriter::WriteAttribute(const char16_t* name, const char* value) {
  uint64_t length = 0;
  while (value != nullptr && value[length] != 0)
    ++length;
  return WriteAttribute(name, value, length);
}

// 8-bit text in the engine's default character set, widened into a block of
// the writer's allocator that the caller frees.
char16_t* KSXmlWriter::Widen(const char* text, uint64_t length) {
  auto* wide =
      static_cast<char16_t*>(KSAllocateFrom(static_cast<size_t>(2 * (length + 1)), alignof(char16_t), allocator_));
  if (wide == nullptr) return nullptr;
  uint64_t converted = 0;
  if (length > 0) {
    uint64_t consumed = length;
    converted = KSMultiByteToWide(&KSPlatformCharacterCode, wide, length, text, &consumed);
  }
  wide[converted] = 0;
  return wide;
}

bool KSXmlWriter::WriteAttribute(const char16_t* name, const char* value, uint64_t length) {
  char16_t* wide = Widen(value, length);
  if (wide == nullptr) return false;
  const bool written = WriteAttribute(name, wide);
  KSFreeTo(wide, alignof(char16_t), allocator_);
  return written;
}

bool KSXmlWriter::WriteAttribute(const char16_t* name, int32_t value) {
  char16_t text[kAttributeNumberSize];
  KSSNWPrintf(text, kAttributeNumberSize, u"%d", value);
  return WriteAttribute(name, text);
}

bool KSXmlWriter::WriteAttribute(const char16_t* name, float value) {
  char16_t text[kAttributeNumberSize];
  KSSNWPrintf(text, kAttributeNumberSize, u"%f", static_cast<double>(value));
  return WriteAttribute(name, text);
}

bool KSXmlWriter::WriteFormattedAttribute(const char16_t* name, const char16_t* format, ...) {
  if (startTagClosed_) return false;
  KSTX::KSWString text(allocator_);
  va_list arguments;
  va_start(arguments, format);
  KSVFormatToWString(text, format, arguments);
  va_end(arguments);
  return Put(u" ", 1) && Put(name) && Put(u"=\"", 2) && Put(text.data(), text.size()) && Put(u"\"", 1);
}

bool KSXmlWriter::WriteText(const char16_t* text) {
  CloseStartTag();
  return PutEscaped(text, text ? Length(text) : 0);
}

bool KSXmlWriter::FormattedElementText(const char16_t* format, va_list arguments) {
  CloseStartTag();
  KSTX::KSWString text(allocator_);
  KSVFormatToWString(text, format, arguments);
  return Put(text.data(), text.size());
}

bool KSXmlWriter::WriteFormattedText(const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const bool written = FormattedElementText(format, arguments);
  va_end(arguments);
  return written;
}

bool KSXmlWriter::BeginComment(bool inlineComment) {
  if (!startTagClosed_) {
    CloseStartTag();
    if (!inlineComment && !PutLineEnd()) return false;
  }
  if (!inlineComment && !PutIndent()) return false;
  commentInline_ = inlineComment;
  startTagClosed_ = true;
  return Put(u"<!-- ", 5);
}

bool KSXmlWriter::EndComment() { return Put(u" -->", 4) && (commentInline_ || PutLineEnd()); }

bool KSXmlWriter::WriteElement(const char16_t* name, const char16_t* text) {
  return OpenElement(name) && WriteText(text) && CloseElement();
}

bool KSXmlWriter::WriteElement(const char16_t* name, const char* text) {
  uint64_t length = 0;
  while (text != nullptr && text[length] != 0)
    ++length;
  char16_t* wide = Widen(text, length);
  if (wide == nullptr) return false;
  const bool written = WriteElement(name, static_cast<const char16_t*>(wide));
  KSFreeTo(wide, alignof(char16_t), allocator_);
  return written;
}

bool KSXmlWriter::WriteElement(const char16_t* name, int32_t value) {
  char16_t text[kElementNumberSize];
  KSSNWPrintf(text, kElementNumberSize, u"%d", value);
  return WriteElement(name, static_cast<const char16_t*>(text));
}

bool KSXmlWriter::WriteElement(const char16_t* name, float value) {
  char16_t text[kElementNumberSize];
  KSSNWPrintf(text, kElementNumberSize, u"%f", static_cast<double>(value));
  return WriteElement(name, static_cast<const char16_t*>(text));
}

bool KSXmlWriter::WriteFormattedElement(const char16_t* name, const char16_t* format, ...) {
  if (!OpenElement(name)) return false;
  va_list arguments;
  va_start(arguments, format);
  const bool written = FormattedElementText(format, arguments);
  va_end(arguments);
  return written && CloseElement();
}

bool KSXmlWriter::WriteComment(const char16_t* text) { return BeginComment(false) && WriteText(text) && EndComment(); }

} // namespace KSUT
