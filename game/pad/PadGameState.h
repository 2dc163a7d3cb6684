#pragma once
// The game state the pad queries read from subsystems built above the pads:
// the cutscene step, the controlled character, the event action manager, the
// talk manager and the game data manager. Each owner installs its query here
// once it exists. Until then a query with a defined absent case answers it
// (no cutscene plays, no character is controlled, no talk manager, no option
// data); one without stops the program naming the service it needs.
//
// Main thread only: owners install their queries while no pad query runs.
#include <cstdint>

namespace NS_PYRN {

// The state of the controlled character the pad gates read.
struct PadControlledChr {
  int32_t hp = 0;
  uint32_t controlFlags = 0;
  bool inDeathState = false;
  // The current map-action request kind; -1 without a request record.
  int32_t actionRequestKind = -1;
  bool hasEffect117 = false;
  bool hasEffect136 = false;
};

// The talk manager's input-block timer and talk-active flag.
struct PadTalkState {
  float inputBlockTimer = 0.0f;
  bool talkActive = false;
};

// The option record's camera-direction flags (0 inverts that axis).
struct PadCameraDirection {
  uint8_t horizontal = 1;
  uint8_t vertical = 1;
};

struct PadGameStateQueries {
  bool (*isRemoPlaying)() = nullptr;
  // False: no character is controlled.
  bool (*controlledChr)(PadControlledChr* out) = nullptr;
  int32_t (*activePromptCount)() = nullptr;
  // False: no talk manager exists.
  bool (*talkState)(PadTalkState* out) = nullptr;
  // False: no option record exists.
  bool (*cameraDirection)(PadCameraDirection* out) = nullptr;
  int32_t (*playerRecordCounter)() = nullptr;
};

void SetPadGameStateQueries(const PadGameStateQueries& queries);

bool IsRemoPlaying();
bool GetControlledChrState(PadControlledChr* out);
int32_t GetActivePromptCount();
bool GetTalkState(PadTalkState* out);
bool GetCameraDirection(PadCameraDirection* out);
int32_t GetPlayerRecordCounter();

} // namespace NS_PYRN
