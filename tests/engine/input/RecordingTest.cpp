// Tests of input recording and playback: the exact word stream, playback of
// every complete frame and of none that is cut off, the player's key lists,
// the recorder and player in a device's own chain, a bit-exact replay of
// random frames, and no allocation once recording has started.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/input/detector/KSUserInputDetectors.h"
#include "engine/input/record/KSUserInputRecording.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "tests/engine/input/InputFakes.h"

namespace recording_test {

namespace {

using Words = std::vector<uint32_t>;

Words WordsOf(const KSUI::KSUserInputRecording& r) { return Words(r.GetWords(), r.GetWords() + r.GetWordCount()); }

class RecordingTest : public testing::Test {
protected:
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  KSUID::VirtualInputData input{heap};
  KSUI::KSUserInputRecording recording{heap};
  void SetUp() override {
    input.Clear();
    recording.ResetWords(64);
  }
};

TEST_F(RecordingTest, FramesHoldOnlyWhatChanged) {
  recording.AppendFrame(input);
  EXPECT_EQ(WordsOf(recording), (Words{0}));
  input.GetDigital().Set(33, true);
  recording.AppendFrame(input);
  input.GetAnalog()[3] = 0.5f;
  recording.AppendFrame(input);
  input.GetAnalog()[3] = -0.0f; // a sign of zero is a change too
  input.GetDigital().Set(33, false);
  input.GetDigital().Set(255, true);
  recording.AppendFrame(input);
  recording.AppendFrame(input);
  EXPECT_EQ(WordsOf(recording),
            (Words{0, 0x201, 0x2, 0, 0x302, 0x3F000000, 0, 0x302, 0x80000000, 0x8201, 0, 0x80000000, 0, 0}));
}

TEST_F(RecordingTest, EveryCompleteFrameIsPlayedAndACutOffOneIsNot) {
  for (int i = 1; i <= 3; ++i) {
    input.GetAnalog()[0] = static_cast<float>(i);
    recording.AppendFrame(input);
  }
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(recording.PlayFrame());
    EXPECT_EQ(recording.GetAnalog(0), static_cast<float>(i));
  }
  EXPECT_FALSE(recording.PlayFrame());
  // The last frame without its end word, then with its value cut off.
  const Words full = WordsOf(recording);
  for (size_t cut : {full.size() - 1, full.size() - 2}) {
    recording.Assign(full.data(), static_cast<int32_t>(cut));
    EXPECT_TRUE(recording.PlayFrame());
    EXPECT_TRUE(recording.PlayFrame());
    EXPECT_FALSE(recording.PlayFrame());
    EXPECT_EQ(recording.GetAnalog(0), 2.0f);
    EXPECT_FALSE(recording.PlayFrame());
  }
}

TEST_F(RecordingTest, UnknownWordsAreSkippedAndOutOfRangeKeysIgnored) {
  const Words words{0x77, (200u << 8) | 2, 0x40400000, (5u << 8) | 2, 0x40400000, (0x81u << 8) | 1, 0xF, 0x1, 0};
  recording.Assign(words.data(), static_cast<int32_t>(words.size()));
  ASSERT_TRUE(recording.PlayFrame());
  EXPECT_EQ(recording.GetAnalog(5), 3.0f);
  EXPECT_TRUE(recording.GetDigital(3));
  EXPECT_TRUE(recording.GetDigital(224));
  EXPECT_FALSE(recording.GetDigital(225));
  EXPECT_FALSE(recording.PlayFrame());
}

// The word format decoded the plain way, one word at a time: what playback
// must match whatever shortcuts it takes.
struct ReferenceState {
  uint32_t analog[128] = {};
  uint32_t digital[8] = {};
};

// Plays the frames of `words` into `state` and returns how many were complete.
size_t PlayReference(const Words& words, std::vector<ReferenceState>* states) {
  ReferenceState state;
  size_t p = 0;
  for (;;) {
    size_t end = p;
    while (end < words.size() && (words[end] & 0xFF) != 0) {
      const uint32_t kind = words[end] & 0xFF;
      end += kind == 2 ? 2 : kind == 1 ? 1 + __builtin_popcount((words[end] >> 8) & 0xFF) : 1;
    }
    if (end >= words.size()) return states->size();
    for (size_t q = p; q < end;) {
      const uint32_t w = words[q], kind = w & 0xFF;
      if (kind == 2) {
        if ((w >> 8) < 128) state.analog[w >> 8] = words[q + 1];
        q += 2;
      } else if (kind == 1) {
        ++q;
        for (uint32_t j = 0; j < 8; ++j)
          if ((w >> 8) & (1u << j)) state.digital[j] = words[q++];
      } else {
        ++q;
      }
    }
    states->push_back(state);
    p = end + 1;
  }
}

// Random word streams rich in what the decoder treats specially: runs of
// consecutive analog keys (crossing key 127, broken in the middle, ending
// near the last word), full and partial digital entries, unknown words.
TEST_F(RecordingTest, PlaybackMatchesAWordByWordDecodingOfAnyStream) {
  std::mt19937 rng(4401);
  for (int trial = 0; trial < 300; ++trial) {
    Words words;
    const int frames = 1 + static_cast<int>(rng() % 6);
    for (int f = 0; f < frames; ++f) {
      for (int e = static_cast<int>(rng() % 5); e > 0; --e) {
        switch (rng() % 4) {
        case 0: { // a run of consecutive keys
          const uint32_t first = rng() % 140, length = 1 + rng() % 20, broken = rng() % 24;
          for (uint32_t k = 0; k < length; ++k) {
            const uint32_t key = k == broken ? (rng() % 300) : first + k;
            words.push_back((key << 8) | 2);
            words.push_back(rng());
          }
          break;
        }
        case 1: {
          const uint32_t mask = rng() % 2 ? 0xFF : rng() & 0xFF;
          words.push_back((mask << 8) | 1);
          for (int j = __builtin_popcount(mask); j > 0; --j)
            words.push_back(rng());
          break;
        }
        case 2:
          words.push_back(rng() | 3); // an unknown kind
          break;
        default:
          words.push_back(((rng() % 128) << 8) | 2);
          words.push_back(rng());
        }
      }
      words.push_back(0);
    }
    if (rng() % 2) words.resize(words.size() - std::min<size_t>(words.size(), 1 + rng() % 4)); // cut off the end
    std::vector<ReferenceState> expected;
    PlayReference(words, &expected);
    recording.Assign(words.data(), static_cast<int32_t>(words.size()));
    for (size_t f = 0; f < expected.size(); ++f) {
      ASSERT_TRUE(recording.PlayFrame()) << trial << " " << f;
      const KSUID::VirtualInputData& state = recording.GetState();
      ASSERT_EQ(std::memcmp(state.GetAnalog().data(), expected[f].analog, sizeof expected[f].analog), 0)
          << trial << " " << f;
      ASSERT_EQ(std::memcmp(state.GetDigital().GetWords(), expected[f].digital, sizeof expected[f].digital), 0)
          << trial << " " << f;
    }
    ASSERT_FALSE(recording.PlayFrame()) << trial;
  }
}

// Words copied in under a read position that is not a frame start of them
// are decoded from there as they read, a frame cut off by their end unapplied.
TEST_F(RecordingTest, CopiedWordsUnderAnOldReadPositionArePlayedSafely) {
  for (int i = 0; i < 6; ++i) {
    input.GetAnalog()[i] = 1.0f;
    recording.AppendFrame(input);
  }
  KSUI::KSUserInputRecording other(heap);
  const Words words{(1u << 8) | 2, 0x3F800000, (2u << 8) | 2, (5u << 8) | 2, 0};
  other.Assign(words.data(), static_cast<int32_t>(words.size()));
  recording.RewindPlayback();
  ASSERT_TRUE(recording.PlayFrame()); // read position 3
  recording.CopyWords(other);
  // From word 3 the value of key 2 reads as an entry of key 5 whose frame
  // has no end word: nothing is applied.
  EXPECT_FALSE(recording.PlayFrame());
  EXPECT_EQ(recording.GetAnalog(5), 0.0f);
  EXPECT_EQ(recording.GetAnalog(0), 1.0f);
  recording.RewindPlayback();
  ASSERT_TRUE(recording.PlayFrame());
  EXPECT_EQ(recording.GetAnalog(1), 1.0f);
  EXPECT_EQ(recording.GetAnalog(0), 0.0f);
  EXPECT_FALSE(recording.PlayFrame());
}

// The bits the player applies are the listed keys in range, whatever order
// keys were excluded and listed again in (keys out of range are listed and
// never applied).
TEST_F(RecordingTest, PlayerKeyBitsFollowTheKeyLists) {
  KSUI::KSUserInputPlayerSetting setting(heap);
  std::mt19937 rng(4403);
  for (int step = 0; step < 3000; ++step) {
    const int32_t key = static_cast<int32_t>(rng() % 300) - 20;
    if (rng() % 2)
      setting.SetAnalogKeyExcluded(key, rng() % 3 != 0);
    else
      setting.SetDigitalKeyExcluded(key, rng() % 3 != 0);
    for (const bool analog : {true, false}) {
      const int32_t count = analog ? 128 : 256;
      const uint32_t* mask = analog ? setting.GetAnalogMask() : setting.GetDigitalMask();
      std::vector<bool> listed(static_cast<size_t>(count));
      for (int32_t k : analog ? setting.GetAnalogKeys() : setting.GetDigitalKeys())
        if (k >= 0 && k < count) listed[static_cast<size_t>(k)] = true;
      for (int32_t k = 0; k < count; ++k)
        ASSERT_EQ(((mask[k >> 5] >> (k & 31)) & 1u) != 0, listed[static_cast<size_t>(k)]) << step << " " << k;
    }
  }
}

// Frames whose keys change in whole groups, in none or in part, with NaN
// (which always counts as a change), signed zeros and denormals, against the
// format written out one key at a time.
TEST_F(RecordingTest, RecordedWordsMatchAKeyByKeyEncoding) {
  std::mt19937 rng(4404);
  const uint32_t specials[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x7FC00000u, 0xFFC00001u, 0x3F800000u};
  uint32_t previous[128] = {};
  uint32_t previousDigital[8] = {};
  Words expected;
  for (int f = 0; f < 200; ++f) {
    float* a = input.GetAnalog().data();
    for (int group = 0; group < 32; ++group) {
      const uint32_t mode = rng() % 3; // 0 unchanged, 1 all four, 2 some
      for (int k = group * 4; k < group * 4 + 4; ++k) {
        if (mode == 0 || (mode == 2 && rng() % 2)) continue;
        uint32_t bits = rng() % 2 ? specials[rng() % 6] : static_cast<uint32_t>(rng());
        if (mode == 1 && bits == previous[k] && (bits & 0x7FFFFFFFu) <= 0x7F800000u) bits ^= 1u; // a real change
        std::memcpy(a + k, &bits, sizeof bits);
      }
    }
    uint32_t* d = input.GetDigital().GetWords();
    for (int j = 0; j < 8; ++j)
      if (rng() % 4 == 0) d[j] = rng();
    const size_t start = static_cast<size_t>(recording.GetWordCount());
    recording.AppendFrame(input);
    // The words a frame should hold given the state before it.
    expected.clear();
    for (uint32_t k = 0; k < 128; ++k) {
      uint32_t bits;
      std::memcpy(&bits, a + k, sizeof bits);
      if (bits != previous[k] || (bits & 0x7FFFFFFFu) > 0x7F800000u) {
        expected.push_back((k << 8) | 2);
        expected.push_back(bits);
      }
      previous[k] = bits;
    }
    uint32_t mask = 0;
    for (uint32_t j = 0; j < 8; ++j)
      if (d[j] != previousDigital[j]) mask |= 1u << j;
    if (mask != 0) {
      expected.push_back((mask << 8) | 1);
      for (uint32_t j = 0; j < 8; ++j)
        if (mask & (1u << j)) expected.push_back(d[j]);
    }
    std::memcpy(previousDigital, d, sizeof previousDigital);
    expected.push_back(0);
    const Words all = WordsOf(recording);
    ASSERT_EQ(Words(all.begin() + static_cast<std::ptrdiff_t>(start), all.end()), expected) << f;
  }
}

// Frames of random values of every kind, recorded from one device and
// played into another: every frame must match bit for bit.
TEST_F(RecordingTest, RandomFramesReplayBitExactly) {
  std::mt19937 rng(44);
  const float specials[] = {0.0f,
                            -0.0f,
                            std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            1.0f};
  std::vector<std::vector<uint32_t>> analogFrames, digitalFrames;
  for (int f = 0; f < 300; ++f) {
    float* a = input.GetAnalog().data();
    for (int k = 0; k < 128; ++k) {
      const uint32_t r = rng();
      if (r % 4 != 0) continue; // most keys keep their value
      float v;
      if (r % 3 == 0) {
        uint32_t bits = rng(); // any bits, NaN payloads included
        std::memcpy(&v, &bits, sizeof v);
      } else {
        v = specials[rng() % 7];
      }
      a[k] = v;
    }
    uint32_t* d = input.GetDigital().GetWords();
    for (int j = 0; j < 8; ++j)
      if (rng() % 3 == 0) d[j] = rng();
    recording.AppendFrame(input);
    std::vector<uint32_t> bits(128);
    std::memcpy(bits.data(), a, 128 * 4);
    analogFrames.push_back(bits);
    digitalFrames.emplace_back(d, d + 8);
  }
  input.Clear();
  recording.AppendFrame(input);

  KSKR::KSAllocator* h = heap;
  FakeDevice<KSKR::KSSingleThreadingPolicy> device(h);
  auto* player = new (KSAllocateFrom(sizeof(KSUI::KSUserInputPlayer), 8, h)) KSUI::KSUserInputPlayer(h);
  device.AppendExtension(player);
  player->Play(recording);
  for (size_t f = 0; f < analogFrames.size(); ++f) {
    ASSERT_TRUE(device.Update(1.0f / 60.0f));
    ASSERT_TRUE(player->IsPlaying());
    const KSUID::VirtualInputData& w = device.GetWorkingData();
    ASSERT_EQ(std::memcmp(w.GetAnalog().data(), analogFrames[f].data(), 128 * 4), 0) << f;
    ASSERT_EQ(std::memcmp(w.GetDigital().GetWords(), digitalFrames[f].data(), 32), 0) << f;
  }
}

template <class Policy> class RecorderDeviceTest : public testing::Test {};
TYPED_TEST_SUITE(RecorderDeviceTest, Policies);

TYPED_TEST(RecorderDeviceTest, TheChainRecordsAndPlaysWithTheKeyListsOfTheTraits) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  FakeDevice<TypeParam> device(heap);
  KSUI::KSUserInputMapper<TypeParam> mapper(heap);
  KSUI::KSUserInputTraits<TypeParam> traits(heap);
  mapper.AddD2D(5, 5, {});
  mapper.AddD2D(6, 6, {});
  mapper.AddA2A(2, 2);
  auto* recorder = new (KSAllocateFrom(sizeof(KSUI::KSUserInputRecorder), 8, heap)) KSUI::KSUserInputRecorder(heap);
  auto* player = new (KSAllocateFrom(sizeof(KSUI::KSUserInputPlayer), 8, heap)) KSUI::KSUserInputPlayer(heap);
  device.AppendExtension(recorder);
  device.AppendExtension(player);
  device.SetMapper(&mapper);
  device.SetTraits(&traits);

  // With its own mapper and traits the device runs the recorder twice.
  recorder->Start(100000);
  device.rawDigital[5] = true;
  device.raw[2] = 0.5f;
  ASSERT_TRUE(device.Update(1.0f / 60.0f));
  recorder->Stop();
  EXPECT_EQ(WordsOf(recorder->GetRecording()), (Words{0x202, 0x3F000000, 0x101, 0x20, 0, 0}));
  // Without them, once.
  device.SetMapper(nullptr);
  device.SetTraits(nullptr);
  recorder->Start(16);
  ASSERT_TRUE(device.Update(1.0f / 60.0f));
  EXPECT_EQ(recorder->GetRecording().GetWordCount(), 1);
  recorder->Stop();
  device.SetMapper(&mapper);
  device.SetTraits(&traits);

  // Key 6 excluded from playback stays live.
  traits.template GetExtensionSetting<KSUI::KSUserInputPlayerSetting>(false)->SetDigitalKeyExcluded(6, true);
  KSUI::KSUserInputRecording take(heap);
  KSUID::VirtualInputData frame(heap);
  frame.Clear();
  frame.GetDigital().Set(6, true);
  frame.GetDigital().Set(7, true);
  take.AppendFrame(frame);
  take.AppendFrame(frame);
  player->Start(take, 0.0f, 0.0f);
  device.rawDigital[5] = false;
  ASSERT_TRUE(device.Update(1.0f / 60.0f)); // the player runs twice: both frames
  EXPECT_TRUE(device.IsVirtualDigitalDown(7));
  EXPECT_FALSE(device.IsVirtualDigitalDown(6)); // live: not held
  EXPECT_FALSE(device.IsVirtualDigitalDown(5)); // recorded off
  EXPECT_TRUE(player->IsPlaying());
  ASSERT_TRUE(device.Update(1.0f / 60.0f)); // nothing left: live input
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_FALSE(device.IsVirtualDigitalDown(7));
  EXPECT_EQ(device.GetVirtualAnalog(2), 0.5f);
  device.SetMapper(nullptr);
  device.SetTraits(nullptr);
}

TYPED_TEST(RecorderDeviceTest, AnEmptyRecordingStopsThePlayerWithoutTouchingTheDevice) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  FakeDevice<TypeParam> device(heap);
  auto* player = new (KSAllocateFrom(sizeof(KSUI::KSUserInputPlayer), 8, heap)) KSUI::KSUserInputPlayer(heap);
  device.AppendExtension(player);
  KSUI::KSUserInputRecording empty(heap);
  player->Play(empty);
  device.digitalKey = 9;
  ASSERT_TRUE(device.Update(1.0f / 60.0f));
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_TRUE(device.IsVirtualDigitalDown(9));
}

TYPED_TEST(RecorderDeviceTest, SlotsExtensionsRecorderAndPlayerDoNotAllocateAfterTheFirstFrame) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  FakeDevice<TypeParam> device(heap);
  KSUI::KSUserInputMapper<TypeParam> mapper(heap);
  KSUI::KSUserInputTraits<TypeParam> traits(heap);
  mapper.AddA2D(1, 0, 0.5f, 1.0f, {0, 0, 1});
  mapper.AddD2A(2, 3, 1.0f, {0, 0, 1});
  mapper.AddD2D(4, 3, {0, 0, 1});
  mapper.AddAA2D(5, 0, 1, 0.5f, 1.0f, -1.0f, 1.0f, {});
  traits.template GetExtensionSetting<KSUI::KSUserInputSuppressorSetting>(false)->AddExclusion(1, 4, false);
  traits.template GetExtensionSetting<KSUI::KSUserInputPressDetectorSetting>(false)->SetPress(1, true);
  traits.template GetExtensionSetting<KSUI::KSUserInputHoldDetectorSetting>(false)->SetHoldTime(4, 0.1f);
  traits.template GetExtensionSetting<KSUI::KSUserInputRepeatDetectorSetting>(false)->SetRepeat(2, 0.1f, 0.2f);
  traits.template GetExtensionSetting<KSUI::KSUserInputFillipDetectorSetting>(false)->SetFlick(5, -0.1f, 0.1f, -1, 1,
                                                                                               0.3f);
  traits.template GetExtensionSetting<KSUI::KSUserInputRecorderSetting>(false);
  traits.template GetExtensionSetting<KSUI::KSUserInputPlayerSetting>(false);
  KSUI::KSUserInputMapperSet<TypeParam> set(heap);
  set.Add(&mapper, &traits, false);
  device.PushMapperSet(0, &set, false);
  device.PushMapperSet(1, &set, false);
  auto* recorder = new (KSAllocateFrom(sizeof(KSUI::KSUserInputRecorder), 8, heap)) KSUI::KSUserInputRecorder(heap);
  device.AppendExtension(recorder);
  recorder->Start(100000);
  device.SetMapper(&mapper);
  device.SetTraits(&traits);
  auto frame = [&](int u) {
    device.raw[0] = (u % 3) * 0.4f;
    device.rawDigital[3] = u % 2 == 0;
    ASSERT_TRUE(device.Update(1.0f / 60.0f));
  };
  frame(0);
  const size_t blocks = heap->GetAllocatedBlockCount();
  for (int u = 1; u < 200; ++u)
    frame(u);
  EXPECT_EQ(heap->GetAllocatedBlockCount(), blocks);
  device.SetMapper(nullptr);
  device.SetTraits(nullptr);
}

} // namespace

} // namespace recording_test
