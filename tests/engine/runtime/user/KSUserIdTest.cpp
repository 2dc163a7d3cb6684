// Tests of the user identity: validity, comparisons and the generator.
#include "engine/runtime/user/KSUserId.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ks_user_id_test {

namespace {

using KSUP::KSUserID;

TEST(UserIdTest, DefaultIsNoUserAndComparesAsUnsigned) {
  EXPECT_FALSE(KSUserID().IsValid());
  EXPECT_TRUE(KSUserID() == KSUserID());
  EXPECT_FALSE(KSUserID() != KSUserID());
  const KSUserID none, last(0xFFFFFFFEu), zero(0);
  EXPECT_TRUE(last.IsValid());
  EXPECT_TRUE(last < none);
  EXPECT_TRUE(none > last);
  EXPECT_TRUE(zero < last && zero < none);
  EXPECT_FALSE(zero > zero);
  EXPECT_TRUE(zero != last);
}

TEST(UserIdTest, AFreshProcessGeneratesZeroThenOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        KSUserID a;
        KSUserID b;
        KSUserID::Generate(a);
        KSUserID::Generate(b);
        std::_Exit(a.GetValue() == 0 && b.GetValue() == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace

} // namespace ks_user_id_test
