#pragma once
// One log event: built by a log site's handle, owned by the strategy once
// posted, read by categories, appenders and layouts, then destroyed.
#include <cstdarg>
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/logging/KSLogLevel.h"
#include "engine/runtime/text/KSBasicString.h"
#include "engine/runtime/KSDateTime.h"
#include "engine/runtime/text/KSFormat.h"

namespace KSLG {

class KSCategory;

struct KSLogEvent {
  KSLogLevel level = 0;
  // Performance counter at construction; no layout prints it.
  int64_t timeStamp = 0;
  // The name the log site used (on the logging allocator).
  KSTX::KSWString eventCategory;
  const char16_t* sourceFile = u"";
  int32_t sourceLine = 0;
  // The formatted text (on the message allocator).
  KSTX::KSWString message;
  // Where the repository starts its walk.
  KSCategory* category = nullptr;
  KSDateTime dateTime;
  uint32_t threadId = 0;
  // The nested diagnostic context; always empty here.
  KSTX::KSWString ndc;

  KSLogEvent(KSKR::KSAllocator* loggingAllocator, KSKR::KSAllocator* messageAllocator)
      : eventCategory(loggingAllocator), message(messageAllocator) {}

  KSLogLevel GetLevel() const { return level; }
  int64_t GetTimeStamp() const { return timeStamp; }
  const KSTX::KSWString& GetEventCategory() const { return eventCategory; }
  const char16_t* GetSourceFile() const { return sourceFile; }
  int32_t GetSourceLine() const { return sourceLine; }
  const KSTX::KSWString& GetMessage() const { return message; }
  KSCategory* GetCategory() const { return category; }
  const KSDateTime& GetDateTime() const { return dateTime; }
  uint32_t GetThreadId() const { return threadId; }
  const KSTX::KSWString& GetNdc() const { return ndc; }
};

// The clock events and dated file names read. Tests put in their own; null
// restores the local clock. Returns the previous one.
using KSLogClock = void (*)(KSDateTime& out);
KSLogClock KSSetLogClock(KSLogClock clock);
void KSGetLogTime(KSDateTime& out);

// The diagnostic-context facility is switched off.
bool KSIsNdcEnabled();
const KSTX::KSWString& KSGetCurrentNdc();

// Fill the record in the caller's memory. Null, with nothing left
// constructed, when the texts could not be allocated; the caller still owns
// the memory. The narrow form reads its text as code page 932.
KSLogEvent* InitLogEvent(void* record, KSLogLevel level, KSCategory* category, const char16_t* name,
                         const char16_t* format, va_list arguments);
KSLogEvent* InitLogEventA(void* record, KSLogLevel level, KSCategory* category, const char16_t* name,
                          const char* format, va_list arguments);

// Frees the texts, then the record to the heap that owns its address.
void KSDestroyLogEvent(KSLogEvent* event);

namespace detail {

// The type-checked forms the handles use. The narrow one reads its text in
// the given encoding (UTF-8 for CS_UTF8, code page 932 otherwise).
KSLogEvent* InitLogEventRecorded(void* record, KSLogLevel level, KSCategory* category, const char16_t* name,
                                 const char16_t* format, const KSFormatDetail::Argument* arguments, uint32_t count);
KSLogEvent* InitLogEventRecordedA(void* record, KSLogLevel level, KSCategory* category, const char16_t* name,
                                  KSCharacterCode encoding, const char* format,
                                  const KSFormatDetail::Argument* arguments, uint32_t count);

} // namespace detail

} // namespace KSLG
