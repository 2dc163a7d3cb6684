#pragma once
// A writer of indented XML text in 16-bit units over a typed writer: it keeps
// the stack of open elements, finishes a start tag only when content or the
// next element begins (so an element without content becomes an empty-element
// tag), and escapes attribute values and texts. Every operation answers
// whether each write it checks took all its characters.
#include <cstdarg>
#include <cstdint>

#include "engine/runtime/container/KSVector.h"
#include "engine/runtime/text/KSBasicString.h"

namespace KSIO {
class KSWriter;
}

namespace KSUT {

class KSXmlWriter {
public:
  static constexpr int32_t kMaxIndent = 8;

  KSXmlWriter(KSIO::KSWriter* output, KSKR::KSAllocator* allocator);
  KSXmlWriter(const KSXmlWriter&) = delete;
  KSXmlWriter& operator=(const KSXmlWriter&) = delete;

  void SetIndent(int32_t count);
  void SetLineEnds(bool on) { lineEnds_ = on; }

  bool OpenElement(const char16_t* name);
  bool CloseElement();
  bool WriteAttribute(const char16_t* name, const char16_t* value);
  bool WriteAttribute(const char16_t* name, const char* value);
  bool WriteAttribute(const char16_t* name, const char* value, uint64_t length);
  bool WriteAttribute(const char16_t* name, int32_t value);
  bool WriteAttribute(const char16_t* name, float value);
  bool WriteFormattedAttribute(const char16_t* name, const char16_t* format, ...);
  bool WriteText(const char16_t* text);
  bool WriteFormattedText(const char16_t* format, ...);
  bool BeginComment(bool inlineComment);
  bool EndComment();

  bool WriteElement(const char16_t* name, const char16_t* text);
  bool WriteElement(const char16_t* name, const char* text);
  bool WriteElement(const char16_t* name, int32_t value);
  bool WriteElement(const char16_t* name, float value);
  bool WriteFormattedElement(const char16_t* name, const char16_t* format, ...);
  bool WriteComment(const char16_t* text);

  const KSTX::KSWString& GetLastName() const { return lastName_; }
  int32_t GetOpenCount() const { return static_cast<int32_t>(stack_.size()); }

private:
  bool Put(const char16_t* text, uint64_t count);
  bool Put(const char16_t* text);
  bool PutEscaped(const char16_t* text, uint64_t length);
  bool PutIndent();
  bool PutLineEnd();
  bool CloseStartTag();
  bool AttributeWithRawValue(const char16_t* name, const char16_t* value, uint64_t length);
  char16_t* Widen(const char* text, uint64_t length);
  bool FormattedElementText(const char16_t* format, va_list arguments);

  KSIO::KSWriter* output_;
  KSKR::KSAllocator* allocator_;
  KSTX::KSWString lastName_;
  KSVector<KSTX::KSWString> stack_;
  int32_t indentCount_ = 0;
  char16_t indent_[kMaxIndent + 1] = {};
  bool lineEnds_ = false;
  bool startTagClosed_ = true;
  bool commentInline_ = false;
};

} // namespace KSUT
