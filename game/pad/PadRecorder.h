#pragma once
// The pad recorder: records the first pad's virtual input (after mapping and
// detection, the keyboard and mouse merged in) into numbered capture files
// and plays a file back in place of live input. It drives the recorder and
// player extensions of the pad's virtual multi-device; the PC layer's hook
// answers are not part of a capture.
//
// Capture file, little-endian: "DREC", version 1, word count n, n words.
// Every file problem is silent: a missing, short-headed, foreign or oversized
// file loads as an empty recording, one that cannot be created is not
// written.
//
// Main thread, like the pad manager that owns it (only under a debug root).
#include <cstdint>

#include "engine/input/record/KSUserInputRecording.h"

namespace NS_PYRN {

class DbgMenuNode;
class DbgMenuStaticLabelNode;
class PadDevice;

constexpr uint32_t kCaptureMagic = 0x43455244; // "DREC" in file order
constexpr uint32_t kCaptureVersion = 1;
constexpr uint32_t kCaptureHeaderSize = 12;
// Counts above this load as a foreign file: no capture of a session comes
// near it, and a forged count must not make a huge allocation.
constexpr uint32_t kCaptureMaxWords = 1u << 24;
constexpr int32_t kCaptureSlots = 10;
constexpr int32_t kRecordReserveWords = 100000;

// Bytes of a capture, from a file or from memory.
class CaptureInput {
public:
  virtual ~CaptureInput() = default;
  // Up to size bytes; the number read (0 at the end or on an error).
  virtual uint64_t Read(void* buffer, uint64_t size) = 0;
};

// Loads the capture into the recording (rewound, state cleared); anything
// but a version-1 capture within the cap leaves it empty. A file shorter
// than its count fills the missing words with 0.
void LoadCapture(CaptureInput& input, KSUI::KSUserInputRecording& recording);
void LoadCaptureBytes(const void* data, uint64_t size, KSUI::KSUserInputRecording& recording);
// The capture at an engine path; a file that does not open loads empty.
void LoadCaptureFile(const char16_t* path, KSUI::KSUserInputRecording& recording);
// "capture:/pad/inputRecording_<slot>.dat".
void FormatCapturePath(int32_t slot, char16_t* out, uint32_t capacity);

enum tag_RECORD_ACTION : int32_t {
  kRecordActionStartRecording = 0,
  kRecordActionStopRecording = 1,
  kRecordActionStartPlayback = 2,
  kRecordActionStopPlayback = 3,
};

enum PadRecorderState : int32_t { kPadRecorderIdle = 0, kPadRecorderRecording = 1, kPadRecorderPlaying = 2 };

class PadRecorder {
public:
  // The start-up slots are the settings "YEPO.Debug.RecordOnStartup" and
  // "YEPO.Debug.PlaybackOnStartup" (-1: none).
  PadRecorder(PadDevice* pad, int32_t recordSlot, int32_t playbackSlot);
  // With the start-up settings of the process.
  explicit PadRecorder(PadDevice* pad);
  virtual ~PadRecorder();
  PadRecorder(const PadRecorder&) = delete;
  PadRecorder& operator=(const PadRecorder&) = delete;

  // Ignored outside the state it belongs to.
  void DoAction(tag_RECORD_ACTION action);
  // Each reloads the (new or unchanged) slot's file.
  void StepSlotUp();
  void StepSlotDown();
  void Save(int32_t slot);
  void Load(int32_t slot);
  void LoadRecording(int32_t slot) { Load(slot); }
  // A page "Pad recorder" under the parent: the four actions, the two slot
  // steps, the slot and the state; nothing without one.
  void BuildDebugMenu(DbgMenuNode* parent);
  // What a line of the page does when it is decided on: the actions 0 to 3,
  // then 4 a slot step up and 5 one down.
  void OnPageDecide(int32_t line);

  DbgMenuStaticLabelNode* GetDebugNode() const { return debugNode_; }
  int32_t GetSlot() const { return slot_; }
  int32_t GetState() const { return state_; }
  KSUI::KSUserInputRecording* GetRecording() const { return recording_; }
  KSUI::KSUserInputRecording* GetPlayerRecording() const { return playerRecording_; }
  KSUI::KSUserInputRecorder* GetRecorder() const { return recorder_; }
  KSUI::KSUserInputPlayer* GetPlayer() const { return player_; }

private:
  DbgMenuStaticLabelNode* debugNode_ = nullptr;
  PadDevice* pad_;
  KSUI::KSUserInputRecording* recording_ = nullptr;
  KSUI::KSUserInputRecording* playerRecording_ = nullptr;
  KSUI::KSUserInputRecorder* recorder_ = nullptr;
  KSUI::KSUserInputPlayer* player_ = nullptr;
  int32_t slot_ = 0;
  int32_t state_ = kPadRecorderIdle;
};

} // namespace NS_PYRN
