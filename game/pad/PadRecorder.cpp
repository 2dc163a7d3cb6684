// This file implements the pad recorder and its capture files.
#include "game/pad/PadRecorder.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "engine/io/file/KSFile.h"
#include "engine/io/file/KSFileInputStream.h"
#include "engine/io/file/KSFileOutputStream.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "game/debugmenu/DbgMenuBuilders.h"
#include "game/debugmenu/callback/DbgMenuCbItems.h"
#include "game/debugmenu/value/DbgMenuValueItems.h"
#include "game/pad/PadDevice.h"
#include "game/sys/GameProperty.h"
#include "game/sys/MemoryDomain.h"

namespace NS_PYRN {

namespace {

constexpr uint32_t kPathCapacity = 64;

KSKR::KSAllocator* GameHeap() {
  KSKR::KSAllocator* main = g_MemoryDomainAllocator[MD_MAIN];
  return main != nullptr ? main : KSGetRuntimeHeapAllocator();
}

uint32_t LittleEndianWord(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void PutLittleEndianWord(uint8_t* bytes, uint32_t word) {
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<uint8_t>(word >> (8 * i));
}

// Reads until size bytes arrived or the input stops giving.
uint64_t ReadFully(CaptureInput& input, void* buffer, uint64_t size) {
  uint64_t total = 0;
  auto* at = static_cast<uint8_t*>(buffer);
  while (total < size) {
    const uint64_t got = input.Read(at + total, size - total);
    if (got == 0) break;
    total += got;
  }
  return total;
}

class MemoryCaptureInput final : public CaptureInput {
public:
  MemoryCaptureInput(const void* data, uint64_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  uint64_t Read(void* buffer, uint64_t size) override {
    const uint64_t n = size < size_ - at_ ? size : size_ - at_;
    if (n != 0) std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    return n;
  }

private:
  const uint8_t* data_;
  uint64_t size_;
  uint64_t at_ = 0;
};

class FileCaptureInput final : public CaptureInput {
public:
  explicit FileCaptureInput(KSIO::KSFileInputStream& stream) : stream_(stream) {}
  uint64_t Read(void* buffer, uint64_t size) override {
    const int32_t got = stream_.Read(buffer, size);
    return got > 0 ? static_cast<uint64_t>(got) : 0;
  }

private:
  KSIO::KSFileInputStream& stream_;
};

// Words in file order, in place.
void WordsFromLittleEndian(uint32_t* words, uint64_t count) {
  if constexpr (std::endian::native == std::endian::little) return;
  for (uint64_t i = 0; i < count; ++i)
    words[i] = LittleEndianWord(reinterpret_cast<const uint8_t*>(&words[i]));
}

template <class T> T* FindExtension(InputDevice* device) {
  if (device == nullptr) return nullptr;
  const KSUID::UserInputTypeKey key = KSUID::UserInputTypeKeyOf<T>::Get();
  for (int32_t i = 0; i < device->GetExtensionCount(); ++i)
    if (KSUID::UserInputExtension* extension = device->GetExtension(i);
        extension != nullptr && extension->GetTypeKey() == key)
      return static_cast<T*>(extension);
  return nullptr;
}

} // namespace

void LoadCapture(CaptureInput& input, KSUI::KSUserInputRecording& recording) {
  uint8_t header[kCaptureHeaderSize];
  if (ReadFully(input, header, sizeof header) != sizeof header || LittleEndianWord(header) != kCaptureMagic ||
      LittleEndianWord(header + 4) != kCaptureVersion) {
    recording.ResetWords(0);
    return;
  }
  const uint32_t count = LittleEndianWord(header + 8);
  if (count > kCaptureMaxWords) {
    recording.ResetWords(0);
    return;
  }
  const uint64_t bytes = uint64_t{count} * sizeof(uint32_t);
  KSKR::KSAllocator* heap = GameHeap();
  auto* words = static_cast<uint32_t*>(KSAllocateFrom(bytes == 0 ? 1 : bytes, alignof(uint32_t), heap));
  if (words == nullptr) {
    recording.ResetWords(0);
    return;
  }
  // A short file leaves the rest of its words 0.
  const uint64_t got = ReadFully(input, words, bytes);
  std::memset(reinterpret_cast<uint8_t*>(words) + got, 0, bytes - got);
  WordsFromLittleEndian(words, count);
  recording.Assign(words, static_cast<int32_t>(count));
  KSFreeTo(words, alignof(uint32_t), heap);
}

void LoadCaptureBytes(const void* data, uint64_t size, KSUI::KSUserInputRecording& recording) {
  MemoryCaptureInput input(data, size);
  LoadCapture(input, recording);
}

void LoadCaptureFile(const char16_t* path, KSUI::KSUserInputRecording& recording) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  KSIO::KSFile file(path, 0, heap, false, false);
  KSIO::KSFileInputStream stream(&file, false);
  if (!stream.IsOpen()) {
    recording.ResetWords(0);
    return;
  }
  FileCaptureInput input(stream);
  LoadCapture(input, recording);
  stream.Close();
}

void FormatCapturePath(int32_t slot, char16_t* out, uint32_t capacity) {
  char narrow[kPathCapacity];
  const int n = std::snprintf(narrow, sizeof narrow, "capture:/pad/inputRecording_%d.dat", slot);
  uint32_t i = 0;
  for (; i + 1 < capacity && i < static_cast<uint32_t>(n); ++i)
    out[i] = static_cast<char16_t>(narrow[i]);
  if (capacity != 0) out[i] = u'\0';
}

// --- PadRecorder ---

PadRecorder::PadRecorder(PadDevice* pad)
    : PadRecorder(pad, GetYepoDebugRecordOnStartup(), GetYepoDebugPlaybackOnStartup()) {}

PadRecorder::PadRecorder(PadDevice* pad, int32_t recordSlot, int32_t playbackSlot) : pad_(pad) {
  InputDevice* device = pad_ != nullptr ? pad_->GetVirtualDevice() : nullptr;
  recorder_ = FindExtension<KSUI::KSUserInputRecorder>(device);
  player_ = FindExtension<KSUI::KSUserInputPlayer>(device);
  if (recorder_ != nullptr) recording_ = &recorder_->GetRecording();
  if (player_ != nullptr) playerRecording_ = &player_->GetRecording();
  if (recordSlot >= 0) {
    slot_ = recordSlot;
    if (recorder_ != nullptr) recorder_->Start(kRecordReserveWords);
    state_ = kPadRecorderRecording;
  } else if (playbackSlot < 0) {
    Load(0);
  } else {
    slot_ = playbackSlot;
    Load(slot_);
    if (player_ != nullptr && recording_ != nullptr) player_->Play(*recording_);
    state_ = kPadRecorderPlaying;
  }
}

PadRecorder::~PadRecorder() {
  if (debugNode_ != nullptr) debugNode_->DetachFromParent();
}

void PadRecorder::DoAction(tag_RECORD_ACTION action) {
  switch (action) {
  case kRecordActionStartRecording:
    if (state_ != kPadRecorderIdle) return;
    if (recorder_ != nullptr) recorder_->Start(kRecordReserveWords);
    state_ = kPadRecorderRecording;
    return;
  case kRecordActionStopRecording:
    if (state_ != kPadRecorderRecording) return;
    if (recorder_ != nullptr) recorder_->Stop();
    Save(slot_);
    state_ = kPadRecorderIdle;
    return;
  case kRecordActionStartPlayback:
    if (state_ != kPadRecorderIdle) return;
    if (player_ != nullptr && recording_ != nullptr) player_->Play(*recording_);
    state_ = kPadRecorderPlaying;
    return;
  case kRecordActionStopPlayback:
    if (state_ != kPadRecorderPlaying) return;
    if (player_ != nullptr) player_->Stop();
    state_ = kPadRecorderIdle;
    return;
  }
}

void PadRecorder::StepSlotUp() {
  if (slot_ != kCaptureSlots - 1) ++slot_;
  Load(slot_);
}

void PadRecorder::StepSlotDown() {
  if (slot_ != 0) --slot_;
  Load(slot_);
}

void PadRecorder::Save(int32_t slot) {
  if (recording_ == nullptr) return;
  char16_t path[kPathCapacity];
  FormatCapturePath(slot, path, kPathCapacity);
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  KSIO::KSFile file(path, 0, heap, false, false);
  KSIO::KSFile parent(heap);
  file.GetParentDirectory(parent, heap).CreateDirectory();
  KSIO::KSFileOutputStream stream(&file, false, false, true, true);
  if (!stream.IsOpen()) return;
  uint8_t header[kCaptureHeaderSize];
  PutLittleEndianWord(header, kCaptureMagic);
  PutLittleEndianWord(header + 4, kCaptureVersion);
  PutLittleEndianWord(header + 8, static_cast<uint32_t>(recording_->GetWordCount()));
  stream.Write(header, sizeof header);
  const uint32_t* words = recording_->GetWords();
  const int32_t count = recording_->GetWordCount();
  if constexpr (std::endian::native == std::endian::little) {
    if (count > 0) stream.Write(words, uint64_t{static_cast<uint32_t>(count)} * sizeof(uint32_t));
  } else {
    for (int32_t i = 0; i < count; ++i) {
      uint8_t bytes[4];
      PutLittleEndianWord(bytes, words[i]);
      stream.Write(bytes, sizeof bytes);
    }
  }
  stream.Close();
}

void PadRecorder::Load(int32_t slot) {
  if (recording_ == nullptr) return;
  char16_t path[kPathCapacity];
  FormatCapturePath(slot, path, kPathCapacity);
  LoadCaptureFile(path, *recording_);
}

void PadRecorder::BuildDebugMenu(DbgMenuNode* parent) {
  if (debugNode_ != nullptr) return;
  debugNode_ = AddDbgMenuStaticLabelNode(parent, u"Pad recorder");
  if (debugNode_ == nullptr) return;
  constexpr const char16_t* kLines[] = {u"Start recording", u"Stop recording", u"Start playback",
                                        u"Stop playback",   u"Slot +1",        u"Slot -1"};
  for (int32_t line = 0; line < static_cast<int32_t>(std::size(kLines)); ++line)
    debugNode_->AdoptChild(
        DbgMenuCbLabel<PadRecorder, int32_t>::Create(kLines[line], this, &PadRecorder::OnPageDecide, line));
  debugNode_->AdoptChild(DbgMenuValLabel<int32_t>::Create(u"【%d】<Slot", &slot_));
  debugNode_->AdoptChild(DbgMenuValLabel<int32_t>::Create(u"【%d】<State", &state_));
}

void PadRecorder::OnPageDecide(int32_t line) {
  if (line >= kRecordActionStartRecording && line <= kRecordActionStopPlayback)
    DoAction(static_cast<tag_RECORD_ACTION>(line));
  else if (line == 4)
    StepSlotUp();
  else if (line == 5)
    StepSlotDown();
}

} // namespace NS_PYRN
