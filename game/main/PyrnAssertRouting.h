#pragma once
// The game's assertion handling: instead of the engine's message box, a
// failed assertion is written to the debugger output, framed, in code page
// 932, and the game pads decide how to go on (A continues, anything else
// ignores the assertion from then on). Installed once by the program entry,
// before the engine runtime starts; never shows a box, never breaks into the
// debugger, never ends the program.
//
// Threads: the assertion event manager calls both objects under its own lock
// on the thread that failed the assertion; they hold no locks of their own.
#include <atomic>
#include <cstdint>

#include "engine/runtime/KSAssertEventManager.h"

namespace NS_PYRN {

// The framed text of a raised assertion is cut to this many UTF-16 units and
// this many bytes (terminators included).
constexpr uint32_t kAssertTextUnits = 1024;
constexpr uint32_t kAssertTextBytes = 1024;

// Writes events of kind 0 (raised) to the debugger output; other kinds
// nothing.
class PyrnAssertEventListener : public KSSY::KSAssertEventListener {
public:
  void OnAssertEvent(const KSSY::KSAssertEvent& event);
  void HandleAssertEvent(const KSSY::KSAssertEvent& event) override { OnAssertEvent(event); }
};

// Decides from the pads' buttons: OnBegin arms it and presets B, so the
// first decision of an assertion is "continue" (3) when A is held on any pad,
// else "ignore" (2). 0 until the first OnBegin.
class PyrnAssertInputEventSocket : public KSSY::KSAssertInputEventSocket {
public:
  void OnBegin();
  void OnEnd() {}
  int32_t GetDecision();
  void OnWaitBegin() override { OnBegin(); }
  void OnWaitEnd() override { OnEnd(); }
  int32_t GetInput() override { return GetDecision(); }

private:
  // ORs into the buttons what pads 0..3 hold, once the time is more than a
  // second past the time stamp (always 0).
  void Poll(bool preset);

  std::atomic<uint16_t> buttons_{0};
  float timeStamp_ = 0.0f;
  std::atomic<uint8_t> flags_{0};
};

PyrnAssertEventListener* GetPyrnAssertEventListener();
PyrnAssertInputEventSocket* GetPyrnAssertInputEventSocket();

// Makes and starts the Steam achievement bridge, then replaces the engine's
// default listener and socket by the game's in the runtime's assertion event
// manager. The program entry destroys the bridge after Steam shuts down.
void InstallAssertionRouting();

} // namespace NS_PYRN
