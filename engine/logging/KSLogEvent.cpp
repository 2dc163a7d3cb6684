// Implements KSLogEvent: one log event: built by a log site's handle, owned by the strategy once posted.
#include "engine/logging/KSLogEvent.h"

#include <atomic>
#include <new>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/allocator/KSStdAllocator.h"
#include "engine/kernel/thread/KSThread.h"
#include "engine/logging/KSLogManager.h"
#include "platform/os/time/Clock.h"

namespace KSLG {

namespace {

std::atomic<KSLogClock> g_clock{nullptr};

// Runs the text-building steps so that a text too long for its heap drops
// the event instead of stopping the program. A caller's own open transaction
// is put back afterwards, since transactions share one flag per thread.
template <class Operation> bool RunContained(Operation&& operation) {
  int32_t& flag = KSKR::detail::TransactionFlag();
  const int32_t saved = flag;
  const bool done = KSKR::KSAllocationTransaction::Run(operation);
  flag = saved;
  return done;
}

// Narrow text up to this size is printed on the stack.
constexpr uint64_t kNarrowStackBytes = 512;

// Constructs the record with everything but the message; the message is
// printed by `print`, which may fail softly.
template <class Print>
KSLogEvent* Build(void* record, KSLogLevel level, KSCategory* category, const char16_t* name, Print&& print) {
  if (!record) return nullptr;
  KSLogManager* manager = KSLogManager::GetInstance();
  KSKR::KSAllocator* messageAllocator =
      KSLoggingEnabled.load(std::memory_order_acquire) ? manager->GetMessageAllocator() : nullptr;
  if (!messageAllocator) messageAllocator = KSFindHeapOfAddress(record);
  KSKR::KSAllocator* loggingAllocator =
      KSLoggingEnabled.load(std::memory_order_acquire) ? manager->GetLoggingAllocator() : nullptr;
  if (!loggingAllocator) loggingAllocator = messageAllocator;

  KSLogEvent* event = new (record) KSLogEvent(loggingAllocator, messageAllocator);
  event->level = level;
  event->timeStamp = platform::os::PerformanceCounter();
  const bool built = RunContained([&] {
    if (name) event->eventCategory.assign(name);
    print(event->message);
  });
  if (!built) {
    event->~KSLogEvent();
    return nullptr;
  }
  event->category = category;
  KSGetLogTime(event->dateTime);
  event->threadId = KSKR::KSThread::GetCurrentThreadId();
  if (KSIsNdcEnabled()) event->ndc = KSGetCurrentNdc();
  return event;
}

template <class Printer> void PrintWide(KSTX::KSWString& message, Printer&& printer) {
  const int32_t measured = printer(nullptr, UINT64_MAX);
  if (measured <= 0) return;
  message.resize(static_cast<size_t>(measured));
  const int32_t written = printer(message.data(), static_cast<uint64_t>(measured) + 1);
  if (written >= 0 && written < measured) message.resize(static_cast<size_t>(written));
}

// Prints narrow text (on the stack when it is short, else in a block of the
// message's heap) and converts it into the message.
template <class Printer> void PrintNarrow(KSTX::KSWString& message, KSCharacterCode encoding, Printer&& printer) {
  const int32_t measured = printer(nullptr, UINT64_MAX);
  if (measured <= 0) return;
  const uint64_t size = static_cast<uint64_t>(measured) + 1;
  char stackText[kNarrowStackBytes];
  char* text = stackText;
  KSKR::KSAllocator* allocator = message.GetAllocator();
  if (size > kNarrowStackBytes) {
    text = static_cast<char*>(allocator->Allocate(size));
    if (!text) KSKR::detail::ContainerAllocationFailed();
  }
  struct Release {
    char* text;
    char* stack;
    KSKR::KSAllocator* allocator;
    ~Release() {
      if (text != stack) allocator->Free(text);
    }
  } release{text, stackText, allocator};
  const int32_t written = printer(text, size);
  if (written > 0) message.InsertConverted(0, text, static_cast<size_t>(written), &encoding);
}

KSCharacterCode NarrowEncoding(KSCharacterCode requested) { return requested == CS_UTF8 ? CS_UTF8 : CS_SHIFT_JIS; }

} // namespace

KSLogClock KSSetLogClock(KSLogClock clock) { return g_clock.exchange(clock, std::memory_order_acq_rel); }

void KSGetLogTime(KSDateTime& out) {
  const KSLogClock clock = g_clock.load(std::memory_order_acquire);
  if (clock)
    clock(out);
  else
    out.GetCurrentLocal();
}

bool KSIsNdcEnabled() { return false; }

const KSTX::KSWString& KSGetCurrentNdc() {
  static const KSTX::KSWString ndc(KSGetRuntimeHeapAllocator());
  return ndc;
}

KSLogEvent* InitLogEvent(void* record, KSLogLevel level, KSCategory* category, const char16_t* name,
                         const char16_t* format, va_list arguments) {
  return Build(record, level, category, name, [&](KSTX::KSWString& message) {
    if (!format) return;
    PrintWide(message, [&](char16_t* buffer, uint64_t size) {
      va_list pass;
      va_copy(pass, arguments);
      const int32_t result = KSTX::detail::PrintList(buffer, size, format, pass, CS_UTF16);
      va_end(pass);
      return result;
    });
  });
}

KSLogEvent* InitLogEventA(void* record, KSLogLevel level, KSCategory* category, const char16_t* name,
                          const char* format, va_list arguments) {
  return Build(record, level, category, name, [&](KSTX::KSWString& message) {
    if (!format) return;
    PrintNarrow(message, CS_SHIFT_JIS, [&](char* buffer, uint64_t size) {
      va_list pass;
      va_copy(pass, arguments);
      const int32_t result = KSTX::detail::PrintList(buffer, size, format, pass, CS_SHIFT_JIS);
      va_end(pass);
      return result;
    });
  });
}

void KSDestroyLogEvent(KSLogEvent* event) {
  if (!event) return;
  KSKR::KSAllocator* owner = KSFindHeapOfAddress(event);
  event->~KSLogEvent();
  owner->Free(event);
}

namespace detail {

KSLogEvent* InitLogEventRecorded(void* record, KSLogLevel level, KSCategory* category, const char16_t* name,
                                 const char16_t* format, const KSFormatDetail::Argument* arguments, uint32_t count) {
  return Build(record, level, category, name, [&](KSTX::KSWString& message) {
    if (!format) return;
    PrintWide(message, [&](char16_t* buffer, uint64_t size) {
      return KSTX::detail::PrintRecorded(buffer, size, format, arguments, count, CS_UTF16);
    });
  });
}

KSLogEvent* InitLogEventRecordedA(void* record, KSLogLevel level, KSCategory* category, const char16_t* name,
                                  KSCharacterCode encoding, const char* format,
                                  const KSFormatDetail::Argument* arguments, uint32_t count) {
  const KSCharacterCode narrow = NarrowEncoding(encoding);
  return Build(record, level, category, name, [&](KSTX::KSWString& message) {
    if (!format) return;
    PrintNarrow(message, narrow, [&](char* buffer, uint64_t size) {
      return KSTX::detail::PrintRecorded(buffer, size, format, arguments, count, narrow);
    });
  });
}

} // namespace detail

} // namespace KSLG
