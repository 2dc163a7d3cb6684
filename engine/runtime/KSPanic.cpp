// Implements KSPanic: the engine's one way to stop on a programming error.
#include "engine/runtime/KSPanic.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSTrace.h"
#include "platform/os/debug/Debug.h"

namespace {

std::atomic<int32_t> g_panicMode{KS_PANIC_MODE_CORE_DUMP};
std::atomic<uint64_t> g_typeIdCounter{1};

thread_local KSPFD::KSHandlerFrame* t_topFrame = nullptr;
thread_local KSPFD::KSHandlerFrame* t_currentFrame = nullptr;
thread_local int t_panicDepth = 0;

// A panic while a panic is being reported on this thread cannot trust the
// reporting path: one line straight to the error output, then stop.
struct PanicDepthGuard {
  PanicDepthGuard() {
    if (t_panicDepth++ > 0) {
      static const char kLine[] = "KS_PANIC raised while reporting a panic; aborting.\n";
      std::fwrite(kLine, 1, sizeof kLine - 1, stderr);
      std::abort();
    }
  }
  ~PanicDepthGuard() { --t_panicDepth; }
};

// Reports or raises, whichever the mode says. `print` formats the message into
// a buffer; `allocate` formats it into one block of an allocator.
template <class Print, class Allocate>
[[noreturn]] void Panic(const char* sourceFile, int32_t line, const char* format, Print print, Allocate allocate) {
  int32_t mode = KSGetPanicMode();
  if (mode != KS_PANIC_MODE_THROW_EXCEPTION) {
    PanicDepthGuard guard;
    char buffer[4096];
    KSSNPrintf(buffer, sizeof buffer, "---------------------------------\n[Kestrane2 Panic] \n%s(%d)\n", sourceFile,
               line);
    KSTracePrint(true, "%s", buffer);
    print(buffer, sizeof buffer);
    KSTracePrint(true, "%s", buffer);
    KSTracePrint(true, "\n---------------------------------\n");
    if (mode == KS_PANIC_MODE_INVOKE_DEBUGGER) platform::os::DebugOutput("KS_PANIC is invoking Debugger...\n");
    platform::os::DebugOutput("KS_PANIC is firing core dump...\n");
    platform::os::AbortWithCoreDump();
  }

  char* text;
  {
    PanicDepthGuard guard;
    text = allocate(KSGetSystemHeapAllocator());
  }
  kestrane2::KSPanicException exception =
      text ? kestrane2::KSPanicException(text, true) : kestrane2::KSPanicException(format ? format : "<NULL>", false);
  KSPFD::KSRaise(exception);
}

} // namespace

void KSSetPanicMode(int32_t mode) { g_panicMode.store(mode, std::memory_order_relaxed); }
int32_t KSGetPanicMode() { return g_panicMode.load(std::memory_order_relaxed); }

void KSSetPanicModeByName(const char16_t* name) {
  if (!name) return;
  auto equals = [name](const char* ascii) {
    size_t i = 0;
    for (; ascii[i]; ++i)
      if (name[i] != static_cast<char16_t>(ascii[i])) return false;
    return name[i] == 0;
  };
  if (equals("CoreDump"))
    KSSetPanicMode(KS_PANIC_MODE_CORE_DUMP);
  else if (equals("InvokeDebugger"))
    KSSetPanicMode(KS_PANIC_MODE_INVOKE_DEBUGGER);
  else if (equals("ThrowException"))
    KSSetPanicMode(KS_PANIC_MODE_THROW_EXCEPTION);
}

void KSPanic(const char* sourceFile, int32_t line, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  KSVPanic(sourceFile, line, format, arguments);
}

void KSVPanic(const char* sourceFile, int32_t line, const char* format, va_list arguments) {
  Panic(
      sourceFile, line, format,
      [&](char* buffer, uint64_t size) {
        va_list copy;
        va_copy(copy, arguments);
        KSVSNPrintf(buffer, size, format, copy);
        va_end(copy);
      },
      [&](KSKR::KSAllocator* allocator) {
        va_list copy;
        va_copy(copy, arguments);
        char* text = KSVFormatAlloc(allocator, format, copy);
        va_end(copy);
        return text;
      });
}

void KSPanicWithArguments(const char* sourceFile, int32_t line, const char* format,
                          const KSFormatDetail::Argument* arguments, uint32_t count) {
  Panic(
      sourceFile, line, format,
      [&](char* buffer, uint64_t size) {
        KSFormatDetail::FormatNarrow(buffer, size, format, arguments, count, KSFormatDetail::kTruncating,
                                     KSPlatformCharacterCode);
      },
      [&](KSKR::KSAllocator* allocator) {
        return KSFormatDetail::FormatAllocNarrow(allocator, format, arguments, count);
      });
}

namespace KSPFD {

uint64_t KSNewTypeId() {
  uint64_t previous = g_typeIdCounter.load(std::memory_order_relaxed);
  uint64_t next;
  do {
    next = previous * 2;
  } while (!g_typeIdCounter.compare_exchange_weak(previous, next, std::memory_order_relaxed));
  if (next == 0 || next == 1) KS_PANIC("KSException", 62, "type id overflow.");
  return next;
}

bool KSPushHandlerFrame(KSHandlerFrame* frame) {
  frame->next = t_topFrame;
  t_topFrame = frame;
  return true;
}

void detail::PopFrameIfTop(KSHandlerFrame* frame) {
  if (t_topFrame == frame) t_topFrame = frame->next;
}

namespace {
void DestroyException(KSException* exception) {
  if (!exception) return;
  KSKR::KSAllocator* owner = KSFindHeapOfAddress(exception);
  exception->~KSException();
  owner->Free(exception);
}
} // namespace

void KSRaise(KSException& exception) {
  if (t_currentFrame && t_currentFrame->exception) {
    DestroyException(t_currentFrame->exception);
    t_currentFrame->exception = nullptr;
  }
  kestrane2::KSPanicException moved = [&exception]() {
    if (auto* panic = dynamic_cast<kestrane2::KSPanicException*>(&exception)) return std::move(*panic);
    return kestrane2::KSPanicException(exception);
  }();

  KSHandlerFrame* receiver = t_topFrame;
  if (!receiver) {
    // Nothing registered a frame on this thread: the panic leaves as an
    // ordinary C++ exception, so any enclosing try can still catch it.
    throw std::move(moved);
  }
  t_currentFrame = receiver;
  t_topFrame = receiver->next;

  void* block = KSGetRuntimeHeapAllocator()->AllocateAligned(sizeof(kestrane2::KSPanicException), 8);
  if (!block) KS_PANIC("KSException", 121, "allocate failed.");
  receiver->exception = new (block) kestrane2::KSPanicException(std::move(moved));
  throw detail::FrameJump{receiver};
}

void KSRethrow() {
  KSHandlerFrame* outer = t_topFrame;
  KSHandlerFrame* current = t_currentFrame;
  KSException* exception = current ? current->exception : nullptr;
  if (current) current->exception = nullptr;
  if (!outer) {
    kestrane2::KSPanicException moved =
        exception ? kestrane2::KSPanicException(std::move(*static_cast<kestrane2::KSPanicException*>(exception)))
                  : kestrane2::KSPanicException("unknown", false);
    DestroyException(exception);
    throw std::move(moved);
  }
  t_topFrame = outer->next;
  outer->exception = exception;
  t_currentFrame = outer;
  throw detail::FrameJump{outer};
}

void KSEndHandler(KSHandlerFrame* frame) {
  if (!frame) return;
  DestroyException(frame->exception);
  frame->exception = nullptr;
  if (t_currentFrame == frame) t_currentFrame = nullptr;
}

KSHandlerFrame* KSGetCurrentHandlerFrame() { return t_currentFrame; }

void KSClearCurrentHandlerFrame(KSHandlerFrame* frame) {
  if (t_currentFrame == frame) t_currentFrame = nullptr;
}

} // namespace KSPFD

namespace kestrane2 {

KSPanicException::~KSPanicException() {
  if (ownsMessage_) KSDelete(const_cast<char*>(message_));
}

uint64_t KSPanicException::TypeId() {
  static const uint64_t id = KSPFD::KSNewTypeId() | 1;
  return id;
}

uint64_t KSPanicException::GetTypeId() const { return TypeId(); }

} // namespace kestrane2
