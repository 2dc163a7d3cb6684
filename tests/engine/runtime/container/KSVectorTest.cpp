#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runtime/container/KSFixedVector.h"
#include "engine/runtime/container/KSVector.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

namespace {

using IntVector = KSUT::KSVector<int32_t>;

TEST(KSVectorTest, AppendingGrowsByHalfTheCapacityAtLeastToTheSizeNeeded) {
  TestAllocator heap;
  IntVector v(&heap);
  std::vector<size_t> capacities;
  for (int32_t i = 0; i < 28; ++i) {
    v.push_back(i);
    if (capacities.empty() || capacities.back() != v.capacity()) capacities.push_back(v.capacity());
  }
  EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 3, 4, 6, 9, 13, 19, 28}));
  for (int32_t i = 0; i < 28; ++i)
    EXPECT_EQ(v[i], i);
}

TEST(KSVectorTest, EveryGrowingOperationFollowsTheSameRule) {
  struct Case {
    const char* name;
    void (*grow)(IntVector&);
    size_t capacity;
  };
  // Each starts from 4 elements in a block of 4.
  const Case cases[] = {
      {"push_back", [](IntVector& v) { v.push_back(9); }, 6},
      {"emplace_back", [](IntVector& v) { v.emplace_back(9); }, 6},
      {"insert one", [](IntVector& v) { v.insert(v.begin(), 9); }, 6},
      {"emplace", [](IntVector& v) { v.emplace(v.begin() + 2, 9); }, 6},
      {"insert count beyond half", [](IntVector& v) { v.insert(v.end(), 10, 9); }, 14},
      {"insert range",
       [](IntVector& v) {
         v.insert(v.begin(), {1, 2, 3});
       },
       7},
      {"resize", [](IntVector& v) { v.resize(5); }, 6},
      {"resize with value", [](IntVector& v) { v.resize(5, 9); }, 6},
      {"append", [](IntVector& v) { v.Append(IntVector(1, 7, v.GetAllocator())); }, 6},
  };
  TestAllocator heap;
  for (const Case& c : cases) {
    IntVector v(&heap);
    v.reserve(4);
    v.assign({0, 1, 2, 3});
    c.grow(v);
    EXPECT_EQ(v.capacity(), c.capacity) << c.name;
  }
}

TEST(KSVectorTest, AFailedGrowthInsideATransactionLeavesTheVectorUnchanged) {
  TestAllocator heap;
  KSUT::KSVector<std::string> v(&heap);
  v.reserve(2);
  v.push_back("first");
  v.push_back("second");
  const std::string* storage = v.data();
  heap.budget = 0;

  const std::vector<std::pair<const char*, void (*)(KSUT::KSVector<std::string>&)>> operations = {
      {"push_back", [](KSUT::KSVector<std::string>& x) { x.push_back("third"); }},
      {"insert", [](KSUT::KSVector<std::string>& x) { x.insert(x.begin(), "third"); }},
      {"resize", [](KSUT::KSVector<std::string>& x) { x.resize(3); }},
      {"append self", [](KSUT::KSVector<std::string>& x) { x.Append(x); }},
  };
  for (const auto& [name, operation] : operations) {
    auto* run = operation;
    EXPECT_FALSE(KSKR::KSAllocationTransaction::Run([&] { run(v); })) << name;
    ASSERT_EQ(v.size(), 2u) << name;
    EXPECT_EQ(v.capacity(), 2u) << name;
    EXPECT_EQ(v.data(), storage) << name;
    EXPECT_EQ(v[0], "first") << name;
    EXPECT_EQ(v[1], "second") << name;
  }
  EXPECT_EQ(PanicMessageOf([&] { v.push_back("third"); }), "Transaction failed. See above message for detail.");

  heap.budget = SIZE_MAX;
  EXPECT_TRUE(KSKR::KSAllocationTransaction::Run([&] { v.push_back("third"); }));
  EXPECT_EQ(v.size(), 3u);
}

TEST(KSVectorTest, ElementsOfTheVectorItselfSurviveTheGrowthTheyCause) {
  KSUT::KSVector<std::string> v;
  v.reserve(2);
  v.push_back(std::string(40, 'a'));
  v.push_back(std::string(40, 'b'));
  v.push_back(v[0]);
  v.emplace_back(v[1]);
  ASSERT_EQ(v.size(), 4u);
  v.shrink_to_fit();
  v.insert(v.begin(), v[3]);
  v.shrink_to_fit();
  v.insert(v.end(), 2, v[1]);
  v.shrink_to_fit();
  v.resize(v.size() + 1, v[0]);
  v.shrink_to_fit();
  v.Append(v);
  const std::string a(40, 'a'), b(40, 'b');
  const std::vector<std::string> once = {b, a, b, a, b, a, a, b};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(std::vector<std::string>(v.begin(), v.end()), twice);
}

TEST(KSVectorTest, CopiesTakeTheSourceHeapAndAssignmentKeepsItsOwn) {
  TestAllocator first;
  TestAllocator second;
  {
    IntVector a(&first);
    a.assign({1, 2, 3});
    IntVector copy(a);
    EXPECT_EQ(copy.GetAllocator(), &first);
    IntVector b(&second);
    b = a;
    EXPECT_EQ(b.GetAllocator(), &second);
    EXPECT_EQ(b, a);
    IntVector moved(std::move(copy));
    EXPECT_EQ(moved.GetAllocator(), &first);
    IntVector elsewhere(a, &second);
    EXPECT_EQ(elsewhere.GetAllocator(), &second);
    EXPECT_EQ(first.liveBlocks, 2u);
    EXPECT_EQ(second.liveBlocks, 2u);
  }
  EXPECT_EQ(first.liveBlocks, 0u);
  EXPECT_EQ(second.liveBlocks, 0u);
  EXPECT_EQ(IntVector().GetAllocator(), KSGetRuntimeHeapAllocator());
}

TEST(KSVectorTest, MisuseStops) {
  TestAllocator noContainers(7001, 0x11);
  const std::pair<const char*, std::string> cases[] = {
      {"index at size", PanicMessageOf([] {
         IntVector v(2);
         (void)v[2];
       })},
      {"back of empty", PanicMessageOf([] { (void)IntVector().back(); })},
      {"front of empty", PanicMessageOf([] { (void)IntVector().front(); })},
      {"pop_back of empty", PanicMessageOf([] { IntVector().pop_back(); })},
      {"erase by swap past end", PanicMessageOf([] { IntVector(3).EraseBySwap(3); })},
      {"const index", PanicMessageOf([] {
         const IntVector v(1);
         (void)v.at(5);
       })},
  };
  for (const auto& [name, message] : cases)
    EXPECT_EQ(message, "Access to out of range.") << name;
  EXPECT_EQ(PanicMessageOf([&] { IntVector v(&noContainers); }), "Tried to create container with incompatible heap.");
}

TEST(KSVectorTest, EraseBySwapMovesTheLastElementIntoTheGap) {
  IntVector v;
  v.assign({10, 11, 12, 13});
  v.EraseBySwap(1);
  EXPECT_EQ(v, (IntVector{10, 13, 12}));
  v.EraseBySwap(2);
  EXPECT_EQ(v, (IntVector{10, 13}));
  const size_t capacity = v.capacity();
  v.clear();
  EXPECT_EQ(v.capacity(), capacity);
}

struct Counted {
  static inline int32_t live = 0;
  int32_t value;
  Counted(int32_t v = 0) : value(v) { ++live; }
  Counted(const Counted& other) : value(other.value) { ++live; }
  Counted& operator=(const Counted&) = default;
  ~Counted() { --live; }
};

TEST(KSFixedVectorTest, HoldsUpToItsCapacityAndStopsBeyondIt) {
  {
    KSUT::KSFixedVector<Counted, 3> v;
    v.push_back(1);
    v.emplace_back(2);
    v.push_back(3);
    EXPECT_EQ(Counted::live, 3);
    EXPECT_EQ(PanicMessageOf([&] { v.push_back(4); }), "out of memory.");
    EXPECT_EQ(PanicMessageOf([&] { v.resize(4); }), "out of memory.");
    EXPECT_EQ(PanicMessageOf([&] { (void)v[3]; }), "access to an out of range.");
    EXPECT_EQ(v.size(), 3u);
    v.erase(0);
    EXPECT_EQ(v[0].value, 2);
    EXPECT_EQ(v[1].value, 3);
    KSUT::KSFixedVector<Counted, 3> copy(v);
    EXPECT_EQ(Counted::live, 4);
    copy.resize(1);
    EXPECT_EQ(Counted::live, 3);
    v.clear();
    EXPECT_EQ(PanicMessageOf([&] { v.pop_back(); }), "access to an out of range.");
  }
  EXPECT_EQ(Counted::live, 0);
  static_assert(alignof(KSUT::KSFixedVector<char, 5>) >= 8);
}

} // namespace
