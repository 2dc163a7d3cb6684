// This file implements the game's assertion listener, its pad socket and
// their installation.
#include "game/main/PyrnAssertRouting.h"

#include "engine/runtime/KSRuntime.h"
#include "engine/runtime/KSWin32DialogAssertHandler.h"
#include "engine/runtime/text/KSCharacterCode.h"
#include "engine/runtime/text/KSFormat.h"
#include "game/pad/Steam_TrophyManager.h"
#include "platform/os/debug/Debug.h"
#include "platform/os/time/Clock.h"
#include "platform/pad/Pad.h"

namespace NS_PYRN {

namespace {

constexpr uint16_t kButtonA = platform::pad::kPadA;
constexpr uint16_t kButtonB = platform::pad::kPadB;
constexpr uint8_t kArmed = 0x1;
constexpr uint32_t kPadCount = 4;

uint64_t WideLength(const char16_t* text) {
  uint64_t length = 0;
  while (text[length])
    ++length;
  return length;
}

} // namespace

void PyrnAssertEventListener::OnAssertEvent(const KSSY::KSAssertEvent& event) {
  if (event.kind != KSSY::KS_ASSERT_EVENT_RAISED) return;
  char16_t wide[kAssertTextUnits];
  KSSNWPrintf(wide, kAssertTextUnits,
              u"---------------------------------------\nAssertion failed.\n%S(%d)\nreason:%s\n",
              event.file ? event.file : u"", event.line, event.message ? event.message : u"");
  wide[kAssertTextUnits - 1] = 0;
  // A character whose bytes would pass the last byte is left out, so the
  // terminator always has its place.
  char narrow[kAssertTextBytes];
  uint64_t consumed = WideLength(wide);
  const uint64_t written = KSWideToMultiByte(&KSPlatformCharacterCode, narrow, kAssertTextBytes - 1, wide, &consumed);
  narrow[written < kAssertTextBytes ? written : kAssertTextBytes - 1] = 0;
  platform::os::DebugOutput(narrow);
}

void PyrnAssertInputEventSocket::Poll(bool preset) {
  if (preset) buttons_.store(kButtonB, std::memory_order_relaxed);
  const float now = static_cast<float>(static_cast<double>(platform::os::PerformanceCounter()) /
                                       static_cast<double>(platform::os::PerformanceFrequency()));
  if (!(now - timeStamp_ > 1.0f)) return;
  for (uint32_t slot = 0; slot < kPadCount; ++slot) {
    platform::pad::PadSlotState state;
    if (platform::pad::GetPadSlotState(slot, &state) == platform::pad::kPadSlotSuccess)
      buttons_.fetch_or(state.buttons, std::memory_order_relaxed);
  }
}

void PyrnAssertInputEventSocket::OnBegin() {
  flags_.fetch_or(kArmed, std::memory_order_relaxed);
  buttons_.store(0, std::memory_order_relaxed);
  Poll(true);
  platform::os::DebugOutput(
      "[PyrnAssertInputEventSocket] Press pad buttons to proceed.\nA  : Continue\nB  : Ignore this assert\n\n");
}

int32_t PyrnAssertInputEventSocket::GetDecision() {
  if (!(flags_.load(std::memory_order_relaxed) & kArmed)) return KSSY::KS_ASSERT_INPUT_NONE;
  Poll(false);
  const uint16_t buttons = buttons_.load(std::memory_order_relaxed);
  if (buttons & kButtonA) {
    platform::os::DebugOutput("OK. Continuing...\n\n");
    return KSSY::KS_ASSERT_INPUT_RETRY;
  }
  if (buttons & kButtonB) {
    platform::os::DebugOutput("OK. Ignoring...\n\n");
    return KSSY::KS_ASSERT_INPUT_IGNORE;
  }
  return KSSY::KS_ASSERT_INPUT_RETRY;
}

PyrnAssertEventListener* GetPyrnAssertEventListener() {
  // Immortal like the socket: the manager keeps both for the life of the
  // process.
  static PyrnAssertEventListener* const listener = new PyrnAssertEventListener();
  return listener;
}

PyrnAssertInputEventSocket* GetPyrnAssertInputEventSocket() {
  // Immortal: the manager keeps the pointer for the life of the process and
  // an assertion may come from exit-time code.
  static PyrnAssertInputEventSocket* const socket = new PyrnAssertInputEventSocket();
  return socket;
}

void InstallAssertionRouting() {
  // The achievement bridge starts here, once Steam runs and before the main
  // window exists, so the statistics request goes out before the first frame.
  StartSteamTrophyManager(GetSteamTrophyManager());
  KSSY::KSAssertEventManager* manager = KSSY::KSRuntime::GetInstance()->GetAssertEventManager();
  KSSY::KSWin32DialogAssertHandler* handler = KSGetWin32DialogAssertHandler();
  manager->RemoveListener(handler);
  manager->RemoveInputSocket(handler);
  manager->AddListener(GetPyrnAssertEventListener());
  manager->AddInputSocket(GetPyrnAssertInputEventSocket());
}

} // namespace NS_PYRN
