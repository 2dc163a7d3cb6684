// Tests of the system-information stand-in: start-up modes per thread and
// the query service over registered sources.
#include "platform/os/sysinfo/SystemInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace system_info_test {

namespace {

using namespace platform::os;

class SystemInfoTest : public testing::Test {
protected:
  void TearDown() override {
    SetWmiFailure(WmiStep::None);
    for (uint32_t id : ids_)
      UnregisterWmiSource(id);
    EXPECT_EQ(WmiLiveObjectCount(), 0u);
  }
  std::vector<uint32_t> ids_;
};

TEST_F(SystemInfoTest, StartUpAnswersChangedModeForTheOtherModeAndCountsPerThread) {
  std::thread worker([] {
    EXPECT_EQ(ComInitialize(ComMode::Apartment), kComOk);
    EXPECT_EQ(ComInitialize(ComMode::Multithreaded), kComChangedMode);
    EXPECT_EQ(ComInitialize(ComMode::Apartment), kComFalse);
    EXPECT_EQ(ComInitializeCount(), 2u);
    ComUninitialize();
    ComUninitialize();
    ComUninitialize(); // unbalanced: nothing
    EXPECT_EQ(ComInitializeCount(), 0u);
    EXPECT_EQ(ComInitialize(ComMode::Multithreaded), kComOk);
    ComUninitialize();
  });
  worker.join();
  EXPECT_EQ(ComInitializeCount(), 0u);
  WmiLocator* locator = nullptr;
  EXPECT_EQ(WmiCreateLocator(&locator), kComNotInitialized);
  EXPECT_EQ(locator, nullptr);
}

void Memory(void* context, WmiInstanceBuilder& out) {
  const int count = *static_cast<int*>(context);
  for (int i = 0; i < count; ++i) {
    out.AddNumber(u"Capacity", uint64_t{1} << 32);
    out.AddString(u"Tag", u"Physical Memory");
    out.NextInstance();
  }
}

TEST_F(SystemInfoTest, QueriesListTheSourcesInstancesInBatchesAndEveryStepCanFail) {
  int count = 45;
  ids_.push_back(RegisterWmiSource("Win32_PhysicalMemory", &Memory, &count));
  ASSERT_EQ(ComInitialize(ComMode::Apartment), kComOk);
  const WmiStep steps[] = {WmiStep::None,      WmiStep::CreateLocator, WmiStep::ConnectServer, WmiStep::SetProxyBlanket,
                           WmiStep::ExecQuery, WmiStep::Next,          WmiStep::GetProperty};
  for (WmiStep failing : steps) {
    SetWmiFailure(failing);
    WmiLocator* locator = nullptr;
    WmiServices* services = nullptr;
    WmiEnumerator* list = nullptr;
    uint64_t total = 0;
    uint32_t objects = 0;
    bool ok = WmiCreateLocator(&locator) == kComOk && WmiConnectServer(locator, u"ROOT\\CIMV2", &services) == kComOk &&
              WmiSetProxyBlanket(services) == kComOk &&
              WmiExecQuery(services, u"win32_physicalmemory", &list) == kComOk;
    while (ok) {
      WmiObject* batch[20];
      uint32_t got = 0;
      const int32_t r = WmiNext(list, 10000, 20, batch, &got);
      if (r < 0) {
        ok = false;
        break;
      }
      for (uint32_t i = 0; i < got; ++i) {
        WmiValue v;
        if (WmiGet(batch[i], u"Capacity", &v) == kComOk && v.kind == WmiValueKind::Number)
          total += v.number;
        else
          ok = false;
        WmiRelease(batch[i]);
      }
      objects += got;
      if (r == kComFalse) break;
    }
    WmiRelease(list);
    WmiRelease(services);
    WmiRelease(locator);
    EXPECT_EQ(ok, failing == WmiStep::None) << static_cast<int>(failing);
    if (failing == WmiStep::None) {
      EXPECT_EQ(objects, 45u);
      EXPECT_EQ(total, uint64_t{45} << 32);
    }
    EXPECT_EQ(WmiLiveObjectCount(), 0u);
  }
  SetWmiFailure(WmiStep::None);
  WmiLocator* locator = nullptr;
  WmiServices* services = nullptr;
  ASSERT_EQ(WmiCreateLocator(&locator), kComOk);
  EXPECT_EQ(WmiConnectServer(locator, u"ROOT\\OTHER", &services), kComFail);
  WmiRelease(locator);
  ComUninitialize();
}

} // namespace

} // namespace system_info_test
