// Reflected calls of virtual members: the call must reach the override of the
// object's own class, whatever class registered the member.
#include <gtest/gtest.h>

#include "engine/runtime/reflection/KSConcreteMethodInvoker.h"
#include "engine/runtime/reflection/KSRuntimeClass.h"

namespace vi {

struct Base {
  virtual ~Base() = default;
  virtual void Set(int32_t value) { base = value; }
  virtual int32_t Get() const { return base; }
  int32_t base = 0;
};
struct Derived : Base {
  void Set(int32_t value) override { derived = value * 2; }
  int32_t Get() const override { return derived; }
  int32_t derived = 0;
};

} // namespace vi

namespace {

using KSRF::KSMethodInvokeContext;
using KSUT::KSMakeTypeList;

TEST(KSVirtualMethodInvokeTest, ReachesTheOverrideOfTheTarget) {
  KSRF::KSConcreteMethodInvoker<vi::Base, void, KSMakeTypeList<int32_t>, false> set(&vi::Base::Set);
  KSRF::KSConcreteMethodInvoker<vi::Base, int32_t, KSMakeTypeList<>, true> get(&vi::Base::Get);
  vi::Derived derived;
  KSMethodInvokeContext call(false);
  call.SetTarget({nullptr, static_cast<vi::Base*>(&derived)});
  call.SetInt(0, 21);
  ASSERT_TRUE(set.Invoke(&call));
  EXPECT_EQ(derived.derived, 42);
  EXPECT_EQ(derived.base, 0);

  KSMethodInvokeContext read(false);
  read.SetTarget({nullptr, static_cast<vi::Base*>(&derived)});
  ASSERT_TRUE(get.Invoke(&read));
  EXPECT_EQ(read.GetResult().GetNumber(), 42.0);
}

} // namespace
