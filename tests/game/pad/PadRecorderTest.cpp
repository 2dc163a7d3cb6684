// Tests of the pad recorder: capture files read from bytes cut and forged
// every way, saved and loaded through the "capture:" alias, the action
// states, slot steps, start-up recording, and a stretch of play recorded
// through the real pad and played back frame for frame.
#include "game/pad/PadRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/io/fs/KSFileSystem.h"
#include "game/pad/PadMan.h"
#include "tests/game/pad/PadManTestSupport.h"

namespace NS_PYRN {
namespace pad_recorder_test {

namespace {

namespace pad = platform::pad;
using test::kPadFrame;

std::string Bytes(std::initializer_list<uint32_t> words) {
  std::string out;
  for (const uint32_t w : words)
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<char>(w >> (8 * i)));
  return out;
}

std::vector<uint32_t> Load(const std::string& bytes) {
  KSUI::KSUserInputRecording recording(KSGetRuntimeHeapAllocator());
  recording.Assign(std::vector<uint32_t>{7, 7}.data(), 2); // something to replace
  LoadCaptureBytes(bytes.data(), bytes.size(), recording);
  return {recording.GetWords(), recording.GetWords() + recording.GetWordCount()};
}

TEST(CaptureFile, AVersionOneCaptureLoadsItsWordsAndAnythingElseLoadsEmpty) {
  const std::string good = Bytes({kCaptureMagic, 1, 2, 0x101, 0});
  EXPECT_EQ(Load(good), (std::vector<uint32_t>{0x101, 0}));
  EXPECT_EQ(Load(good + "trailing"), (std::vector<uint32_t>{0x101, 0})) << "bytes behind the words are ignored";
  EXPECT_EQ(Load(Bytes({kCaptureMagic, 1, 3, 5, 6})), (std::vector<uint32_t>{5, 6, 0})) << "a short file fills with 0";
  EXPECT_EQ(Load(Bytes({kCaptureMagic, 1, 0})), (std::vector<uint32_t>{}));
  struct Case {
    const char* what;
    std::string bytes;
  } foreign[] = {
      {"version 2", Bytes({kCaptureMagic, 2, 1, 9})},
      {"version 0", Bytes({kCaptureMagic, 0, 1, 9})},
      {"foreign magic", Bytes({0x43455245, 1, 1, 9})},
      {"count 0xFFFFFFFF", Bytes({kCaptureMagic, 1, 0xFFFFFFFF, 9})},
      {"count past the cap", Bytes({kCaptureMagic, 1, kCaptureMaxWords + 1, 9})},
      {"empty", std::string()},
  };
  for (const Case& c : foreign)
    EXPECT_TRUE(Load(c.bytes).empty()) << c.what;
  for (size_t cut = 0; cut < kCaptureHeaderSize; ++cut)
    EXPECT_TRUE(Load(good.substr(0, cut)).empty()) << "header cut at " << cut;
}

TEST(CaptureFile, ThePathNamesTheSlot) {
  char16_t path[64];
  FormatCapturePath(7, path, 64);
  EXPECT_EQ(std::u16string(path), u"capture:/pad/inputRecording_7.dat");
  FormatCapturePath(7, path, 10);
  EXPECT_EQ(std::u16string(path), u"capture:/") << "cut to the capacity, terminated";
}

class PadRecorderTest : public test::PadFixture {
protected:
  void SetUp() override {
    test::PadFixture::SetUp();
    captureRoot_ = folder_ + "/capture";
    std::filesystem::create_directories(captureRoot_);
    KSTX::KSWString target;
    for (char c : captureRoot_ + "/")
      target.push_back(static_cast<char16_t>(c));
    ASSERT_TRUE(KSIO::KSFileSystem::SetAliasRule(u"capture", target.c_str()));
    device_ = std::make_unique<PadDevice>(KSUID::kDeviceFirstPad);
  }
  void TearDown() override {
    KSIO::KSFileSystem::SetAliasRule(u"capture", u"../CAPTURE");
    device_.reset();
    test::PadFixture::TearDown();
  }
  std::string SlotFile(int32_t slot) const {
    return captureRoot_ + "/pad/inputRecording_" + std::to_string(slot) + ".dat";
  }
  void WriteSlot(int32_t slot, const std::string& bytes) { WriteText(SlotFile(slot), bytes); }

  std::string captureRoot_;
  std::unique_ptr<PadDevice> device_;
};

TEST_F(PadRecorderTest, ActionsRunOnlyInTheirStatesAndOnlyStopRecordingWrites) {
  PadRecorder recorder(device_.get(), -1, -1);
  ASSERT_NE(recorder.GetRecorder(), nullptr);
  ASSERT_NE(recorder.GetPlayer(), nullptr);
  EXPECT_EQ(recorder.GetState(), kPadRecorderIdle);
  recorder.DoAction(kRecordActionStopRecording);
  recorder.DoAction(kRecordActionStopPlayback);
  EXPECT_EQ(recorder.GetState(), kPadRecorderIdle);
  EXPECT_FALSE(std::filesystem::exists(SlotFile(0))) << "stop recording in state 0 writes nothing";
  recorder.DoAction(kRecordActionStartPlayback);
  EXPECT_EQ(recorder.GetState(), kPadRecorderPlaying);
  recorder.DoAction(kRecordActionStartRecording);
  recorder.DoAction(kRecordActionStopRecording);
  EXPECT_EQ(recorder.GetState(), kPadRecorderPlaying) << "never records while playing";
  EXPECT_FALSE(std::filesystem::exists(SlotFile(0)));
  device_->Update(kPadFrame);
  EXPECT_FALSE(recorder.GetPlayer()->IsPlaying()) << "an empty recording stops the player";
  EXPECT_EQ(recorder.GetState(), kPadRecorderPlaying) << "until stop playback";
  recorder.DoAction(kRecordActionStopPlayback);
  recorder.DoAction(kRecordActionStartRecording);
  EXPECT_EQ(recorder.GetState(), kPadRecorderRecording);
  EXPECT_TRUE(recorder.GetRecorder()->IsRecording());
  device_->Update(kPadFrame);
  recorder.DoAction(kRecordActionStopRecording);
  EXPECT_EQ(recorder.GetState(), kPadRecorderIdle);
  EXPECT_TRUE(std::filesystem::exists(SlotFile(0)));
}

TEST_F(PadRecorderTest, SlotStepsStopAtTheEndsAndReloadTheSlot) {
  WriteSlot(9, Bytes({kCaptureMagic, 1, 1, 0}));
  WriteSlot(0, Bytes({kCaptureMagic, 1, 2, 0, 0}));
  PadRecorder recorder(device_.get(), -1, -1);
  EXPECT_EQ(recorder.GetRecording()->GetWordCount(), 2) << "slot 0 loads at construction";
  recorder.StepSlotDown();
  EXPECT_EQ(recorder.GetSlot(), 0);
  EXPECT_EQ(recorder.GetRecording()->GetWordCount(), 2);
  for (int i = 0; i < 12; ++i)
    recorder.StepSlotUp();
  EXPECT_EQ(recorder.GetSlot(), 9);
  EXPECT_EQ(recorder.GetRecording()->GetWordCount(), 1);
  WriteSlot(9, Bytes({kCaptureMagic, 2, 1, 0}));
  recorder.StepSlotUp();
  EXPECT_EQ(recorder.GetSlot(), 9);
  EXPECT_EQ(recorder.GetRecording()->GetWordCount(), 0) << "reloaded: now a foreign file";
  recorder.StepSlotDown();
  EXPECT_EQ(recorder.GetSlot(), 8);
  EXPECT_EQ(recorder.GetRecording()->GetWordCount(), 0) << "a missing file loads empty";
}

TEST_F(PadRecorderTest, AFolderAtThePathLoadsEmptyAndCannotBeWritten) {
  std::filesystem::create_directories(SlotFile(3));
  PadRecorder recorder(device_.get(), -1, -1);
  recorder.Load(3);
  EXPECT_EQ(recorder.GetRecording()->GetWordCount(), 0);
  recorder.Save(3);
  EXPECT_TRUE(std::filesystem::is_directory(SlotFile(3)));
}

TEST_F(PadRecorderTest, RecordingOnStartupGoesToItsSlotAndIsSavedOnlyByStop) {
  PadRecorder recorder(device_.get(), 4, -1);
  EXPECT_EQ(recorder.GetSlot(), 4);
  EXPECT_EQ(recorder.GetState(), kPadRecorderRecording);
  for (int i = 0; i < 3; ++i)
    device_->Update(kPadFrame);
  EXPECT_EQ(recorder.GetRecording()->GetWordCount(), 3) << "three unchanged frames, one end word each";
  EXPECT_FALSE(std::filesystem::exists(SlotFile(4)));
  recorder.DoAction(kRecordActionStopRecording);
  ASSERT_TRUE(std::filesystem::exists(SlotFile(4)));
  EXPECT_EQ(ReadText(SlotFile(4)), Bytes({kCaptureMagic, 1, 3, 0, 0, 0}));
}

TEST_F(PadRecorderTest, PlaybackOnStartupPlaysItsSlot) {
  WriteSlot(6, Bytes({kCaptureMagic, 1, 3, (1u << 8) | 1, 1u << 5, 0}));
  PadRecorder recorder(device_.get(), -1, 6);
  EXPECT_EQ(recorder.GetState(), kPadRecorderPlaying);
  EXPECT_TRUE(recorder.GetPlayer()->IsPlaying());
  device_->Update(kPadFrame);
  EXPECT_TRUE(device_->IsKeyOn(5));
}

// The published state of a device: its digital words and analog values.
std::vector<uint32_t> Snapshot(const PadDevice& device) {
  const KSUID::VirtualInputData& data = device.GetVirtualDevice()->GetPublishedData();
  std::vector<uint32_t> out(data.GetDigital().GetWords(),
                            data.GetDigital().GetWords() + KSUID::kVirtualDigitalKeyCount / 32);
  for (int32_t k = 0; k < KSUID::kVirtualAnalogKeyCount; ++k) {
    uint32_t bits;
    std::memcpy(&bits, &data.GetAnalog().data()[k], 4);
    out.push_back(bits);
  }
  return out;
}

TEST_F(PadRecorderTest, AStretchRecordedThroughTheRealPadPlaysBackFrameForFrame) {
  device_.reset();
  pad::SetPadSlotConnected(0, true);
  PadMan::Create(&window_);
  PadDevice* pad0 = PadMan::GetPad(0);
  for (int i = 0; i < 70; ++i)
    PadMan::Update(kPadFrame);
  PadRecorder recorder(pad0, -1, -1);
  recorder.DoAction(kRecordActionStartRecording);
  constexpr int kFrames = 40;
  std::vector<std::vector<uint32_t>> live;
  for (int f = 0; f < kFrames; ++f) {
    pad::SetKeyDown('W', f >= 5 && f < 20);
    pad::SetKeyDown('D', f >= 12 && f < 30);
    pad::PadSlotState state;
    state.buttons = (f / 4) % 2 == 0 ? pad::kPadA : 0;
    state.thumbRX = static_cast<int16_t>(f * 700);
    pad::SetPadSlotState(0, state);
    if (f % 7 == 0) pad::MoveMouse(3, -2, 0);
    PadMan::Update(kPadFrame);
    live.push_back(Snapshot(*pad0));
  }
  recorder.DoAction(kRecordActionStopRecording);
  pad::SetKeyDown('W', false);
  pad::SetKeyDown('D', false);
  recorder.GetRecording()->ResetWords(0);
  recorder.Load(0);
  ASSERT_GT(recorder.GetRecording()->GetWordCount(), kFrames);
  recorder.DoAction(kRecordActionStartPlayback);
  pad::PadSlotState quiet;
  pad::SetPadSlotState(0, quiet);
  for (int f = 0; f < kFrames; ++f) {
    PadMan::Update(kPadFrame);
    ASSERT_EQ(Snapshot(*pad0), live[static_cast<size_t>(f)]) << "frame " << f;
  }
  PadMan::Update(kPadFrame);
  EXPECT_FALSE(recorder.GetPlayer()->IsPlaying());
  EXPECT_EQ(recorder.GetState(), kPadRecorderPlaying);
  recorder.DoAction(kRecordActionStopPlayback);
  pad::SetPadSlotConnected(0, false);
}

} // namespace

} // namespace pad_recorder_test
} // namespace NS_PYRN
