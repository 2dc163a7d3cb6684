// Tests of the AD, direct and DA converters: inclusive ranges that NaN never
// meets, the modifier gate through a keyboard child of a multi-device, the
// latch that keeps a decision while a rule stays active, and the merge of
// analog halves.
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/input/VirtualMultiDevice.h"
#include "engine/input/converter/KSUserInputConverters.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "tests/engine/input/InputFakes.h"

namespace converter_test {

namespace {

// A device with modifier keys (keyboard) or without (pad, mouse).
template <class Policy> class ModDevice : public FakeDevice<Policy> {
public:
  using FakeDevice<Policy>::FakeDevice;
  bool keyboard = false;
  bool AreModifiersDown(int32_t mask) override { return keyboard ? (this->modifiers & mask) == mask : mask == 0; }
  bool IsAnyModifierDown(int32_t mask) override { return keyboard && (this->modifiers & mask) != 0; }
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr uint32_t kShift = 1, kCtrl = 2;

template <class Policy> class ConverterTest : public testing::Test {
protected:
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  ModDevice<Policy> device{heap};
  KSUI::KSUserInputMapper<Policy> mapper{heap};
  KSUI::KSUserInputTraits<Policy> traits{heap};
  KSUI::KSUserInputADConverter ad{heap};
  KSUI::KSUserInputDirectConverter direct{heap};
  KSUI::KSUserInputDAConverter da{heap};

  // One update as the device runs it: virtual input cleared, then the chain.
  template <class D> void Frame(D& d) {
    d.ClearWorkingData();
    direct.Apply(&d, &mapper, &traits, 1.0f / 60.0f);
    ad.Apply(&d, &mapper, &traits, 1.0f / 60.0f);
    da.Apply(&d, &mapper, &traits, 1.0f / 60.0f);
  }
  void Frame() { Frame(device); }
};
TYPED_TEST_SUITE(ConverterTest, Policies);

TYPED_TEST(ConverterTest, RangesAreInclusiveAndNaNOrInfinityIsNeverInRange) {
  this->mapper.AddA2D(7, 2, 0.25f, 0.75f, {});
  const KSUID::A2DMappingContext* c = this->mapper.FindA2D(7, 2, 0, 0);
  ASSERT_NE(c, nullptr);
  const float lower = c->GetLowerBound(), upper = c->GetUpperBound();
  const struct {
    float value;
    bool on;
  } cases[] = {{lower, true},
               {upper, true},
               {std::nextafter(lower, -kInf), false},
               {std::nextafter(upper, kInf), false},
               {kNaN, false},
               {-kNaN, false},
               {kInf, false},
               {-kInf, false}};
  for (const auto& k : cases) {
    this->device.raw[2] = k.value;
    this->Frame();
    EXPECT_EQ(this->device.IsWorkingDigitalOn(7), k.on) << k.value;
  }
}

TYPED_TEST(ConverterTest, TwoSourceRuleNeedsBothSourcesInRange) {
  this->mapper.AddAA2D(9, 0, 1, 0.5f, 1.0f, -0.1f, 0.1f, {});
  const struct {
    float a, b;
    bool on;
  } cases[] = {{0.7f, 0.0f, true}, {0.7f, 0.5f, false}, {0.2f, 0.0f, false}, {0.7f, kNaN, false}};
  for (const auto& k : cases) {
    this->device.raw[0] = k.a;
    this->device.raw[1] = k.b;
    this->Frame();
    EXPECT_EQ(this->device.IsWorkingDigitalOn(9), k.on) << k.a << " " << k.b;
  }
}

TYPED_TEST(ConverterTest, ModifierMasksWorkThroughAKeyboardChildAndAreIgnoredOnAPad) {
  ModDevice<TypeParam> pad(this->heap), keyboard(this->heap);
  keyboard.keyboard = true;
  KSUID::VirtualMultiDevice<TypeParam> multi(this->heap);
  multi.AddDevice(&keyboard);
  KSUI::MappingCondition needsShift{kShift, 0, 0}, notCtrl{0, kCtrl, 0};
  this->mapper.AddA2D(1, 3, 0.5f, 1.0f, needsShift);
  this->mapper.AddA2D(2, 3, 0.5f, 1.0f, notCtrl);
  pad.raw[3] = keyboard.raw[3] = 0.8f;
  pad.modifiers = keyboard.modifiers = kShift | kCtrl;
  this->Frame(pad);
  EXPECT_FALSE(pad.IsWorkingDigitalOn(1)); // nothing counts as held on a pad
  EXPECT_TRUE(pad.IsWorkingDigitalOn(2));  // so an excluded mask never blocks
  this->Frame(multi);
  EXPECT_TRUE(multi.IsWorkingDigitalOn(1));
  EXPECT_FALSE(multi.IsWorkingDigitalOn(2));
  keyboard.modifiers = 0;
  this->Frame(multi);
  EXPECT_FALSE(multi.IsWorkingDigitalOn(1));
  EXPECT_TRUE(multi.IsWorkingDigitalOn(2));
}

TYPED_TEST(ConverterTest, LatchKeepsTheDecisionTakenWhenTheRuleBecameActive) {
  auto& d = this->device;
  d.keyboard = true;
  this->mapper.AddA2D(5, 0, 0.5f, 1.0f, {kShift, kCtrl, 1});
  auto frame = [&](float value, uint32_t modifiers) {
    d.raw[0] = value;
    d.modifiers = static_cast<int32_t>(modifiers);
    this->Frame();
    return d.IsWorkingDigitalOn(5);
  };
  // Activated with the excluded key held: off until the rule lapses once.
  EXPECT_FALSE(frame(0.8f, kShift | kCtrl));
  EXPECT_FALSE(frame(0.8f, kShift));
  EXPECT_FALSE(frame(0.0f, kShift));
  EXPECT_TRUE(frame(0.8f, kShift));
  // Activated cleanly: the excluded key no longer matters...
  EXPECT_TRUE(frame(0.8f, kShift | kCtrl));
  // ...but releasing a required one ends it, for as long as it stays active.
  EXPECT_FALSE(frame(0.8f, 0));
  EXPECT_FALSE(frame(0.8f, kShift));
  EXPECT_FALSE(frame(0.0f, kShift));
  EXPECT_TRUE(frame(0.8f, kShift));
}

TYPED_TEST(ConverterTest, LatchedRulesWithEqualKeysAndMasksShareTheFirstRecord) {
  auto& d = this->device;
  d.keyboard = true;
  KSUID::LatchLists<KSUI::KSUserInputDirectConverter::LatchRecord> latch(this->heap);
  const KSUI::KSUserInputDirectConverter::LatchRecord record{4, 1, kShift, kCtrl, false};
  latch.Swap();
  d.modifiers = kShift | kCtrl;
  EXPECT_FALSE(latch.Decide(&d, record, 1));
  d.modifiers = kShift; // between the two rules
  EXPECT_TRUE(latch.Decide(&d, record, 1));
  latch.Swap();
  // Both find the first record, which was off.
  EXPECT_FALSE(latch.Decide(&d, record, 1));
  EXPECT_FALSE(latch.Decide(&d, record, 1));
}

// Random updates of latched decisions over a small pool of records, so that
// equal records meet in one update and the order changes between updates,
// against the plain rule: each decision reads the first equal record of the
// previous update.
TYPED_TEST(ConverterTest, LatchDecisionsMatchASearchOfThePreviousListFromItsStart) {
  using Record = KSUI::KSUserInputDirectConverter::LatchRecord;
  auto& d = this->device;
  d.keyboard = true;
  KSUID::LatchLists<Record> latch(this->heap);
  std::vector<Record> previous, current;
  std::mt19937 rng(4402);
  for (int update = 0; update < 2000; ++update) {
    latch.Swap();
    previous.swap(current);
    current.clear();
    for (int n = static_cast<int>(rng() % 12); n > 0; --n) {
      const Record record{static_cast<int32_t>(rng() % 5), static_cast<int32_t>(rng() % 2), kShift,
                          rng() % 2 ? kCtrl : 0u, false};
      d.modifiers = static_cast<int32_t>(rng() % 4);
      Record expected = record;
      const Record* before = nullptr;
      for (const Record& r : previous)
        if (r.SameAs(record)) {
          before = &r;
          break;
        }
      const bool shift = (d.modifiers & kShift) != 0, ctrl = (d.modifiers & record.excluded) != 0;
      expected.on = before ? before->on && shift : shift && !ctrl;
      current.push_back(expected);
      ASSERT_EQ(latch.Decide(&d, record, 1), expected.on) << update;
    }
    ASSERT_EQ(latch.Current().size(), current.size());
    for (size_t i = 0; i < current.size(); ++i)
      ASSERT_TRUE(latch.Current()[i].SameAs(current[i]) && latch.Current()[i].on == current[i].on) << update;
  }
}

TYPED_TEST(ConverterTest, RecordListsAreSwappedNotCopiedAndANullMapperLeavesThemAlone) {
  this->mapper.AddA2D(5, 0, 0.5f, 1.0f, {0, 0, 1});
  this->device.raw[0] = 0.8f;
  this->Frame();
  this->Frame();
  const auto* previous = &this->ad.GetLatch().Previous();
  const auto* current = &this->ad.GetLatch().Current();
  const auto* storage = current->data();
  this->Frame();
  EXPECT_EQ(&this->ad.GetLatch().Previous(), current);
  EXPECT_EQ(&this->ad.GetLatch().Current(), previous);
  this->Frame();
  EXPECT_EQ(this->ad.GetLatch().Current().data(), storage); // storage kept
  ASSERT_EQ(this->ad.GetLatch().Current().size(), 1u);
  this->ad.Apply(&this->device, static_cast<KSUI::KSUserInputMapper<TypeParam>*>(nullptr), &this->traits, 0.0f);
  EXPECT_EQ(&this->ad.GetLatch().Current(), current);
  EXPECT_EQ(this->ad.GetLatch().Current().size(), 1u);
}

TYPED_TEST(ConverterTest, AnalogCopyTakesOnlyAvailableNonZeroAxes) {
  auto& d = this->device;
  this->mapper.AddA2A(10, 0);
  this->mapper.AddA2A(10, 1);
  const struct {
    float a, b, want;
    bool available;
  } cases[] = {{0.5f, -0.25f, 0.25f, true},
               {0.5f, 0.75f, 0.75f, true},
               {kNaN, -0.25f, -0.25f, true},
               {-0.0f, 0.0f, 0.0f, true},
               {0.5f, 0.75f, 0.0f, false}};
  for (const auto& k : cases) {
    d.raw[0] = k.a;
    d.raw[1] = k.b;
    d.available = k.available;
    this->Frame();
    EXPECT_EQ(d.GetWorkingAnalog(10), k.want) << k.a << " " << k.b;
    EXPECT_FALSE(std::signbit(d.GetWorkingAnalog(10)) && k.want == 0.0f);
  }
}

TYPED_TEST(ConverterTest, HeldKeysMergeTheirValuesIntoOneAnalogKey) {
  auto& d = this->device;
  this->mapper.AddD2A(3, 10, 1.0f, {});
  this->mapper.AddD2A(3, 11, -1.0f, {});
  this->mapper.AddD2A(4, 12, 0.5f, {});
  this->mapper.AddD2A(4, 13, -0.25f, {});
  this->mapper.AddD2A(5, 14, 0.0f, {});
  for (int k = 10; k <= 14; ++k)
    d.rawDigital[k] = true;
  d.raw[0] = 0.0f;
  this->Frame();
  EXPECT_EQ(d.GetWorkingAnalog(3), 0.0f);
  EXPECT_EQ(d.GetWorkingAnalog(4), 0.25f);
  EXPECT_EQ(d.GetWorkingAnalog(5), 0.0f);
  d.rawDigital[11] = false;
  this->Frame();
  EXPECT_EQ(d.GetWorkingAnalog(3), 1.0f);
}

TYPED_TEST(ConverterTest, DigitalCopyHonoursTheGateAndAKeyAlreadyOnStaysOn) {
  auto& d = this->device;
  this->mapper.AddD2D(20, 30, {});
  this->mapper.AddD2D(21, 31, {kShift, 0, 0});
  // The same key from a range rule that is not met.
  this->mapper.AddA2D(20, 0, 0.5f, 1.0f, {});
  d.rawDigital[30] = d.rawDigital[31] = true;
  this->Frame();
  EXPECT_TRUE(d.IsWorkingDigitalOn(20));
  EXPECT_FALSE(d.IsWorkingDigitalOn(21)); // a required mask never holds on a pad
  d.rawDigital[30] = false;
  this->Frame();
  EXPECT_FALSE(d.IsWorkingDigitalOn(20));
}

// A device whose extensions read the whole raw state it was handed, as a
// multi-device's do during its update.
template <class Policy> class SnapshotDevice : public ModDevice<Policy> {
public:
  using ModDevice<Policy>::ModDevice;
  using ModDevice<Policy>::UseRawSnapshot;
};

// With the whole digital state at hand the direct converter visits only the
// rules of keys that are down. Random rules (several per key, some latched,
// some behind modifier masks) over random frames, sparse ones and dense ones
// past what the index takes, turn on the same keys as the per-key reads.
TYPED_TEST(ConverterTest, DigitalRulesReadFromAWholeStateTurnOnWhatPerKeyReadsDo) {
  using Device = SnapshotDevice<TypeParam>;
  auto& plain = this->device;
  Device whole(this->heap);
  KSUI::KSUserInputDirectConverter wholeDirect(this->heap);
  plain.keyboard = whole.keyboard = true;
  std::mt19937 rng(5002);
  for (int i = 0; i < 200; ++i) {
    const int32_t destination = static_cast<int32_t>(rng() % 256), source = static_cast<int32_t>(rng() % 96);
    const uint32_t required = rng() % 4 == 0 ? kShift : 0u, excluded = rng() % 4 == 0 ? kCtrl : 0u;
    this->mapper.AddD2D(destination, source, {required, excluded, rng() % 3 == 0 ? 1u : 0u});
  }
  typename Device::RawState state;
  for (int frame = 0; frame < 300; ++frame) {
    const uint32_t oneIn = frame % 3 == 0 ? 2 : 40;
    for (int32_t key = 0; key < 256; ++key)
      plain.rawDigital[key] = whole.rawDigital[key] = rng() % oneIn == 0;
    plain.modifiers = whole.modifiers = static_cast<int32_t>(rng() % 4);
    whole.ReadRawState(&state);
    whole.UseRawSnapshot(&state);
    plain.ClearWorkingData();
    whole.ClearWorkingData();
    this->direct.Apply(&plain, &this->mapper, &this->traits, 1.0f / 60.0f);
    wholeDirect.Apply(&whole, &this->mapper, &this->traits, 1.0f / 60.0f);
    whole.UseRawSnapshot(nullptr);
    for (int32_t key = 0; key < 256; ++key)
      ASSERT_EQ(whole.IsWorkingDigitalOn(key), plain.IsWorkingDigitalOn(key)) << "frame " << frame << " key " << key;
  }
}

TYPED_TEST(ConverterTest, WithoutAMapperOnlyTheDirectConverterAddsItsSetting) {
  auto& t = this->traits;
  const int before = t.GetSettingCount();
  KSUI::KSUserInputMapper<TypeParam>* none = nullptr;
  this->da.Apply(&this->device, none, &t, 0.0f);
  this->ad.Apply(&this->device, none, &t, 0.0f);
  EXPECT_EQ(t.GetSettingCount(), before);
  this->direct.Apply(&this->device, none, &t, 0.0f);
  EXPECT_NE(t.template GetExtensionSetting<KSUI::KSUserInputDirectConverterSetting>(false), nullptr);
  EXPECT_EQ(t.GetSettingCount(), before + (before == 0 ? 1 : 0));
}

} // namespace

} // namespace converter_test
