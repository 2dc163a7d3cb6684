#pragma once
// A layout turns one event into text and writes it to an appender's writer,
// as UTF-16 (the default), UTF-8 or code page 932. Owned by the repository,
// which stores it under its name; appenders only point to it.
#include <cstdint>

#include "engine/runtime/text/KSBasicString.h"
#include "engine/runtime/text/KSCharacterCode.h"

namespace KSIO {
class KSWriter;
} // namespace KSIO

namespace KSRF {
class KSRuntimeClass;
} // namespace KSRF

namespace KSLG {

struct KSLogEvent;

class KSLayout {
public:
  // The name is on the log manager's logging allocator.
  KSLayout();
  KSLayout(const KSLayout&) = delete;
  KSLayout& operator=(const KSLayout&) = delete;

  virtual KSRF::KSRuntimeClass* GetRuntimeClass() const;
  // True when every byte handed to the writer was taken.
  virtual bool Format(const KSLogEvent& event, KSIO::KSWriter& writer) = 0;
  virtual const char16_t* GetFooter() const { return nullptr; }
  // The byte-order mark for UTF-16 layouts.
  virtual const char16_t* GetHeader() const;
  virtual const KSTX::KSWString& GetName() const { return name_; }
  virtual void SetName(const char16_t* text);
  virtual ~KSLayout() = default;

  // "utf16", "utf8" or "sjis" in any case; any other text changes nothing.
  void SetCharacterSet(const char16_t* text);
  uint8_t GetCharacterSet() const { return characterSet_; }
  void SetCharacterSetCode(uint8_t code) { characterSet_ = code; }

private:
  KSTX::KSWString name_;
  uint8_t characterSet_ = CS_UTF16;
};

} // namespace KSLG
