// Tests of the mapper slot: instances built from the traits' settings
// through their extension classes, the top-only run, resets that spare
// kept entries, and the teardown of every extension built.
#include <atomic>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/reflection/KSConcreteMethodInvoker.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "tests/engine/input/InputFakes.h"

namespace slotfakes {

std::atomic<int> g_live{0};
std::atomic<int> g_applies{0};
std::atomic<int> g_resets{0};

// An extension the slot builds by its runtime class.
class SlotExtension : public KSUID::UserInputExtension {
public:
  explicit SlotExtension(KSKR::KSAllocator*) { ++g_live; }
  ~SlotExtension() override { --g_live; }
  KSUID::UserInputTypeKey GetTypeKey() const override { return KSUID::UserInputTypeKeyOf<SlotExtension>::Get(); }
  void Reset() override { ++g_resets; }
  void Apply(MultiDevice*, KSUI::KSUserInputMapper<KSKR::KSMultiThreadingPolicy>*,
             KSUI::KSUserInputTraits<KSKR::KSMultiThreadingPolicy>*, float) override {
    ++g_applies;
  }
  void Apply(SingleDevice*, KSUI::KSUserInputMapper<KSKR::KSSingleThreadingPolicy>*,
             KSUI::KSUserInputTraits<KSKR::KSSingleThreadingPolicy>*, float) override {
    ++g_applies;
  }
  void Update(SingleDevice*, float) override {}
  void Update(MultiDevice*, float) override {}
};

class SlotSetting : public KSUID::UserInputExtensionSetting {
public:
  SlotSetting() = default;
  explicit SlotSetting(KSKR::KSAllocator*) {}
  KSUID::UserInputTypeKey GetTypeKey() const override { return KSUID::UserInputTypeKeyOf<SlotSetting>::Get(); }
  KSRF::KSRuntimeClass* GetExtensionRuntimeClass() const override {
    return KSRF::KSRuntimeClassImpl<SlotExtension>::GetInstance();
  }
};

// Traits whose settings are given by the test.
template <class Policy> class TestTraits : public KSUI::KSUserInputTraits<Policy> {
public:
  explicit TestTraits(int settings) : KSUI::KSUserInputTraits<Policy>(KSGetRuntimeHeapAllocator()) {
    for (int i = 0; i < settings; ++i) {
      void* block = KSAllocateFrom(sizeof(SlotSetting), 8, this->GetAllocator());
      this->AppendSetting(new (block) SlotSetting(), false);
    }
  }
};

// Names a class that makes no extension.
class BrokenSetting : public KSUID::UserInputExtensionSetting {
public:
  explicit BrokenSetting(KSKR::KSAllocator*) {}
  KSUID::UserInputTypeKey GetTypeKey() const override { return KSUID::UserInputTypeKeyOf<BrokenSetting>::Get(); }
  KSRF::KSRuntimeClass* GetExtensionRuntimeClass() const override {
    return KSRF::KSRuntimeClassImpl<KSUID::UserInputExtension>::GetInstance();
  }
};

} // namespace slotfakes

KS_RUNTIME_CLASS(slotfakes::SlotExtension, "FakeSlotExtension");
KS_RUNTIME_CLASS_BASE(slotfakes::SlotExtension, KSUID::UserInputExtension);
static const KSRF::KSConcreteConstructor<slotfakes::SlotExtension, KSUT::KSMakeTypeList<KSKR::KSAllocator*>>
    slotExtensionNew;

namespace user_input_mapper_slot_test {

namespace {

using namespace slotfakes;

template <class Policy> class SlotTest : public testing::Test {
protected:
  void SetUp() override { g_live = g_applies = g_resets = 0; }
  void TearDown() override { EXPECT_EQ(g_live.load(), 0); }
};
TYPED_TEST_SUITE(SlotTest, Policies);

TYPED_TEST(SlotTest, PushBuildsOneExtensionPerSettingAndOnlyTheActiveTopRuns) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  FakeDevice<TypeParam> device(heap);
  TestTraits<TypeParam> two(2), three(3);
  KSUI::KSUserInputMapperSet<TypeParam> lower(heap), upper(heap);
  lower.Add(nullptr, &two, false);
  upper.Add(nullptr, &two, true); // kept on reset
  upper.Add(nullptr, &three, false);
  KSUID::UserInputMapperSlot<TypeParam> slot(heap);
  slot.Push(&lower, true); // an empty stack: only builds
  EXPECT_EQ(g_live.load(), 2);
  slot.Update(&device, 0.1f);
  EXPECT_EQ(g_applies.load(), 2);
  slot.Push(&upper, true); // resets the lower instance first
  EXPECT_EQ(g_resets.load(), 2);
  EXPECT_EQ(g_live.load(), 7);
  g_applies = 0;
  slot.Update(&device, 0.1f);
  EXPECT_EQ(g_applies.load(), 5);
  ASSERT_NE(slot.GetActiveInstance(), nullptr);
  EXPECT_EQ(slot.GetActiveInstance()->extensions.size(), 2u);
  // The five every traits starts with, then the three of the test.
  EXPECT_EQ(slot.GetActiveInstance()->extensions[1].size(), 5u + 3u);
  g_resets = 0;
  slot.Suspend(true); // the kept entry's two extensions are spared
  EXPECT_EQ(g_resets.load(), 3);
  g_applies = 0;
  slot.Update(&device, 0.1f);
  EXPECT_EQ(g_applies.load(), 0);
  EXPECT_EQ(slot.GetActiveInstance(), nullptr);
  slot.Resume();
  EXPECT_TRUE(slot.Pop(&upper));
  EXPECT_EQ(g_live.load(), 2);
  EXPECT_EQ(slot.GetTopMapperSet(), &lower);
  slot.Push(&lower, false); // the same set twice: two instances
  EXPECT_EQ(g_live.load(), 4);
}

TYPED_TEST(SlotTest, ADeviceDestroysItsSlotsWithEverythingBuiltOnThem) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  TestTraits<TypeParam> one(1);
  KSUI::KSUserInputMapperSet<TypeParam> set(heap);
  set.Add(nullptr, &one, false);
  {
    FakeDevice<TypeParam> device(heap);
    device.PushMapperSet(0, &set, false);
    device.PushMapperSet(3, &set, false);
    EXPECT_EQ(g_live.load(), 2);
    g_applies = 0;
    ASSERT_TRUE(device.Update(1.0f / 60.0f));
    EXPECT_EQ(g_applies.load(), 2);
  }
}

TYPED_TEST(SlotTest, SuspendAndResumeCountWithoutALowerLimit) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  FakeDevice<TypeParam> device(heap);
  TestTraits<TypeParam> one(0);
  one.template GetExtensionSetting<SlotSetting>(false);
  KSUI::KSUserInputMapperSet<TypeParam> set(heap);
  set.Add(nullptr, &one, false);
  KSUID::UserInputMapperSlot<TypeParam> slot(heap);
  slot.Push(&set, false);
  auto runs = [&] {
    g_applies = 0;
    slot.Update(&device, 0.0f);
    return g_applies.load() > 0;
  };
  slot.Suspend(false);
  slot.Suspend(false);
  slot.Resume();
  EXPECT_FALSE(runs());
  slot.Resume();
  EXPECT_TRUE(runs());
  slot.Resume();
  slot.Resume();
  EXPECT_EQ(slot.GetSuspendCount(), -2);
  slot.Suspend(false);
  EXPECT_EQ(slot.GetSuspendCount(), -1);
  EXPECT_FALSE(slot.IsSuspended());
  EXPECT_TRUE(runs());
}

TYPED_TEST(SlotTest, OnlyTheTopPopsAndEachPushIsItsOwnInstance) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  KSUI::KSUserInputTraits<TypeParam> traits(heap);
  KSUI::KSUserInputMapperSet<TypeParam> a(heap), b(heap);
  a.Add(nullptr, &traits, false);
  b.Add(nullptr, &traits, false);
  KSUID::UserInputMapperSlot<TypeParam> slot(heap);
  EXPECT_FALSE(slot.Pop(nullptr));
  slot.Push(&a, false);
  auto* first = slot.GetActiveInstance();
  slot.Push(&a, false);
  auto* second = slot.GetActiveInstance();
  ASSERT_NE(first, second);
  for (size_t i = 0; i < first->extensions[0].size(); ++i)
    EXPECT_NE(first->extensions[0][i], second->extensions[0][i]);
  slot.Push(&b, false);
  EXPECT_FALSE(slot.Pop(&a)); // not the top: nothing changes
  EXPECT_EQ(slot.GetDepth(), 3);
  EXPECT_TRUE(slot.Pop(nullptr));
  EXPECT_TRUE(slot.Pop(&a));
  EXPECT_EQ(slot.GetActiveInstance(), first);
}

TYPED_TEST(SlotTest, ASettingAddedAtTheFrontRunsFirst) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  KSUI::KSUserInputTraits<TypeParam> traits(heap);
  traits.template GetExtensionSetting<SlotSetting>(true);
  KSUI::KSUserInputMapperSet<TypeParam> set(heap);
  set.Add(nullptr, &traits, false);
  KSUID::UserInputMapperSlot<TypeParam> slot(heap);
  slot.Push(&set, false);
  const auto& list = slot.GetActiveInstance()->extensions[0];
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0]->GetTypeKey(), KSUID::UserInputTypeKeyOf<SlotExtension>::Get());
  EXPECT_STREQ(list[1]->GetRuntimeClass()->GetName(), "KSUserInputPhysicalAnalogModifier");
}

TYPED_TEST(SlotTest, AClassThatMakesNoExtensionOrASetThatChangesSizeStopsTheProgram) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  EXPECT_DEATH(
      {
        KSUI::KSUserInputTraits<TypeParam> traits(heap);
        traits.template GetExtensionSetting<BrokenSetting>(false);
        KSUI::KSUserInputMapperSet<TypeParam> set(heap);
        set.Add(nullptr, &traits, false);
        KSUID::UserInputMapperSlot<TypeParam> slot(heap);
        slot.Push(&set, false);
      },
      "UserInputExtension made no input extension");
  EXPECT_DEATH(
      {
        FakeDevice<TypeParam> device(heap);
        KSUI::KSUserInputTraits<TypeParam> traits(heap);
        KSUI::KSUserInputMapperSet<TypeParam> set(heap);
        set.Add(nullptr, &traits, false);
        KSUID::UserInputMapperSlot<TypeParam> slot(heap);
        slot.Push(&set, false);
        set.Add(nullptr, &traits, false);
        slot.Update(&device, 0.0f);
      },
      "changed from 1 to 2 entries");
}

} // namespace

} // namespace user_input_mapper_slot_test
