#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runtime/KSOrderedDestruction.h"
#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"
#include "tests/support/ScopedPanicMode.h"

namespace {

std::vector<std::string>& Destroyed() {
  static std::vector<std::string> names;
  return names;
}

class Tagged : public KSOrderedDestructible {
public:
  Tagged(uint32_t key, std::string name) : KSOrderedDestructible(key), name_(std::move(name)) {}
  ~Tagged() override { Destroyed().push_back(name_); }

private:
  std::string name_;
};

Tagged* Make(uint32_t key, const char* name) { return KSNewObject<Tagged>(KSGetSystemHeapAllocator(), key, name); }

TEST(KSOrderedDestructionTest, DestroysTheHighestKeyAndTheLatestOfEqualKeysFirst) {
  while (KSDestroyLastRegistered()) {
  }
  Destroyed().clear();
  KSRegisterOrderedDestruction(Make(3, "3a"));
  KSRegisterOrderedDestruction(Make(1, "1"));
  KSRegisterOrderedDestruction(Make(3, "3b"));
  KSRegisterOrderedDestruction(Make(2, "2"));
  KSRegisterOrderedDestruction(nullptr);
  EXPECT_EQ(KSGetOrderedDestructionCount(), 4u);
  while (KSDestroyLastRegistered()) {
  }
  EXPECT_EQ(Destroyed(), (std::vector<std::string>{"3b", "3a", "2", "1"}));
  EXPECT_FALSE(KSDestroyLastRegistered());
  EXPECT_TRUE(KSGetOrderedDestructionMutex()->IsCreated());
}

TEST(KSOrderedDestructionTest, RefusesObjectsOfOtherHeaps) {
  Tagged local(1, "local");
  EXPECT_NE(PanicMessageOf([&] { KSRegisterOrderedDestruction(&local); }), "");
  EXPECT_EQ(KSGetOrderedDestructionCount(), 0u);
}

} // namespace
