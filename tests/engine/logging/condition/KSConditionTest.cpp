#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/logging/condition/FilterByID.h"
#include "engine/logging/condition/KSConditionalAppender.h"
#include "tests/engine/logging/LoggingTestSupport.h"

using namespace logtest;
using KSLG::Condition::FilterByID;

namespace {

using FilterTest = LoggingTest;

bool Accepts(const FilterByID& filter, KSLG::KSLogLevel level) {
  KSLG::KSLogEvent event(Manager()->GetLoggingAllocator(), Manager()->GetMessageAllocator());
  event.level = level;
  return filter.Check(event);
}

struct FilterCase {
  const char* name;
  void (*setUp)(FilterByID&);
  std::vector<std::pair<KSLG::KSLogLevel, bool>> expected;
};

const FilterCase kFilterCases[] = {
    {"NewRejectsAll", [](FilterByID&) {}, {{0, false}, {KSLG::KS_LOG_LEVEL_ERROR, false}, {-1, false}}},
    {"ExactId",
     [](FilterByID& f) { f.AddId(1400000001); },
     {{1400000001, true}, {1400000002, false}, {1300000001, false}}},
    {"LowerOnly",
     [](FilterByID& f) { f.SetLower(1300000001); },
     {{1300000000, false}, {1300000001, true}, {1500000001, true}, {2000000000, true}}},
    {"LowerAndUpperInclusive",
     [](FilterByID& f) {
       f.SetLower(1300000001);
       f.SetUpper(1400000001);
     },
     {{1300000000, false}, {1300000001, true}, {1400000001, true}, {1400000002, false}}},
    {"UpperOnlyIgnoresTheSet",
     [](FilterByID& f) {
       f.AddId(500);
       f.SetUpper(100);
     },
     {{0, true}, {100, true}, {101, false}, {500, false}}},
    {"AddIdReturnsToSetMode",
     [](FilterByID& f) {
       f.SetLower(5);
       f.SetUpper(100);
       f.AddId(7);
     },
     {{7, true}, {50, false}, {1000, false}}},
    {"LaterUpperDoesNotBringLowerBack",
     [](FilterByID& f) {
       f.SetLower(50);
       f.AddId(7);
       f.SetUpper(100);
     },
     {{10, true}, {100, true}, {101, false}}},
    {"ClearIdInSetMode",
     [](FilterByID& f) {
       f.AddId(7);
       f.ClearId();
     },
     {{7, false}}},
    {"ClearIdInRangeMode",
     [](FilterByID& f) {
       f.SetUpper(10);
       f.ClearId();
     },
     {{7, true}}},
    {"RemoveId",
     [](FilterByID& f) {
       f.AddId(7);
       f.AddId(8);
       f.RemoveId(7);
       f.RemoveId(99);
     },
     {{7, false}, {8, true}}},
    {"NegativeIsLargeUnsigned", [](FilterByID& f) { f.SetUpper(2000000000); }, {{-1, false}, {5, true}}},
};

TEST_F(FilterTest, DecidesByTheTable) {
  for (const FilterCase& entry : kFilterCases) {
    SCOPED_TRACE(entry.name);
    FilterByID filter;
    entry.setUp(filter);
    for (const auto& [level, accepted] : entry.expected)
      EXPECT_EQ(Accepts(filter, level), accepted) << level;
  }
}

// A condition answering what it is told, counting its destructions.
class FixedCondition : public KSLG::KSLogCondition {
public:
  FixedCondition(bool answer, int32_t* destroyed) : answer_(answer), destroyed_(destroyed) {}
  ~FixedCondition() override { ++*destroyed_; }
  bool Check(const KSLG::KSLogEvent&) const override { return answer_; }

private:
  bool answer_;
  int32_t* destroyed_;
};

class ConditionalAppenderTest : public LoggingTest {
protected:
  void SetUp() override {
    LoggingTest::SetUp();
    first = AddMemoryAppender(u"First", nullptr);
    second = AddMemoryAppender(u"Second", nullptr);
  }
  void Deliver(KSLG::KSAppender& appender) {
    KSLG::KSLogEvent* event = MakeTestEvent(u"routed");
    appender.DoAppend(*event);
    KSLG::KSDestroyLogEvent(event);
  }
  FixedCondition* Condition(bool answer) {
    return KSNewObject<FixedCondition>(Manager()->GetLoggingAllocator(), answer, &destroyed);
  }

  MemoryAppender* first = nullptr;
  MemoryAppender* second = nullptr;
  int32_t destroyed = 0;
};

struct RouteCase {
  bool hasCondition;
  bool answer;
  int32_t defaultAllow; // -1: never called
  bool secondTarget;
  size_t toFirst;
  size_t toSecond;
};

const RouteCase kRoutes[] = {
    {false, true, -1, true, 0, 0},  {true, true, -1, true, 1, 0},  {true, false, -1, true, 0, 1},
    {true, true, 1, true, 1, 0},    {true, true, 0, true, 0, 1},   {true, false, 0, true, 1, 0},
    {true, false, -1, false, 0, 0}, {true, true, -1, false, 1, 0},
};

TEST_F(ConditionalAppenderTest, RoutesByTheAnswerAndTheSelector) {
  for (const RouteCase& route : kRoutes) {
    SCOPED_TRACE(testing::Message() << route.hasCondition << route.answer << route.defaultAllow << route.secondTarget);
    const size_t firstBefore = first->records.Count();
    const size_t secondBefore = second->records.Count();
    KSLG::KSConditionalAppender conditional;
    ASSERT_TRUE(conditional.SetAppender(first, route.secondTarget ? second : nullptr));
    if (route.hasCondition) conditional.SetFilter(Condition(route.answer));
    if (route.defaultAllow >= 0) conditional.SetDefaultAllow(route.defaultAllow == 1);
    Deliver(conditional);
    EXPECT_EQ(first->records.Count() - firstBefore, route.toFirst);
    EXPECT_EQ(second->records.Count() - secondBefore, route.toSecond);
  }
}

TEST_F(ConditionalAppenderTest, OwnsItsConditionAndNotItsTargets) {
  {
    KSLG::KSConditionalAppender conditional;
    ASSERT_TRUE(conditional.SetAppender(first, second));
    EXPECT_EQ(conditional.GetAppender(true), first);
    EXPECT_EQ(conditional.GetAppender(false), second);
    FixedCondition* held = Condition(true);
    conditional.SetFilter(held);
    conditional.SetFilter(held); // the same one again is kept, not destroyed
    EXPECT_EQ(destroyed, 0);
    conditional.SetFilter(Condition(true));
    EXPECT_EQ(destroyed, 1);
    conditional.SetFilter(nullptr);
    EXPECT_EQ(destroyed, 2);
    Deliver(conditional);
    EXPECT_EQ(first->records.Count(), 0u);
    conditional.SetFilter(Condition(false));
    EXPECT_NE(conditional.ResetFilter(false), nullptr);
    EXPECT_EQ(destroyed, 3);
    EXPECT_NE(dynamic_cast<FilterByID*>(conditional.GetFilter()), nullptr);
    conditional.SetFilter(Condition(true));
  }
  EXPECT_EQ(destroyed, 4);
  EXPECT_TRUE(repository->ExistsAppender(u"First"));
}

TEST_F(ConditionalAppenderTest, RefusesTargetsThatLeadBackToItself) {
  KSLG::KSConditionalAppender a;
  KSLG::KSConditionalAppender b;
  KSLG::KSConditionalAppender c;
  EXPECT_FALSE(a.SetAppender(&a, nullptr));
  EXPECT_FALSE(a.SetAppender(nullptr, &a));
  ASSERT_TRUE(a.SetAppender(&b, first));
  ASSERT_TRUE(b.SetAppender(second, &c));
  EXPECT_FALSE(c.SetAppender(&a, nullptr));
  EXPECT_EQ(c.GetAppender(true), nullptr);
  EXPECT_TRUE(c.SetAppender(first, second)); // sharing targets is no loop
  a.SetFilter(Condition(true));
  b.SetFilter(Condition(false));
  c.SetFilter(Condition(true));
  Deliver(a); // a -> b -> c -> first
  EXPECT_EQ(first->records.Count(), 1u);
  EXPECT_EQ(second->records.Count(), 0u);
}

} // namespace
