#include "engine/runtime/user/KSUserPreferenceService.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSRuntime.h"
#include "engine/runtime/user/KSUserSlotTable.h"
#include "tests/support/ScopedPanicMode.h"

namespace user_preference_service_test {

namespace {

using KSUP::KSUserId;
using KSUP::KSUserPreferenceService;

struct RecordingListener : KSUP::KSUserPreferenceNotifyListener {
  std::vector<std::pair<uint32_t, int32_t>> calls;
  void OnSigninStatusChanged(KSUserId user, int32_t status) override { calls.emplace_back(user.GetValue(), status); }
  void OnUserNotification(KSUserId) override {}
  void OnGlobalNotification(int32_t, int32_t) override {}
};

int32_t Read(KSUP::KSRegistry* registry, const char* key) {
  int32_t value = -7;
  uint64_t size = 4;
  registry->GetValue(KSTX::KSString(key), 1, &value, &size);
  return value;
}

// A service of the test's own: the process's instance lives until the
// runtime shuts down, after which it may not be used again.
class PreferenceServiceTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (int32_t i = 0; i < 4; ++i)
      ASSERT_FALSE(KSUP::KSUserSlotTable::GetInstance()->GetUserAtSlot(static_cast<uint32_t>(i)).IsValid());
    for (int32_t i = 0; i < 4; ++i)
      users.push_back(service.CreateUser(user));
    for (const KSUserId& u : users)
      KSUP::KSUserSlotTable::GetInstance()->MarkSignedOut(u);
  }
  KSUserPreferenceService service{KSGetRuntimeHeapAllocator()};
  std::vector<KSUserId> users;
  KSUserId user;
};

TEST_F(PreferenceServiceTest, UsersAreKeptInIdOrderWithTheirRegistries) {
  EXPECT_EQ(service.GetUserCount(), 4u);
  KSUserId at;
  EXPECT_EQ(service.GetUser(at, 3), users[3]);
  EXPECT_FALSE(service.GetUser(at, 4).IsValid());
  for (size_t i = 1; i < users.size(); ++i)
    EXPECT_EQ(users[i].GetValue(), users[i - 1].GetValue() + 1);
  EXPECT_EQ(Read(service.GetRegistry(users[2]), "User.UserIndex"), 2);
  EXPECT_EQ(service.GetRegistry(KSUserId(0xABCDEF)), nullptr);

  service.RemoveUser(users[1]);
  EXPECT_EQ(service.GetUserCount(), 3u);
  EXPECT_EQ(service.GetRegistry(users[1]), nullptr);
  EXPECT_EQ(KSUP::KSUserSlotTable::GetInstance()->FindSlot(users[1]), -1);
  service.RemoveAllUsers();
  EXPECT_EQ(service.GetUserCount(), 0u);
}

TEST_F(PreferenceServiceTest, ActiveUsersMustHaveARegistry) {
  KSUserId at;
  EXPECT_FALSE(service.GetActiveUser(at, 0).IsValid());
  EXPECT_FALSE(service.SetActiveUser(KSUserId(0xABCDEF)));
  EXPECT_EQ(service.GetActiveUserCount(), 0);
  EXPECT_TRUE(service.SetActiveUser(users[0]));
  EXPECT_FALSE(service.AddActiveUser(users[0]));
  EXPECT_TRUE(service.AddActiveUser(users[2]));
  EXPECT_EQ(service.GetActiveUser(at, 1), users[2]);
  EXPECT_FALSE(service.GetActiveUser(at, -1).IsValid());
  EXPECT_TRUE(service.RemoveActiveUser(users[0]));
  EXPECT_FALSE(service.RemoveActiveUser(users[0]));
  EXPECT_TRUE(service.IsActiveUser(users[2]));
  service.RemoveUser(users[2]);
  EXPECT_FALSE(service.IsActiveUser(users[2]));
}

TEST_F(PreferenceServiceTest, SigninIsRequestedThenCompletedToEveryListener) {
  RecordingListener listener;
  KSUP::KSUserPreferenceNotifyService* notify = service.GetNotifyService();
  EXPECT_FALSE(notify->AddListener(nullptr));
  EXPECT_FALSE(notify->RemoveListener(&listener));
  ASSERT_TRUE(notify->AddListener(&listener));

  EXPECT_FALSE(service.CompleteSignout());
  EXPECT_FALSE(service.RequestSignin(KSUserId()));
  EXPECT_FALSE(service.RequestSignin(KSUserId(0xABCDEF)));
  ASSERT_TRUE(service.RequestSignin(users[1]));
  EXPECT_EQ(Read(service.GetRegistry(users[1]), "User.SigninStatus"), 0); // not before completion
  ASSERT_TRUE(service.CompleteSignin());
  ASSERT_EQ(listener.calls.size(), 1u);
  EXPECT_EQ(listener.calls[0], std::make_pair(users[1].GetValue(), 1));
  EXPECT_EQ(Read(service.GetRegistry(users[1]), "User.SigninStatus"), 1);
  EXPECT_FALSE(service.RequestSignin(users[1]));
  EXPECT_FALSE(service.CompleteSignin());

  const int32_t stored = 5;
  KSUP::KSRegistry* registry = service.GetRegistry(users[1]);
  ASSERT_TRUE(registry->SetValue(KSTX::KSString("User.Game.X"), 1, &stored, 4));
  ASSERT_TRUE(service.RequestSignout(users[1]));
  ASSERT_TRUE(service.CompleteSignout());
  EXPECT_EQ(listener.calls.back(), std::make_pair(users[1].GetValue(), 0));
  EXPECT_FALSE(registry->HasKey(KSTX::KSString("User.Game.X")));
  EXPECT_TRUE(notify->RemoveListener(&listener));
}

TEST(PreferenceServiceLifetimeTest, AFreshProcessNumbersUsersFromZeroAndRefusesUseAfterShutdown) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const char16_t* arguments[] = {u"/opt/game/game.bin"};
        KSStartRuntime(1, arguments);
        KSUserPreferenceService* service = KSUserPreferenceService::GetInstance();
        KSUserId user;
        for (uint32_t i = 0; i < 4; ++i)
          if (service->CreateUser(user).GetValue() != i) std::_Exit(1);
        if (Read(service->GetRegistry(KSUserId(0)), "User.SigninStatus") != 1) std::_Exit(2);
        if (KSUserPreferenceService::GetInstance() != service) std::_Exit(3);
        KSShutdownRuntime();
        const std::string message = PanicMessageOf([] { KSUserPreferenceService::GetInstance(); });
        std::_Exit(message == "Dead Reference Detected." ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace

} // namespace user_preference_service_test
