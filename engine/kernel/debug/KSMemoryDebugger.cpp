// Implements KSMemoryDebugger: the memory debugger's infrastructure.
#include "engine/kernel/debug/KSMemoryDebugger.h"

#include <atomic>
#include <cstring>
#include <new>

#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/debug/KSDebugHeap.h"
#include "engine/kernel/debug/KSDebuggerSwitches.h"
#include "engine/runtime/text/KSFormat.h"
#include "engine/runtime/KSPanic.h"
#include "platform/os/thread/Thread.h"

namespace {

using KSKR::KSDebugHeap;
using KSKR::KSMemoryDebugger;
using KSKR::KSMemoryDebuggerMemorySource;

constexpr const char* kDebuggerSource = "MemoryDebugger/KSMemoryDebugger";
constexpr const char* kErrorSource = "MemoryDebugger/ErrorHandler";
constexpr size_t kTextSize = 1024;
constexpr int32_t kItemLimit = 42;
// Holds the item texts of one report: 42 items of at most 48 characters.
constexpr size_t kItemFormatSize = 4096;

constexpr const char* kItemTexts[] = {
    "Align  \t     : %d (must be 2^n)\n",
    "Alloc File   : %s\n",
    "Alloc Line   : %d\n",
    "Realloc File : %s\n",
    "Realloc Line : %d\n",
    "Ope File     : %s\n",
    "Ope Line     : %d\n",
    "Free File    : %s\n",
    "Free Line    : %d\n",
    "Allocator name : %s\n",
    "Allocator ID : %d\n",
    "Broken Area  : 0x%p (BlockEnd + %d bytes)\n",
    "Broken Area  : 0x%p (Ptr - %d  bytes)\n",
    "Counter      : %d\n",
    "File         : %s\n",
    "Line         : %d\n",
    "Heap ID      : %d\n",
    "Heap ID      : %d (Nonexistent)\n",
    "Heap name    : %s\n",
    "Correct Heap ID : %d\n",
    "Memory Block ID : %d\n",
    "Original ptr    : 0x%p\n",
    "Preset original : 0x%p\n",
    "Ptr          : 0x%p\n",
    "Registered   : %d\n",
    "Size         : %d bytes\n",
    "Thread       : %p\n",
    "Index ptr    : 0x%p\n",
    "To Free ptr  : 0x%p\n",
    "Number of Registered blocks : %d\n",
    "Number of Counted blocks    : %d\n",
    "Collected Size: %d\n",
    "Bad block Size: %d\n",
    "Name: %s\n",
    "Memory belongs        : %s\n",
    "Operation attempted to: %s\n",
    "Heap total size   : %d\n",
    "Heap free size    : %d\n",
    "Largest free block: %d\n",
    "Requested size    : %d bytes\n",
    "Block number      : %d\n",
};
static_assert(sizeof kItemTexts / sizeof kItemTexts[0] == KSKR::EI_BACKTRACE, "one text per item before the backtrace");

constexpr const char kExhaustedText[] =
    "メモリデバッガ用のヒープが枯渇しました。\n"
    "以降のメモリ監視動作は保障されないため、メモリデバッガによるメッセージの出力を停止します。\n";

// ---------------------------------------------------------------------------
// Report channel

std::atomic<KSKR::KSMemoryDebuggerMessageCallback> g_callback{nullptr};
std::atomic<void*> g_callbackContext{nullptr};
std::atomic<bool> g_outputEnabled{true};
// Set while a text is being delivered: a report made meanwhile, by the
// callback itself or by another thread, is dropped.
std::atomic<bool> g_delivering{false};

bool CanDeliver() {
  return g_callback.load(std::memory_order_acquire) != nullptr && g_outputEnabled.load(std::memory_order_acquire);
}

void Deliver(const char* text, uint64_t first, uint64_t second) {
  const KSKR::KSMemoryDebuggerMessageCallback callback = g_callback.load(std::memory_order_acquire);
  if (!callback || !g_outputEnabled.load(std::memory_order_acquire)) return;
  if (g_delivering.exchange(true, std::memory_order_acq_rel)) return;
  struct Clear {
    ~Clear() { g_delivering.store(false, std::memory_order_release); }
  } clear;
  callback(g_callbackContext.load(std::memory_order_acquire), text, first, second);
}

// Copies as much of `text` as fits behind `length` and keeps the terminator.
size_t Append(char* buffer, size_t size, size_t length, const char* text) {
  const size_t room = size - 1 - length;
  size_t n = std::strlen(text);
  if (n > room) n = room;
  std::memcpy(buffer + length, text, n);
  buffer[length + n] = '\0';
  return length + n;
}

// The literal pieces are copied as they are; only `format` is a format.
void Compose(char* buffer, size_t size, const char* header, const char* message, const char* format,
             va_list arguments) {
  buffer[0] = '\0';
  size_t length = 0;
  if (header) length = Append(buffer, size, length, header);
  if (message) length = Append(buffer, size, length, message);
  if (format && length + 1 < size) KSVSNPrintf(buffer + length, size - length, format, arguments);
}

void ReportLocal(const char* header, const char* message, const char* format, va_list arguments) {
  if (!CanDeliver()) return;
  char text[kTextSize];
  Compose(text, sizeof text, header, message, format, arguments);
  Deliver(text, 0, 0);
}

KSDebugHeap* DebuggerHeap();

void Report(const char* header, const char* message, const char* format, va_list arguments) {
  if (!CanDeliver()) return;
  // An unconfigured heap has no room by definition; asking it would switch
  // output off for good.
  KSDebugHeap* heap = DebuggerHeap();
  char* text = heap->IsInitialized() ? static_cast<char*>(heap->Allocate(kTextSize)) : nullptr;
  if (!text) return ReportLocal(header, message, format, arguments);
  struct Release {
    KSDebugHeap* heap;
    char* text;
    ~Release() { heap->Free(text); }
  } release{heap, text};
  Compose(text, kTextSize, header, message, format, arguments);
  Deliver(text, 0, 0);
}

// ---------------------------------------------------------------------------
// Configuration and shared heap

struct Configuration {
  bool configured = false;
  uint8_t references = 0;
  int32_t reserved = 0;
  void* memoryBlock = nullptr;
  void* userData = nullptr;
  KSKR::KSDebuggerReportCallback reportCallback = nullptr;
  KSKR::KSDebuggerReleaseCallback releaseCallback = nullptr;
};

// Immortal: threads and exit-time code may still report.
KSDebugHeap* DebuggerHeap() {
  alignas(KSDebugHeap) static unsigned char storage[sizeof(KSDebugHeap)];
  static KSDebugHeap* const heap = new (storage) KSDebugHeap(KSKR::KS_HEAP_ID_MEMORY_DEBUGGER);
  return heap;
}

KSKR::KSPlainLightMutex& ConfigurationMutex() {
  alignas(KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex>) static unsigned char
      storage[sizeof(KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex>)];
  static KSKR::KSPlainLightMutex* const mutex = new (storage) KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex>;
  return *mutex;
}

Configuration g_configuration;

// ---------------------------------------------------------------------------
// Instance

std::atomic<KSMemoryDebugger*> g_instance{nullptr};
bool g_destroyed = false;

void* AsPointer(uint32_t threadId) { return reinterpret_cast<void*>(static_cast<uintptr_t>(threadId)); }

} // namespace

__attribute__((weak)) KSMemoryDebuggerMemorySource*
GetMemoryDebuggerMemorySource(KSMemoryDebuggerMemorySource* source) {
  return KSDefaultMemoryDebuggerMemorySource(source);
}

KSMemoryDebuggerMemorySource* KSDefaultMemoryDebuggerMemorySource(KSMemoryDebuggerMemorySource* source) {
  if (!KSIsMemoryDebuggerEnabled() && !(KSIsDebuggerHeapShared() && KSIsThreadDebuggerEnabled())) {
    KS_PANIC(kDebuggerSource, __LINE__,
             "Logical error. Default memory debugger configuration called while it is disabled.");
  }
  source->reserved = 0;
  source->memorySize = 0;
  source->memoryBlock = nullptr;
  source->userData = nullptr;
  source->reportCallback = [](void*, const char*) {};
  source->releaseCallback = [](void*) {};
  return source;
}

KSDebugHeap* KSAcquireMemoryDebuggerHeap() {
  KSKR::KSScopedLock lock(ConfigurationMutex());
  KSDebugHeap* heap = DebuggerHeap();
  if (g_configuration.configured) {
    if (g_configuration.references == UINT8_MAX)
      KS_PANIC(kDebuggerSource, __LINE__, "Memory debugger heap has too many references.");
    ++g_configuration.references;
    return heap;
  }

  KSMemoryDebuggerMemorySource source{};
  GetMemoryDebuggerMemorySource(&source);
  if (source.memorySize != 0 && !source.memoryBlock)
    KS_PANIC(kDebuggerSource, __LINE__, "GetMemoryDebuggerMemorySource() returned NULL buffer.");
  if (source.memoryBlock) std::memset(source.memoryBlock, 0, source.memorySize);
  heap->Initialize(source.memoryBlock, source.memorySize);

  g_configuration.reserved = source.reserved;
  g_configuration.memoryBlock = source.memoryBlock;
  g_configuration.userData = source.userData;
  g_configuration.reportCallback = source.reportCallback;
  g_configuration.releaseCallback = source.releaseCallback;
  g_configuration.references = 1;
  g_configuration.configured = true;
  return heap;
}

void KSReleaseMemoryDebuggerHeap() {
  KSKR::KSScopedLock lock(ConfigurationMutex());
  // An unbalanced release must not wrap the count round to a live heap.
  if (!g_configuration.configured) return;
  if (--g_configuration.references != 0) return;
  DebuggerHeap()->Finalize();
  const Configuration released = g_configuration;
  g_configuration = Configuration{};
  if (released.memoryBlock && released.releaseCallback) released.releaseCallback(released.memoryBlock);
}

void KSFreeAndReleaseMemoryDebuggerHeap(void* block) {
  KSMemoryDebugger* expected = static_cast<KSMemoryDebugger*>(block);
  g_instance.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
  DebuggerHeap()->Free(block);
  KSReleaseMemoryDebuggerHeap();
}

KSDebugHeap* KSGetMemoryDebuggerHeap() { return DebuggerHeap(); }

bool KSIsMemoryDebuggerHeapConfigured() {
  KSKR::KSScopedLock lock(ConfigurationMutex());
  return g_configuration.configured;
}

KSMemoryDebugger* KSGetMemoryDebugger() {
  if (KSMemoryDebugger* instance = g_instance.load(std::memory_order_acquire)) return instance;
  KSKR::KSScopedLock creation(KSGetSingletonCreationMutex(), KSKR::KS_INFINITE);
  if (KSMemoryDebugger* instance = g_instance.load(std::memory_order_acquire)) return instance;
  g_destroyed = false;
  KSDebugHeap* heap = KSAcquireMemoryDebuggerHeap();
  void* block = heap->Allocate(sizeof(KSMemoryDebugger));
  if (!block) {
    // No instance holds the reference.
    KSReleaseMemoryDebuggerHeap();
    return nullptr;
  }
  KSMemoryDebugger* instance = new (block) KSMemoryDebugger;
  g_instance.store(instance, std::memory_order_release);
  return instance;
}

KSMemoryDebugger* KSPeekMemoryDebugger() { return g_instance.load(std::memory_order_acquire); }

void KSDestroyMemoryDebugger() {
  KSKR::KSScopedLock creation(KSGetSingletonCreationMutex(), KSKR::KS_INFINITE);
  KSMemoryDebugger* instance = g_instance.load(std::memory_order_acquire);
  if (!instance || g_destroyed) return;
  KSFreeAndReleaseMemoryDebuggerHeap(instance);
  g_instance.store(nullptr, std::memory_order_release);
  g_destroyed = true;
}

void KSShutdownMemoryDebugger() {
  KSDestroyMemoryDebugger();
  KSSetMemoryDebuggerEnabled(false);
}

void KSSetMemoryDebuggerMessageCallback(KSKR::KSMemoryDebuggerMessageCallback callback, void* context) {
  g_callbackContext.store(context, std::memory_order_release);
  g_callback.store(callback, std::memory_order_release);
}

void KSSetMemoryDebuggerOutputEnabled(bool enabled) { g_outputEnabled.store(enabled, std::memory_order_release); }

bool KSIsMemoryDebuggerOutputEnabled() { return g_outputEnabled.load(std::memory_order_acquire); }

void KSReportMemoryDebuggerMessageV(const char* format, va_list arguments) {
  Report(nullptr, nullptr, format, arguments);
}

void KSReportMemoryDebuggerMessage(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  KSReportMemoryDebuggerMessageV(format, arguments);
  va_end(arguments);
}

void KSReportMemoryDebuggerMessageLocalV(const char* format, va_list arguments) {
  ReportLocal(nullptr, nullptr, format, arguments);
}

void KSReportMemoryDebuggerMessageLocal(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  KSReportMemoryDebuggerMessageLocalV(format, arguments);
  va_end(arguments);
}

void KSReportMemoryDebuggerEvent(const char* text, uint64_t first, uint64_t second) { Deliver(text, first, second); }

void KSReportMemoryDebuggerError(const char* message, ...) {
  // The thread's buffer holds the item texts: the format the values after
  // EI_END fill. The message is copied as it is and never read as a format.
  thread_local char t_itemFormat[kItemFormatSize];
  enum class Fault { kNone, kInvalidCode, kTooManyItems } fault = Fault::kNone;

  va_list arguments;
  va_start(arguments, message);
  size_t length = 0;
  t_itemFormat[0] = '\0';
  for (int32_t count = 0;; ++count) {
    const int32_t code = va_arg(arguments, int32_t);
    if (code == KSKR::EI_END) break;
    if (code < KSKR::EI_END || code > KSKR::EI_BACKTRACE) {
      fault = Fault::kInvalidCode;
      break;
    }
    if (count == kItemLimit) {
      fault = Fault::kTooManyItems;
      break;
    }
    if (code == KSKR::EI_BACKTRACE) {
      (void)va_arg(arguments, int32_t);
      continue;
    }
    length = Append(t_itemFormat, sizeof t_itemFormat, length, kItemTexts[code]);
  }
  if (fault == Fault::kNone) Report("-------\n", message, t_itemFormat, arguments);
  va_end(arguments);

  if (fault == Fault::kInvalidCode) KS_PANIC(kErrorSource, __LINE__, "Invalid va parameters.");
  if (fault == Fault::kTooManyItems)
    KS_PANIC(kErrorSource, __LINE__, "NItem limit exceeded. Forgot EI_END terminator?");
}

void KSReportNormalNewUsed() {
  KSReportMemoryDebuggerMessage("Normal new operator used\nThread : %p\n", AsPointer(platform::os::CurrentThreadId()));
}

void KSReportArrayAlignError(const char* file, int32_t line) {
  KSReportMemoryDebuggerMessage("Align err : can't specify align to array\nThread : %p\nFile   : %s\nLine   : %d\n",
                                AsPointer(platform::os::CurrentThreadId()), file, line);
}

void KSReportMemoryDebuggerHeapExhausted() {
  Deliver(kExhaustedText, 0, 0);
  g_outputEnabled.store(false, std::memory_order_release);
}
