// The event list a queue keeps for its client: a pushed event exists once,
// in the list, so the only reference it holds is the one the client lets go.
#include <gtest/gtest.h>

#include "engine/resource/manager/KSResourceEventList.h"
#include "tests/support/TestAllocator.h"

namespace ks_resource_event_list_test {

namespace {

// Stands for an event holding a counted handle: every live copy is one
// reference.
struct CountedEvent {
  static inline int live = 0;
  static inline int copies = 0;
  int code = 0;

  CountedEvent() { ++live; }
  explicit CountedEvent(int c) : code(c) { ++live; }
  CountedEvent(const CountedEvent& other) : code(other.code) {
    ++live;
    ++copies;
  }
  CountedEvent& operator=(const CountedEvent& other) = default;
  ~CountedEvent() { --live; }
};

class ResourceEventListTest : public ::testing::Test {
protected:
  void SetUp() override {
    CountedEvent::live = 0;
    CountedEvent::copies = 0;
  }
  TestAllocator allocator_;
};

TEST_F(ResourceEventListTest, APushedEventIsTheOnlyReferenceAndGoesWithItsDiscard) {
  KSRS::KSResourceEventList<CountedEvent> events;
  ASSERT_TRUE(events.Create(&allocator_));
  ASSERT_TRUE(events.Push(3));
  ASSERT_TRUE(events.Push(1));
  // Nothing was copied on the pushing side: once the client discards an
  // event, no reference to it is left anywhere.
  EXPECT_EQ(CountedEvent::copies, 0);
  EXPECT_EQ(CountedEvent::live, 2);

  CountedEvent seen;
  ASSERT_TRUE(events.Peek(seen));
  EXPECT_EQ(seen.code, 3);
  events.Discard();
  EXPECT_EQ(CountedEvent::live, 2); // the next event and the client's copy
  ASSERT_TRUE(events.Peek(seen));
  EXPECT_EQ(seen.code, 1);
  events.Discard();
  EXPECT_EQ(events.Count(), 0u);
  EXPECT_EQ(CountedEvent::live, 1);
}

TEST_F(ResourceEventListTest, APushAfterDestroyIsRefusedAndLeavesNothing) {
  KSRS::KSResourceEventList<CountedEvent> events;
  ASSERT_TRUE(events.Create(&allocator_));
  ASSERT_TRUE(events.Push(5));
  events.Destroy();
  EXPECT_EQ(CountedEvent::live, 0);
  EXPECT_FALSE(events.Push(6));
  EXPECT_EQ(CountedEvent::live, 0);
}

} // namespace

} // namespace ks_resource_event_list_test
