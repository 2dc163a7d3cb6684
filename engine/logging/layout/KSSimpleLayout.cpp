// Implements KSSimpleLayout: one line per event from eleven switches.
#include "engine/logging/layout/KSSimpleLayout.h"

#include <cstring>
#include <string_view>

#include "engine/runtime/stream/KSWriter.h"
#include "engine/logging/KSCategory.h"
#include "engine/logging/KSLogEvent.h"
#include "engine/runtime/text/KSCharacterCode.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSLG {

namespace {

// Formatted pieces and literals collect in a small stage and go out as one
// write; text fields are written on their own, straight from the event (or,
// in a narrow character set, from their conversion). Nothing is allocated.
class LineWriter {
public:
  LineWriter(KSIO::KSWriter& writer, uint8_t characterSet)
      : writer_(writer), characterSet_(characterSet), wide_(characterSet == CS_UTF16) {}

  // ASCII only: the same units serve both forms.
  void Literal(std::u16string_view text) {
    if (count_ + text.size() > kStageUnits) FlushStage();
    for (char16_t c : text)
      stage_[count_++] = c;
  }

  void Unsigned(uint32_t value, int32_t minimumDigits) {
    char16_t digits[10];
    int32_t n = 0;
    do {
      digits[n++] = static_cast<char16_t>(u'0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n < minimumDigits)
      digits[n++] = u'0';
    if (count_ + static_cast<size_t>(n) > kStageUnits) FlushStage();
    while (n > 0)
      stage_[count_++] = digits[--n];
  }

  void Hex(uint32_t value) {
    char16_t digits[8];
    int32_t n = 0;
    do {
      digits[n++] = u"0123456789abcdef"[value & 0xF];
      value >>= 4;
    } while (value != 0);
    if (count_ + static_cast<size_t>(n) > kStageUnits) FlushStage();
    while (n > 0)
      stage_[count_++] = digits[--n];
  }

  // A text field up to its first zero unit.
  void Text(const char16_t* text, size_t length) {
    FlushStage();
    const char16_t* zero = std::char_traits<char16_t>::find(text, length, u'\0');
    if (zero) length = static_cast<size_t>(zero - text);
    if (length == 0) return;
    if (wide_) {
      Check(writer_.WriteWideChars(text, length), length * sizeof(char16_t));
      return;
    }
    char converted[kConvertBytes];
    uint64_t consumed = length;
    const KSCharacterCode code = static_cast<KSCharacterCode>(characterSet_);
    const uint64_t bytes = KSWideToMultiByte(&code, converted, kConvertBytes - 1, text, &consumed);
    // Cut at a character boundary: the rest of the field is lost.
    if (consumed < length) ok_ = false;
    if (bytes > 0) Check(writer_.WriteChars(converted, bytes), bytes);
  }

  bool Finish() {
    FlushStage();
    return ok_;
  }

private:
  static constexpr size_t kStageUnits = 128;
  static constexpr size_t kConvertBytes = 256;

  void FlushStage() {
    if (count_ == 0) return;
    if (wide_) {
      Check(writer_.WriteWideChars(stage_, count_), count_ * sizeof(char16_t));
    } else {
      char narrow[kStageUnits];
      for (size_t i = 0; i < count_; ++i)
        narrow[i] = static_cast<char>(stage_[i]);
      Check(writer_.WriteChars(narrow, count_), count_);
    }
    count_ = 0;
  }

  void Check(uint64_t taken, uint64_t given) {
    if (taken != given) ok_ = false;
  }

  KSIO::KSWriter& writer_;
  uint8_t characterSet_;
  bool wide_;
  bool ok_ = true;
  size_t count_ = 0;
  char16_t stage_[kStageUnits]{}; // zeroed: GCC cannot see that only written units are passed on
};

} // namespace

KSRF::KSRuntimeClass* KSSimpleLayout::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KSSimpleLayout>::GetInstance();
}

bool KSSimpleLayout::Format(const KSLogEvent& event, KSIO::KSWriter& writer) {
  LineWriter line(writer, GetCharacterSet());
  const uint16_t switches = switches_;
  if (switches & kLogLevel) {
    line.Literal(u"[");
    line.Literal(KSGetLogLevelName(event.level));
    line.Literal(u"]  ");
  }
  if (switches & kLogLevelNumber) {
    line.Literal(u"(");
    line.Unsigned(static_cast<uint32_t>(event.level), 1);
    line.Literal(u")  ");
  }
  if (switches & kEventCategory) {
    line.Text(event.eventCategory.data(), event.eventCategory.size());
    line.Literal(u" ");
  }
  if (switches & kProcessorCategory) {
    line.Literal(u"(");
    const KSTX::KSWString* name = event.category ? &event.category->GetName() : nullptr;
    if (name && !name->empty())
      line.Text(name->data(), name->size());
    else
      line.Literal(u"ROOT");
    line.Literal(u") ");
  }
  if (switches & kThreadID) {
    line.Literal(u"[thread:0x");
    line.Hex(event.threadId);
    line.Literal(u"] ");
  }
  const KSDateTime& when = event.dateTime;
  if (switches & kDate) {
    line.Unsigned(static_cast<uint32_t>(when.GetYear()), 1);
    line.Literal(u"/");
    line.Unsigned(static_cast<uint32_t>(when.GetMonth()), 2);
    line.Literal(u"/");
    line.Unsigned(static_cast<uint32_t>(when.GetDay()), 2);
    line.Literal(u" ");
  }
  if (switches & kTime) {
    line.Unsigned(static_cast<uint32_t>(when.GetHour()), 2);
    line.Literal(u":");
    line.Unsigned(static_cast<uint32_t>(when.GetMinute()), 2);
    line.Literal(u":");
    line.Unsigned(static_cast<uint32_t>(when.GetSecond()), 2);
    line.Literal(u" ");
  }
  if (switches & kMessage) {
    line.Text(event.message.data(), event.message.size());
    line.Literal(u" ");
  }
  line.Literal(u"\n");
  return line.Finish();
}

} // namespace KSLG
