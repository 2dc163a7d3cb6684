// Implements KSTrace: trace output: formatted text for the debugger output, switched on.
#include "engine/runtime/KSTrace.h"

#include <atomic>
#include <cstring>
#include <new>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/text/KSBasicString.h"
#include "engine/runtime/container/KSVector.h"
#include "platform/os/debug/Debug.h"

namespace {

constexpr size_t kTraceBufferSize = 2048;

// The one trace output of the process: created on first use and never
// destroyed, so exit-time code and the panic can still print.
class KSTraceOutput {
public:
  KSTraceOutput() { std::memset(buffer_, 0, sizeof buffer_); }

  KSKR::KSSyncObject* GetLock() { return &lock_; }
  char* GetBuffer() { return buffer_; }
  bool IsEnabled() const { return enabled_.load(std::memory_order_acquire); }
  void SetEnabled(bool enabled) { enabled_.store(enabled, std::memory_order_release); }

  // Callers hold the lock for everything below.
  bool IsSuppressed(const char* category) const {
    if (!suppressed_) return false;
    for (const KSTX::KSString& listed : *suppressed_)
      if (listed == category) return true;
    return false;
  }
  void Suppress(const char* category) {
    if (IsSuppressed(category)) return;
    if (!suppressed_) {
      KSKR::KSAllocator* heap = KSGetSystemHeapAllocator();
      suppressed_ = new (suppressedStorage_) Categories(heap);
      suppressed_->reserve(8);
    }
    // The caller's text may be gone by the next trace call: keep a copy.
    suppressed_->emplace_back(category, suppressed_->GetAllocator());
  }
  void Unsuppress(const char* category) {
    if (!suppressed_) return;
    for (auto it = suppressed_->begin(); it != suppressed_->end(); ++it) {
      if (*it == category) {
        suppressed_->erase(it);
        return;
      }
    }
  }
  void ClearSuppressed() {
    if (suppressed_) suppressed_->clear();
  }

private:
  using Categories = KSUT::KSVector<KSTX::KSString>;

  KSUT::KSLifecycleAdapter<KSKR::KSPlainMutex> lock_;
  std::atomic<bool> enabled_{true};
  Categories* suppressed_ = nullptr;
  alignas(Categories) unsigned char suppressedStorage_[sizeof(Categories)];
  char buffer_[kTraceBufferSize];
};

alignas(KSTraceOutput) unsigned char g_traceStorage[sizeof(KSTraceOutput)];
std::atomic<KSTraceOutput*> g_trace{nullptr};

KSTraceOutput* GetTraceOutput() {
  KSTraceOutput* trace = g_trace.load(std::memory_order_acquire);
  if (trace) return trace;
  KSKR::KSScopedLock creation(KSGetSingletonCreationMutex(), KSKR::KS_INFINITE);
  trace = g_trace.load(std::memory_order_acquire);
  if (!trace) {
    trace = new (g_traceStorage) KSTraceOutput;
    g_trace.store(trace, std::memory_order_release);
  }
  return trace;
}

} // namespace

namespace KSTraceDetail {

void Trace(const char* category, const char* format, const KSFormatDetail::Argument* arguments, uint32_t count) {
  if (!format) return;
  KSTraceOutput* trace = GetTraceOutput();
  KSKR::KSScopedLock lock(trace->GetLock(), KSKR::KS_INFINITE);
  if (!trace->IsEnabled()) return;
  if (category && trace->IsSuppressed(category)) return;
  char* buffer = trace->GetBuffer();
  KSFormatDetail::FormatNarrow(buffer, kTraceBufferSize, format, arguments, count, KSFormatDetail::kTruncating,
                               KSPlatformCharacterCode);
  platform::os::DebugOutput("[TRACE] ");
  if (category) {
    platform::os::DebugOutput("<");
    platform::os::DebugOutput(category);
    platform::os::DebugOutput("> ");
  }
  platform::os::DebugOutput(buffer);
  platform::os::DebugOutput("\n");
}

void Print(bool force, const char* format, const KSFormatDetail::Argument* arguments, uint32_t count) {
  if (!format) return;
  KSTraceOutput* trace = GetTraceOutput();
  KSKR::KSScopedLock lock(trace->GetLock(), KSKR::KS_INFINITE);
  if (!force && !trace->IsEnabled()) return;
  char* buffer = trace->GetBuffer();
  KSFormatDetail::FormatNarrow(buffer, kTraceBufferSize, format, arguments, count, KSFormatDetail::kTruncating,
                               KSPlatformCharacterCode);
  platform::os::DebugOutput(buffer);
}

} // namespace KSTraceDetail

void KSTracePrintV(bool force, const char* format, va_list arguments) {
  if (!format) return;
  KSTraceOutput* trace = GetTraceOutput();
  KSKR::KSScopedLock lock(trace->GetLock(), KSKR::KS_INFINITE);
  if (!force && !trace->IsEnabled()) return;
  char* buffer = trace->GetBuffer();
  KSVSNPrintf(buffer, kTraceBufferSize, format, arguments);
  platform::os::DebugOutput(buffer);
}

void KSSetTraceEnabled(bool enabled) { GetTraceOutput()->SetEnabled(enabled); }

bool KSIsTraceEnabled() { return GetTraceOutput()->IsEnabled(); }

void KSSuppressTraceCategory(const char* category) {
  if (!category) return;
  KSTraceOutput* trace = GetTraceOutput();
  KSKR::KSScopedLock lock(trace->GetLock(), KSKR::KS_INFINITE);
  trace->Suppress(category);
}

void KSUnsuppressTraceCategory(const char* category) {
  if (!category) return;
  KSTraceOutput* trace = GetTraceOutput();
  KSKR::KSScopedLock lock(trace->GetLock(), KSKR::KS_INFINITE);
  trace->Unsuppress(category);
}

void KSClearSuppressedTraceCategories() {
  KSTraceOutput* trace = GetTraceOutput();
  KSKR::KSScopedLock lock(trace->GetLock(), KSKR::KS_INFINITE);
  trace->ClearSuppressed();
}
