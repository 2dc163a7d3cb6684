// Tests of the traits' settings list and of the physical and virtual analog
// modifiers: dead zones, rescale, offset, scale and clamp, NaN passing
// through, and the default chain a new traits object describes.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/input/converter/KSUserInputConverters.h"
#include "engine/input/modifier/KSUserInputAnalogModifiers.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/reflection/KSConcreteMethodInvoker.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "tests/engine/input/InputFakes.h"

namespace analog_modifier_test {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

template <class Policy> class ModifierTest : public testing::Test {
protected:
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  FakeDevice<Policy> device{heap};
  KSUI::KSUserInputMapper<Policy> mapper{heap};
  KSUI::KSUserInputTraits<Policy> traits{heap};
  KSUI::KSUserInputPhysicalAnalogModifier physical{heap};
  KSUI::KSUserInputVirtualAnalogModifier virtualModifier{heap};

  float Physical(int32_t key, float value) {
    device.raw[key] = value;
    physical.Apply(&device, &mapper, &traits, 0.0f);
    return device.raw[key];
  }
  // A value merged into virtual key 0, then shaped.
  float Virtual(float value) {
    device.ClearWorkingData();
    device.MergeVirtualAnalog(0, value);
    virtualModifier.Apply(&device, &mapper, &traits, 0.0f);
    return device.GetWorkingAnalog(0);
  }
};
TYPED_TEST_SUITE(ModifierTest, Policies);

const char* NameOf(const KSUID::UserInputExtensionSetting* s) { return s->GetRuntimeClass()->GetName(); }

TYPED_TEST(ModifierTest, NewTraitsListTheFiveDefaultsAndFindingNeverMovesASetting) {
  auto& t = this->traits;
  const char* expected[] = {"KSUserInputPhysicalAnalogModifierSetting", "KSUserInputDirectConverterSetting",
                            "KSUserInputADConverterSetting", "KSUserInputDAConverterSetting",
                            "KSUserInputVirtualAnalogModifierSetting"};
  ASSERT_EQ(t.GetSettingCount(), 5);
  for (int i = 0; i < 5; ++i)
    EXPECT_STREQ(NameOf(t.GetSetting(i)), expected[i]);
  KSUID::UserInputExtensionSetting* da = t.GetSetting(3);
  for (bool atFront : {true, false}) {
    EXPECT_EQ(t.template GetExtensionSetting<KSUI::KSUserInputDAConverterSetting>(atFront), da);
    EXPECT_EQ(t.GetSetting(3), da);
    EXPECT_EQ(t.GetSettingCount(), 5);
  }
}

TYPED_TEST(ModifierTest, EveryDefaultExtensionIsBuiltByNameAndConfiguredByItsSetting) {
  auto& t = this->traits;
  for (int i = 0; i < t.GetSettingCount(); ++i) {
    KSRF::KSRuntimeClass* rc = t.GetSetting(i)->GetExtensionRuntimeClass();
    ASSERT_NE(rc, nullptr);
    const std::string name = rc->GetName();
    EXPECT_EQ(name + "Setting", NameOf(t.GetSetting(i)));
    EXPECT_EQ(KSRF::KSRuntimeClass::FindByName(name.c_str()), rc);
    KSRF::KSRuntimeConstructionContext context(this->heap);
    context.SetPointer(0, this->heap, KSRF::KSPointerKeyOf<KSKR::KSAllocator>());
    KSRF::KSTypedArg made = rc->CreateInstance(&context);
    auto* extension = KSRF::KSRuntimeClassImpl<KSUID::UserInputExtension>::DynamicCast(made);
    ASSERT_NE(extension, nullptr) << name;
    EXPECT_EQ(extension->GetRuntimeClass(), rc);
    EXPECT_NE(extension->GetTypeKey(), t.GetSetting(i)->GetTypeKey());
    rc->DestroyInstance(made, this->heap);
  }
  // A device runs the same five in the same order.
  ASSERT_EQ(this->device.GetExtensionCount(), 5);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(this->device.GetExtension(i)->GetRuntimeClass(), t.GetSetting(i)->GetExtensionRuntimeClass());
}

// Every extension of the input layer is made by its name, narrow or wide,
// with an allocator, and its setting names it.
TEST(ExtensionClassesTest, EachOfTheTwelveIsBuiltByName) {
  const char* names[] = {"KSUserInputPhysicalAnalogModifier",
                         "KSUserInputDirectConverter",
                         "KSUserInputADConverter",
                         "KSUserInputDAConverter",
                         "KSUserInputVirtualAnalogModifier",
                         "KSUserInputPressDetector",
                         "KSUserInputHoldDetector",
                         "KSUserInputRepeatDetector",
                         "KSUserInputFillipDetector",
                         "KSUserInputSuppressor",
                         "KSUserInputRecorder",
                         "KSUserInputPlayer"};
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  const KSRF::KSRuntimeClass* extensionBase = KSRF::KSRuntimeClass::FindByName("UserInputExtension");
  const KSRF::KSRuntimeClass* settingBase = KSRF::KSRuntimeClass::FindByName("UserInputExtensionSetting");
  for (const char* name : names) {
    KSRF::KSRuntimeClass* rc = KSRF::KSRuntimeClass::FindByName(name);
    ASSERT_NE(rc, nullptr) << name;
    std::u16string wide(name, name + std::strlen(name));
    EXPECT_EQ(std::u16string(rc->GetWideName()), wide);
    EXPECT_TRUE(rc->IsDerivedFrom(extensionBase)) << name;
    const KSRF::KSRuntimeClass* setting = KSRF::KSRuntimeClass::FindByName((std::string(name) + "Setting").c_str());
    ASSERT_NE(setting, nullptr) << name;
    EXPECT_TRUE(setting->IsDerivedFrom(settingBase)) << name;
    KSRF::KSRuntimeConstructionContext context(heap);
    context.SetPointer(0, heap, KSRF::KSPointerKeyOf<KSKR::KSAllocator>());
    KSRF::KSTypedArg made = rc->CreateInstance(&context);
    auto* extension = KSRF::KSRuntimeClassImpl<KSUID::UserInputExtension>::DynamicCast(made);
    ASSERT_NE(extension, nullptr) << name;
    EXPECT_EQ(extension->GetRuntimeClass(), rc);
    rc->DestroyInstance(made, heap);
  }
}

TYPED_TEST(ModifierTest, PhysicalDeadZoneRescaleScaleAndLimit) {
  auto& t = this->traits;
  const struct {
    float deadZone, scale, limit;
    bool rescale;
    float in, out;
  } cases[] = {
      {0.2f, 1, 1, false, 0.1f, 0.0f},   {0.2f, 1, 1, false, -0.1f, 0.0f}, {0.2f, 1, 1, false, 0.2f, 0.2f},
      {0.2f, 1, 1, true, 0.2f, 0.0f},    {0.2f, 1, 1, true, 1.0f, 1.0f},   {0.2f, 1, 1, true, -0.6f, -0.5f},
      {0.0f, -1, 1, false, 0.5f, -0.5f}, {0.0f, 1, 0, false, 0.5f, 0.0f},  {0.0f, 4, 1, false, -0.5f, -1.0f},
      {1.0f, 1, 1, true, -1.0f, -1.0f},  {0.2f, 1, 1, true, 0.0f, 0.0f},
  };
  for (const auto& k : cases) {
    t.SetPhysicalAnalogModifier(3, k.deadZone, k.scale, k.limit, k.rescale);
    EXPECT_FLOAT_EQ(this->Physical(3, k.in), k.out) << k.deadZone << " " << k.in << " " << k.rescale;
  }
  const auto* setting = t.template GetExtensionSetting<KSUI::KSUserInputPhysicalAnalogModifierSetting>(false);
  ASSERT_EQ(setting->GetEntryCount(), 1);
  EXPECT_EQ(setting->GetEntry(0).pairKey, -1);
  EXPECT_EQ(setting->GetEntry(0).pairDeadZone, 0.0f);
  for (bool rescale : {false, true}) {
    t.SetPhysicalAnalogModifier(3, 0.2f, 2.0f, 1.0f, rescale);
    EXPECT_TRUE(std::isnan(this->Physical(3, kNaN)));
  }
}

TYPED_TEST(ModifierTest, PairedDeadZoneZeroesOnlyWhileBothAxesRest) {
  auto& t = this->traits;
  t.SetPhysicalAnalogModifier(0, 0.3f, 1, 0.3f, 1.0f, 1.0f, false);
  t.SetPhysicalAnalogModifier(1, 0.3f, 0, 0.3f, 1.0f, 1.0f, false);
  auto run = [&](float x, float y) {
    this->device.raw[0] = x;
    this->device.raw[1] = y;
    this->physical.Apply(&this->device, &this->mapper, &t, 0.0f);
  };
  run(0.2f, 0.25f);
  EXPECT_EQ(this->device.raw[0], 0.0f);
  EXPECT_EQ(this->device.raw[1], 0.0f);
  run(0.2f, 0.5f); // the partner is live: both keep their values
  EXPECT_EQ(this->device.raw[0], 0.2f);
  EXPECT_EQ(this->device.raw[1], 0.5f);
  // Replacing an entry replaces its pair too.
  t.SetPhysicalAnalogModifier(0, 0.3f, 1.0f, 1.0f, false);
  run(0.2f, 0.5f);
  EXPECT_EQ(this->device.raw[0], 0.0f);
}

TYPED_TEST(ModifierTest, VirtualShapingWithTheGamesStickValuesAndOffsets) {
  auto& t = this->traits;
  t.SetVirtualDeadZone(0, 0.37f);
  t.SetVirtualOffset(0, -0.37f);
  t.SetVirtualScale(0, 1.5873016f);
  t.SetVirtualLimit(0, 1.0f);
  EXPECT_EQ(this->Virtual(0.3f), 0.0f);
  EXPECT_EQ(this->Virtual(0.37f), 0.0f);
  EXPECT_NEAR(this->Virtual((0.37f + 1.0f) / 2), 0.5f, 1e-6f);
  EXPECT_EQ(this->Virtual(1.0f), 1.0f);
  EXPECT_NEAR(this->Virtual(-0.685f), -0.5f, 1e-6f);

  KSUI::KSUserInputTraits<TypeParam> other(this->heap);
  other.SetVirtualOffset(0, 0.1f);
  const struct {
    float offset, in, out;
  } offsets[] = {{0.1f, 0.5f, 0.6f},    {0.1f, -0.5f, -0.6f}, {-0.1f, 0.05f, 0.0f},
                 {-0.1f, -0.5f, -0.4f}, {0.1f, 0.0f, 0.0f},   {0.0f, 3.0f, 3.0f}};
  for (const auto& k : offsets) {
    other.SetVirtualOffset(0, k.offset);
    this->device.ClearWorkingData();
    this->device.MergeVirtualAnalog(0, k.in);
    this->virtualModifier.Apply(&this->device, &this->mapper, &other, 0.0f);
    EXPECT_FLOAT_EQ(this->device.GetWorkingAnalog(0), k.out) << k.offset << " " << k.in;
  }
  // NaN counts as non-zero and passes offset and scale.
  this->device.ClearWorkingData();
  this->device.SetWorkingAnalog(0, kNaN);
  this->virtualModifier.Apply(&this->device, &this->mapper, &other, 0.0f);
  EXPECT_TRUE(std::isnan(this->device.GetWorkingAnalog(0)));
  const auto* setting = other.template GetExtensionSetting<KSUI::KSUserInputVirtualAnalogModifierSetting>(false);
  EXPECT_EQ(setting->GetEntry(0).limit, 0.0f); // no clamp: 3.0 above passed
  EXPECT_EQ(setting->GetEntry(0).scale, 1.0f);
}

TYPED_TEST(ModifierTest, VirtualPairedDeadZoneLooksAtThePartnersHalf) {
  auto& t = this->traits;
  t.SetVirtualPairedDeadZone(0, 1, 0.3f);
  auto& d = this->device;
  auto run = [&](float x, float y) {
    d.ClearWorkingData();
    d.MergeVirtualAnalog(0, x);
    d.MergeVirtualAnalog(1, y);
    this->virtualModifier.Apply(&d, &this->mapper, &t, 0.0f);
  };
  run(0.2f, 0.1f);
  EXPECT_EQ(d.GetWorkingAnalog(0), 0.0f);
  EXPECT_EQ(d.GetWorkingAnalog(1), 0.0f);
  run(0.2f, 0.5f);
  EXPECT_EQ(d.GetWorkingAnalog(0), 0.2f);
  EXPECT_EQ(d.GetWorkingAnalog(1), 0.5f);
  run(-0.2f, -0.5f);
  EXPECT_EQ(d.GetWorkingAnalog(0), -0.2f);
  const auto* s = t.template GetExtensionSetting<KSUI::KSUserInputVirtualAnalogModifierSetting>(false);
  ASSERT_EQ(s->GetEntryCount(), 2);
  EXPECT_EQ(s->GetEntry(0).pairKey, 1);
  EXPECT_EQ(s->GetEntry(1).pairKey, 0);
}

// Every slot and the device chain see the same raw values in order: the
// physical modifier writes them back instead of keeping a copy.
TYPED_TEST(ModifierTest, TheDeviceChainShapesRawThenConvertsThenShapesVirtual) {
  auto& d = this->device;
  auto& t = this->traits;
  t.SetPhysicalAnalogModifier(2, 0.2f, 1.0f, 1.0f, true);
  t.SetVirtualDeadZone(9, 0.37f);
  t.SetVirtualOffset(9, -0.37f);
  t.SetVirtualScale(9, 1.5873016f);
  t.SetVirtualLimit(9, 1.0f);
  this->mapper.AddA2A(9, 2);
  this->mapper.AddA2D(40, 2, -0.1f, 0.1f, {});
  this->mapper.AddD2A(9, 5, 0.3f, {});
  d.SetTraits(&t);
  d.SetMapper(&this->mapper);
  d.analogKey = -1;
  // With a snapshot of the raw state, the converters still see the value
  // the modifier wrote back in the same update.
  for (bool snapshot : {false, true}) {
    SCOPED_TRACE(snapshot ? "snapshot" : "hooks");
    d.cheapRawState = snapshot;
    auto frame = [&](float raw, bool key) {
      d.raw[2] = raw;
      d.rawDigital[5] = key;
      EXPECT_TRUE(d.Update(1.0f / 60.0f));
    };
    frame(0.1f, false); // inside the physical dead zone: 0, so the range fires
    EXPECT_TRUE(d.IsVirtualDigitalDown(40));
    EXPECT_EQ(d.GetVirtualAnalog(9), 0.0f);
    frame(-0.6f, false); // rescaled to -0.5 before the copy, then shaped
    EXPECT_FALSE(d.IsVirtualDigitalDown(40));
    EXPECT_NEAR(d.GetVirtualAnalog(9), (-0.5f + 0.37f) * 1.5873016f, 1e-6f);
    frame(kNaN, true); // NaN is ignored by the converters; the key's 0.3 is shaped away
    EXPECT_FALSE(d.IsVirtualDigitalDown(40));
    EXPECT_EQ(d.GetVirtualAnalog(9), 0.0f);
  }
  d.SetTraits(nullptr);
  d.SetMapper(nullptr);
}

TYPED_TEST(ModifierTest, KeysOutsideTheAnalogRangeAreRefusedWhenSet) {
  auto& t = this->traits;
  EXPECT_DEATH(t.SetPhysicalAnalogModifier(128, 0.1f, 1.0f, 1.0f, false), "out of range");
  EXPECT_DEATH(t.SetPhysicalAnalogModifier(0, 0.1f, -2, 0.1f, 1.0f, 1.0f, false), "out of range");
  EXPECT_DEATH(t.SetVirtualScale(-1, 1.0f), "out of range");
  EXPECT_DEATH(t.SetVirtualPairedDeadZone(0, 200, 0.1f), "out of range");
}

} // namespace

} // namespace analog_modifier_test
