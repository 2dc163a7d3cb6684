#pragma once
// Frame-by-frame recording and playback of a device's virtual input. A
// recording is a stream of 32-bit words in which a frame holds only what
// changed since the one before:
//   analog entry:  (key << 8) | 2, then the float's bits;
//   digital entry: (mask << 8) | 1, then one word per set bit j of the mask:
//                  the whole group of keys 32j to 32j + 31;
//   end of frame:  0.
// Words with any other low byte are skipped. The recorder appends one frame
// per device update, the player writes one back per update over the keys its
// setting lists.
#include <cstdint>

#include "engine/input/VirtualInputData.h"
#include "engine/input/extension/UserInputExtensionBase.h"

namespace KSUI {

class KSUserInputRecording {
public:
  explicit KSUserInputRecording(KSKR::KSAllocator* allocator);
  virtual ~KSUserInputRecording() = default;
  KSUserInputRecording(const KSUserInputRecording&) = delete;
  KSUserInputRecording& operator=(const KSUserInputRecording&) = delete;

  void ResetWords(int32_t reserveWords);
  void Assign(const uint32_t* words, int32_t count);
  // Words only; the read position and the state stay.
  void CopyWords(const KSUserInputRecording& other);
  void RewindPlayback();
  // Values are compared by their bits, so a change of the sign of zero is
  // recorded and a replay is bit-exact; NaN always counts as a change.
  void AppendFrame(const KSUID::VirtualInputData& input);
  // Decodes the next frame into the state: true for each complete frame,
  // false once none is left. A frame cut off by the end of the words is
  // never applied.
  bool PlayFrame();
  float GetAnalog(int32_t key) const;
  bool GetDigital(int32_t key) const;
  const KSUID::VirtualInputData& GetState() const { return state_; }
  int32_t GetWordCount() const { return static_cast<int32_t>(words_.size()); }
  const uint32_t* GetWords() const { return words_.data(); }
  int32_t GetReadPosition() const { return readPosition_; }
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }

private:
  void ClearState();
  static constexpr size_t kNoFrameEnd = ~size_t{0};
  // The index of the end word of the frame at `position`, or kNoFrameEnd
  // when the words run out first.
  size_t FindFrameEnd(size_t position) const;
  // Decodes the frame at `position`, known to be complete; returns the
  // index of its end word.
  size_t ApplyFrame(size_t position);

  int32_t readPosition_ = 0;
  // Words before this index are complete frames, read from the first word.
  size_t framesEnd_ = 0;
  // Whether the read position starts a frame of that reading: a frame that
  // starts there and before framesEnd_ is complete, with no search for its end.
  bool atFrame_ = true;
  KSUID::VirtualInputData state_;
  KSUT::KSVector<uint32_t> words_;
  KSKR::KSAllocator* allocator_;
};

class KSUserInputRecorder;
class KSUserInputPlayer;

class KSUserInputRecorderSetting
    : public KSUID::UserInputExtensionSettingBase<KSUserInputRecorderSetting, KSUserInputRecorder> {
public:
  explicit KSUserInputRecorderSetting(KSKR::KSAllocator*) {}
};

// The keys playback overwrites; every other key stays live.
class KSUserInputPlayerSetting
    : public KSUID::UserInputExtensionSettingBase<KSUserInputPlayerSetting, KSUserInputPlayer> {
public:
  explicit KSUserInputPlayerSetting(KSKR::KSAllocator* allocator);
  void SetAnalogKeyExcluded(int32_t key, bool excluded) {
    SetExcluded(analogKeys_, analogMask_, KSUID::kVirtualAnalogKeyCount, key, excluded);
  }
  void SetDigitalKeyExcluded(int32_t key, bool excluded) {
    SetExcluded(digitalKeys_, digitalMask_, KSUID::kVirtualDigitalKeyCount, key, excluded);
  }
  const KSUT::KSVector<int32_t>& GetAnalogKeys() const { return analogKeys_; }
  const KSUT::KSVector<int32_t>& GetDigitalKeys() const { return digitalKeys_; }
  // The listed keys in range as bits, key k being bit k mod 32 of word k / 32:
  // what the player applies each update without walking the lists.
  const uint32_t* GetAnalogMask() const { return analogMask_; }
  const uint32_t* GetDigitalMask() const { return digitalMask_; }

private:
  static void SetExcluded(KSUT::KSVector<int32_t>& keys, uint32_t* mask, int32_t count, int32_t key, bool excluded);

  KSUT::KSVector<int32_t> analogKeys_;
  KSUT::KSVector<int32_t> digitalKeys_;
  uint32_t analogMask_[KSUID::kVirtualAnalogKeyCount / 32];
  uint32_t digitalMask_[KSUID::kVirtualDigitalKeyCount / 32];
};

class KSUserInputRecorder : public KSUID::UserInputExtensionBase<KSUserInputRecorder> {
public:
  explicit KSUserInputRecorder(KSKR::KSAllocator* allocator) : recording_(allocator) {}
  void Start(int32_t reserveWords) {
    active_ = true;
    paused_ = false;
    recording_.ResetWords(reserveWords);
  }
  void Stop() { active_ = false; }
  void Pause() { paused_ = true; }
  void Resume() { paused_ = false; }
  bool IsRecording() const { return active_; }
  bool IsPaused() const { return paused_; }
  KSUserInputRecording& GetRecording() { return recording_; }
  template <class Policy>
  void Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>* mapper,
           KSUserInputTraits<Policy>* traits, float dt);

private:
  bool active_ = false;
  bool paused_ = false;
  KSUserInputRecording recording_;
};

class KSUserInputPlayer : public KSUID::UserInputExtensionBase<KSUserInputPlayer> {
public:
  explicit KSUserInputPlayer(KSKR::KSAllocator* allocator) : recording_(allocator), defaults_(allocator) {}
  void Play(const KSUserInputRecording& recording) {
    recording_.CopyWords(recording);
    recording_.RewindPlayback();
    active_ = true;
    paused_ = false;
  }
  // The form the game's pad recorder calls; the times are not used.
  void Start(const KSUserInputRecording& recording, float, float) { Play(recording); }
  void Stop() { active_ = false; }
  void Pause() { paused_ = true; }
  void Resume() { paused_ = false; }
  bool IsPlaying() const { return active_; }
  bool IsPaused() const { return paused_; }
  KSUserInputRecording& GetRecording() { return recording_; }
  template <class Policy>
  void Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>* mapper,
           KSUserInputTraits<Policy>* traits, float dt);

private:
  bool active_ = false;
  bool paused_ = false;
  KSUserInputRecording recording_;
  // The full key lists, for a device without traits.
  KSUserInputPlayerSetting defaults_;
};

} // namespace KSUI
