#pragma once
// The engine's one way to stop on a programming error, and the engine
// exceptions that carry a panic in throw mode. Handler frames are built on C++
// exceptions: a raise unwinds to the frame that receives it.
#include <cstdarg>
#include <cstdint>

#include "engine/runtime/text/KSFormat.h"

namespace KSPFD {

class KSException {
public:
  virtual ~KSException() = default;
  virtual const char* GetMessage() const { return "unknown"; }
  virtual uint64_t GetTypeId() const { return 1; }
};

// Each exception class takes one bit of a process-wide counter on first use.
uint64_t KSNewTypeId();

struct KSHandlerFrame {
  KSException* exception = nullptr; // owned while the frame handles it
  int32_t state = 0;
  KSHandlerFrame* next = nullptr;
};

bool KSPushHandlerFrame(KSHandlerFrame* frame);
[[noreturn]] void KSRaise(KSException& exception);
[[noreturn]] void KSRethrow();
void KSEndHandler(KSHandlerFrame* frame);
KSHandlerFrame* KSGetCurrentHandlerFrame();
void KSClearCurrentHandlerFrame(KSHandlerFrame* frame);

namespace detail {
// What travels from a raise to its frame.
struct FrameJump {
  KSHandlerFrame* target;
};
void PopFrameIfTop(KSHandlerFrame* frame);
} // namespace detail

// Runs `body` under `frame`: 0 when it finished, -1 when an exception arrived
// in frame->exception (the handler then ends it or rethrows it).
template <class Body> int KSProtect(KSHandlerFrame& frame, Body&& body) {
  frame.exception = nullptr;
  frame.state = 0;
  KSPushHandlerFrame(&frame);
  try {
    body();
  } catch (const detail::FrameJump& jump) {
    if (jump.target == &frame) return -1;
    detail::PopFrameIfTop(&frame);
    throw;
  } catch (...) {
    detail::PopFrameIfTop(&frame);
    throw;
  }
  detail::PopFrameIfTop(&frame);
  return 0;
}

} // namespace KSPFD

namespace kestrane2 {

class KSPanicException final : public KSPFD::KSException {
public:
  KSPanicException(const char* message, bool ownsMessage) : message_(message), ownsMessage_(ownsMessage) {}
  explicit KSPanicException(const KSPFD::KSException& other) : message_(other.GetMessage()), ownsMessage_(false) {}
  KSPanicException(KSPanicException&& other) noexcept : message_(other.message_), ownsMessage_(other.ownsMessage_) {
    other.ownsMessage_ = false;
  }
  KSPanicException(const KSPanicException&) = delete;
  KSPanicException& operator=(const KSPanicException&) = delete;
  ~KSPanicException() override;

  const char* GetMessage() const override { return message_; }
  uint64_t GetTypeId() const override;
  static uint64_t TypeId();

private:
  const char* message_;
  bool ownsMessage_;
};

} // namespace kestrane2

enum KSPanicMode : int32_t {
  KS_PANIC_MODE_CORE_DUMP = 0,
  KS_PANIC_MODE_INVOKE_DEBUGGER = 1,
  KS_PANIC_MODE_THROW_EXCEPTION = 2,
};

void KSSetPanicMode(int32_t mode);
int32_t KSGetPanicMode();
// "CoreDump", "InvokeDebugger" or "ThrowException"; other texts keep the mode.
void KSSetPanicModeByName(const char16_t* name);

[[noreturn]] void KSPanic(const char* sourceFile, int32_t line, const char* format, ...);
[[noreturn]] void KSVPanic(const char* sourceFile, int32_t line, const char* format, va_list arguments);
// The form KS_PANIC uses: arguments recorded with their types, so a wrong one
// prints a marker instead of reading garbage.
[[noreturn]] void KSPanicWithArguments(const char* sourceFile, int32_t line, const char* format,
                                       const KSFormatDetail::Argument* arguments, uint32_t count);

template <class... Args>
[[noreturn]] void KSPanicChecked(const char* sourceFile, int32_t line, const char* format, const Args&... args) {
  const KSFormatDetail::Argument recorded[sizeof...(Args) + 1] = {KSFormatDetail::MakeArgument(args)...};
  KSPanicWithArguments(sourceFile, line, format, recorded, sizeof...(Args));
}

#define KS_PANIC(sourceFile, line, ...) ::KSPanicChecked((sourceFile), (line), __VA_ARGS__)
