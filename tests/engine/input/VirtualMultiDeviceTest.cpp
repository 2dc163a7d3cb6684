// Tests of the virtual multi-device and the dummy device under both
// threading policies.
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "tests/engine/input/InputFakes.h"

namespace virtual_multi_device_test {

namespace {

template <class Policy> class MultiDeviceTest : public testing::Test {
protected:
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
};
TYPED_TEST_SUITE(MultiDeviceTest, Policies);

TYPED_TEST(MultiDeviceTest, WithoutChildrenItIsConnectedButReadsNothing) {
  KSUID::VirtualMultiDevice<TypeParam> multi(this->heap);
  EXPECT_EQ(multi.GetStatus(), 0);
  EXPECT_TRUE(multi.IsAnalogKeyAvailable(3));
  EXPECT_EQ(multi.GetRawAnalog(3), 0.0f);
  EXPECT_FALSE(multi.IsRawDigitalDown(8));
  EXPECT_FALSE(multi.Update(1.0f / 60.0f));
  EXPECT_EQ(multi.GetDeviceKind(), -1);
  EXPECT_EQ(multi.GetReservedId(), -1);
  EXPECT_EQ(multi.GetReservedIndex(), -1);
}

TYPED_TEST(MultiDeviceTest, RawQueriesMergeTheChildrenInOrder) {
  KSUID::VirtualMultiDevice<TypeParam> multi(this->heap);
  FakeDevice<TypeParam> a(this->heap), b(this->heap);
  multi.AddDevice(&a);
  multi.AddDevice(nullptr);
  multi.AddDevice(&b);
  EXPECT_EQ(multi.GetChildCount(), 2);
  const struct {
    float first, second, expect;
  } cases[] = {{-0.5f, 0.8f, -0.5f}, {0.0f, 0.8f, 0.8f}, {0.0f, -0.0f, 0.0f}, {0.3f, 0.0f, 0.3f}};
  for (const auto& c : cases) {
    a.raw[3] = c.first;
    b.raw[3] = c.second;
    EXPECT_EQ(multi.GetRawAnalog(3), c.expect);
  }
  b.rawDigital[70] = true;
  EXPECT_TRUE(multi.IsRawDigitalDown(70));
  b.available = false;
  EXPECT_FALSE(multi.IsAnalogKeyAvailable(3));
  multi.SetRawDigital(9, true);
  EXPECT_TRUE(a.rawDigital[9] && b.rawDigital[9]);
  a.modifiers = 0x4;
  EXPECT_TRUE(multi.AreModifiersDown(0x4));
  EXPECT_FALSE(multi.AreModifiersDown(0x8));
  multi.ClearRawState();
  EXPECT_EQ(a.clears, 1);
  EXPECT_EQ(b.clears, 1);
  // Window messages: the last non-zero answer; interfaces: the first found.
  a.messageAnswer = 5;
  b.messageAnswer = 0;
  EXPECT_EQ(multi.OnWindowMessage(nullptr, 0x0219, 0, 0), 5);
  b.messageAnswer = 9;
  EXPECT_EQ(multi.OnWindowMessage(nullptr, 0x0219, 0, 0), 9);
  auto* first = reinterpret_cast<KSUID::KSUserInputDeviceOutputInterface*>(&a);
  auto* second = reinterpret_cast<KSUID::KSUserInputDeviceOutputInterface*>(&b);
  EXPECT_EQ(multi.QueryInterface(nullptr), nullptr);
  b.output = second;
  EXPECT_EQ(multi.QueryInterface(nullptr), second);
  a.output = first;
  EXPECT_EQ(multi.QueryInterface(nullptr), first);
}

// The mapping steps read the children's merged state from one snapshot; it
// must answer as the per-key merge does, also after writes in the steps.
TYPED_TEST(MultiDeviceTest, TheMappingStepsReadWhatTheChildrenAnswerThroughRawWrites) {
  KSUID::VirtualMultiDevice<TypeParam> multi(this->heap);
  FakeDevice<TypeParam> a(this->heap), b(this->heap), c(this->heap);
  multi.AddDevice(&a);
  multi.AddDevice(&b);
  multi.AddDevice(&c);
  const float nan = std::nanf("");
  // Per key: the first child's value, the second's, the third's.
  const float values[][3] = {{-0.5f, 0.8f, 0.1f}, {0.0f, 0.8f, 0.1f},  {-0.0f, 0.0f, -0.25f}, {nan, 0.3f, 0.0f},
                             {nan, nan, nan},     {0.0f, -0.0f, 0.0f}, {1e-45f, 2.0f, 0.0f},  {0.0f, 0.0f, -3.0f}};
  for (int32_t i = 0; i < 8; ++i) {
    a.raw[i * 4] = values[i][0];
    b.raw[i * 4] = values[i][1];
    c.raw[i * 4] = values[i][2];
  }
  a.raw[40] = 0.6f; // past the snapshot's analog keys
  a.rawDigital[1] = b.rawDigital[70] = c.rawDigital[255] = true;
  b.available = false;
  int checks = 0;
  ProbeExtension<TypeParam>* probe = AddProbe<TypeParam>(multi, [&](KSUID::KSUserInputDeviceImpl<TypeParam>* d) {
    ASSERT_EQ(d, &multi);
    ExpectReadsMatchHooks(d, "read");
    ++checks;
    if (checks > 1) return;
    EXPECT_EQ(d->ReadRawAnalog(0), -0.5f);
    EXPECT_EQ(d->ReadRawAnalog(12), 0.3f);
    EXPECT_EQ(d->ReadRawAnalog(40), 0.6f);
    EXPECT_FALSE(d->ReadAnalogKeyAvailable(3));
    EXPECT_TRUE(d->ReadRawDigital(70));
    d->SetRawAnalog(8, 0.0f);
    EXPECT_EQ(d->ReadRawAnalog(8), 0.0f);
    d->SetRawAnalog(4, 0.7f);
    EXPECT_EQ(d->ReadRawAnalog(4), 0.7f);
    ExpectReadsMatchHooks(d, "after analog writes");
    d->SetRawDigital(9, true);
    d->SetRawDigital(70, false);
    EXPECT_TRUE(d->ReadRawDigital(9));
    EXPECT_FALSE(d->ReadRawDigital(70));
    ExpectReadsMatchHooks(d, "after digital writes");
    d->ResetRawState();
    ExpectReadsMatchHooks(d, "after a clear");
  });
  ASSERT_TRUE(multi.Update(1.0f / 60.0f));
  EXPECT_EQ(probe->runs, 1);
  EXPECT_EQ(checks, 1);
  // Outside the steps every read asks the children again.
  a.raw[0] = 0.25f;
  c.rawDigital[200] = true;
  EXPECT_EQ(multi.ReadRawAnalog(0), 0.25f);
  EXPECT_TRUE(multi.ReadRawDigital(200));
  ExpectReadsMatchHooks<TypeParam>(&multi, "between updates");
  // A child removed between updates is no longer in the snapshot.
  b.raw[0] = 0.125f;
  multi.RemoveDevice(&a);
  ASSERT_TRUE(multi.Update(1.0f / 60.0f));
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(multi.GetRawAnalog(0), 0.125f);
}

TYPED_TEST(MultiDeviceTest, ADisconnectedChildMakesTheStatusMinusOneWhileTheOthersAreRead) {
  KSUID::VirtualMultiDevice<TypeParam> multi(this->heap);
  FakeDevice<TypeParam> pad(this->heap), keyboard(this->heap);
  multi.AddDevice(&pad);
  multi.AddDevice(&keyboard);
  pad.status = -1;
  keyboard.digitalKey = 70; // what the keyboard's read leaves in the multi-device's keys stays its own
  const float dt = 1.0f / 60.0f;
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(multi.GetStatus(), -1);
    EXPECT_TRUE(multi.Update(dt));
    EXPECT_EQ(pad.clears, i + 1); // cleared every frame until its interval ran out
    EXPECT_EQ(pad.tryConnects, 0);
  }
  EXPECT_EQ(keyboard.reads, 60);
  pad.connectOk = true;
  EXPECT_TRUE(multi.Update(dt));
  EXPECT_EQ(pad.tryConnects, 1);
  EXPECT_EQ(pad.reads, 1);
  EXPECT_EQ(multi.GetStatus(), 0);
  keyboard.readOk = false;
  pad.readOk = false;
  EXPECT_FALSE(multi.Update(dt));
  EXPECT_TRUE(AllZero(multi.GetPublishedData()));
}

TYPED_TEST(MultiDeviceTest, RemovingADeviceAddedTwiceRemovesTheFirstEntryOnly) {
  KSUID::VirtualMultiDevice<TypeParam> multi(this->heap);
  FakeDevice<TypeParam> a(this->heap), b(this->heap);
  multi.AddDevice(&a);
  multi.AddDevice(&b);
  multi.AddDevice(&a);
  multi.RemoveDevice(&a);
  multi.RemoveDevice(nullptr);
  EXPECT_EQ(multi.GetChildCount(), 2);
  a.raw[5] = 0.1f;
  b.raw[5] = 0.2f;
  EXPECT_EQ(multi.GetRawAnalog(5), 0.2f); // b now comes first
}

TYPED_TEST(MultiDeviceTest, TheDummyDeviceIsNeverConnectedAndStaysClear) {
  KSUID::DummyDevice<TypeParam> dummy(this->heap);
  EXPECT_EQ(dummy.GetStatus(), -2);
  EXPECT_EQ(dummy.GetDeviceKind(), -1);
  EXPECT_TRUE(dummy.IsAnalogKeyAvailable(0));
  for (int i = 0; i < 200; ++i)
    EXPECT_FALSE(dummy.Update(1.0f / 60.0f));
  EXPECT_TRUE(AllZero(dummy.GetPublishedData()));
}

} // namespace

} // namespace virtual_multi_device_test
