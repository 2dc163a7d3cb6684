#include <gtest/gtest.h>

#include "engine/io/fs/KSFileSystem.h"
#include "tests/engine/io/IoTestSupport.h"
#include "tests/engine/logging/LoggingTestSupport.h"
#include "tests/engine/runtime/RuntimeFixture.h"

using namespace logtest;

namespace {

// Remembers, when it is destroyed, whether a device the file system owns
// was still alive.
class ProbeAppender : public KSLG::KSAppender {
public:
  explicit ProbeAppender(bool* deviceAlive) : KSLG::KSAppender(u"probe", nullptr, nullptr), deviceAlive_(deviceAlive) {}
  ~ProbeAppender() override { *deviceAlive_ = iotest::MemoryFileDevice::LiveCount() > 0; }
  void DoAppend(const KSLG::KSLogEvent&) override {}

private:
  bool* deviceAlive_;
};

class KSLoggingShutdownTest : public RuntimeFixture {};

TEST_F(KSLoggingShutdownTest, LoggingIsFinalisedBeforeTheFileSystem) {
  hookDefaults = [](KSSY::KSPropertyTable* settings) { settings->SetString(u"Core.Logging.Enabled", u"true"); };
  // Logging comes up first, before anything has used the file system.
  KSIO::KSFileSystem::Shutdown();
  KSLG::KSLoggingEnabled.store(true);
  KSLG::KSCategoryRepository* repository = Manager()->GetCategoryRepository();
  ASSERT_NE(repository, nullptr);
  ASSERT_TRUE(KSIO::KSFileSystem::Mount(u"probe", iotest::MemoryFileDevice::Make(u"probe"), true));
  ASSERT_EQ(iotest::MemoryFileDevice::LiveCount(), 1);
  Start();
  ASSERT_TRUE(KSLG::KSLoggingEnabled.load());

  bool deviceAlive = false;
  ASSERT_TRUE(repository->AddAppender(KSNewObject<ProbeAppender>(Manager()->GetLoggingAllocator(), &deviceAlive)));
  Shutdown();
  EXPECT_TRUE(deviceAlive);
  EXPECT_EQ(iotest::MemoryFileDevice::LiveCount(), 0);
  EXPECT_EQ(Manager()->GetHeapSize(), 0u) << "a fresh manager after the shutdown";
}

} // namespace
