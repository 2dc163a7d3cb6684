// Tests of the mapping rules under both threading policies: contexts and
// their defaults, identity-based overwrite, the bound adjustment, the stick
// rectangles, key checks, mapper sets and the plain and filtered iterators.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/input/KSUserInputMapper.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

namespace ks_user_input_mapper_test {

namespace {

using KSUI::MappingCondition;

constexpr uint32_t kShiftMask = 1;

template <class Policy> class MapperTest : public ::testing::Test {
protected:
  KSUI::KSUserInputMapper<Policy> mapper{KSGetRuntimeHeapAllocator()};
};
using Policies = ::testing::Types<KSKR::KSMultiThreadingPolicy, KSKR::KSSingleThreadingPolicy>;
TYPED_TEST_SUITE(MapperTest, Policies);

TEST(MappingContext, FreshContextsReportNoKeysAndZeroFields) {
  KSUID::A2AMappingContext a2a;
  KSUID::D2DMappingContext d2d;
  KSUID::A2DMappingContext a2d;
  KSUID::D2AMappingContext d2a;
  KSUID::AA2DMappingContext aa2d;
  const KSUI::KSUserInputMappingContext* all[] = {&a2a, &d2d, &a2d, &d2a, &aa2d};
  for (const auto* c : all) {
    EXPECT_EQ(c->GetDestinationKey(), -1);
    EXPECT_EQ(c->GetSourceKey(0), -1);
    EXPECT_EQ(c->GetSourceKey(1), -1);
    EXPECT_EQ(c->GetRequiredModifiers(), 0u);
    EXPECT_EQ(c->GetExcludedModifiers(), 0u);
    EXPECT_EQ(c->GetFlags(), 0u);
  }
  EXPECT_EQ(a2d.GetLowerBound(), 0.0f);
  EXPECT_EQ(d2a.GetValue(), 0.0f);
  EXPECT_EQ(aa2d.GetUpperBound(1), 0.0f);
}

TEST(MappingContext, KindsAnswerTheirShape) {
  struct Row {
    KSUI::KSUserInputMappingContext* context;
    bool sourceAnalog, destinationAnalog;
    int32_t sources;
  };
  KSUID::A2AMappingContext a2a;
  KSUID::D2DMappingContext d2d;
  KSUID::A2DMappingContext a2d;
  KSUID::D2AMappingContext d2a;
  KSUID::AA2DMappingContext aa2d;
  const Row rows[] = {{&a2a, true, true, 1},
                      {&d2d, false, false, 1},
                      {&a2d, true, false, 1},
                      {&d2a, false, true, 1},
                      {&aa2d, true, false, 2}};
  for (const Row& r : rows) {
    EXPECT_EQ(r.context->IsSourceAnalog(), r.sourceAnalog);
    EXPECT_EQ(r.context->IsDestinationAnalog(), r.destinationAnalog);
    EXPECT_EQ(r.context->GetSourceCount(), r.sources);
  }
}

TEST(MappingContext, SettersReadBack) {
  KSUID::AA2DMappingContext aa2d;
  aa2d.Set(9, 3, 4, -1.0f, 1.0f, 0.5f, 1.0f, 1, 2, 1);
  EXPECT_EQ(aa2d.GetLowerBound(0), -1.0f);
  EXPECT_EQ(aa2d.GetUpperBound(0), 1.0f);
  EXPECT_EQ(aa2d.GetLowerBound(1), 0.5f);
  EXPECT_EQ(aa2d.GetUpperBound(1), 1.0f);
  EXPECT_EQ(aa2d.GetSourceKey(0), 3);
  EXPECT_EQ(aa2d.GetSourceKey(1), 4);
  KSUID::D2DMappingContext d2d;
  d2d.Set(5, 70, 0x1, 0x8, 1);
  // A single-source context answers its one source for any index.
  EXPECT_EQ(d2d.GetSourceKey(1), 70);
  EXPECT_EQ(d2d.GetExcludedModifiers(), 0x8u);
  KSUID::A2AMappingContext a2a;
  a2a.Set(1, 2);
  EXPECT_EQ(a2a.GetRequiredModifiers(), 0u);
}

TYPED_TEST(MapperTest, SameIdentityOverwritesDifferentMasksAdd) {
  auto& m = this->mapper;
  m.AddD2D(10, 70, MappingCondition{0, 0, 0});
  m.AddD2D(10, 70, MappingCondition{0, 0, 1});
  ASSERT_EQ(m.GetD2DCount(), 1);
  EXPECT_EQ(m.FindD2D(10, 70, 0, 0)->GetFlags(), 1u);
  m.AddD2D(10, 70, MappingCondition{0, 0x8, 0});
  EXPECT_EQ(m.GetD2DCount(), 2);
  EXPECT_NE(m.FindD2D(10, 70, 0, 0x8), m.FindD2D(10, 70, 0, 0));

  m.AddA2A(1, 3);
  m.AddA2A(1, 3);
  m.AddA2A(1, 4);
  EXPECT_EQ(m.GetA2ACount(), 2);

  m.AddD2A(2, 8, 0.5f, MappingCondition{});
  m.AddD2A(2, 8, -1.0f, MappingCondition{1, 0, 0});
  m.AddD2A(2, 8, 0.25f, MappingCondition{});
  EXPECT_EQ(m.GetD2ACount(), 2);
  EXPECT_EQ(m.FindD2A(2, 8, 0, 0)->GetValue(), 0.25f);

  m.AddAA2D(7, 3, 4, 0.0f, 1.0f, 0.0f, 1.0f, MappingCondition{});
  m.AddAA2D(7, 3, 4, 0.5f, 1.0f, -1.0f, 1.0f, MappingCondition{0, 0, 1});
  ASSERT_EQ(m.GetAA2DCount(), 1);
  const KSUID::AA2DMappingContext* aa = m.FindAA2D(7, 3, 4, 0, 0);
  EXPECT_FLOAT_EQ(aa->GetLowerBound(0), 0.499f);
  EXPECT_FLOAT_EQ(aa->GetLowerBound(1), -1.001f);
  EXPECT_EQ(aa->GetFlags(), 1u);
  EXPECT_EQ(m.FindA2A(1, 5), nullptr);
}

TYPED_TEST(MapperTest, BoundAdjustmentInSinglePrecision) {
  struct Row {
    float lower, upper, storedLower, storedUpper;
  };
  const Row rows[] = {{0.5f, 1.0f, 0.5f - 0.001f, 1.0f + 0.001f},
                      {-1.0f, 0.0f, -1.0f - 0.001f, -0.0001f + 0.001f},
                      {0.0f, 1.0f, 0.0001f - 0.001f, 1.0f + 0.001f},
                      {0.0f, 0.0f, 0.0f - 0.001f, -0.0001f + 0.001f}};
  int32_t key = 0;
  for (const Row& r : rows) {
    this->mapper.AddA2D(key, 3, r.lower, r.upper, MappingCondition{});
    const KSUID::A2DMappingContext* c = this->mapper.FindA2D(key, 3, 0, 0);
    EXPECT_EQ(c->GetLowerBound(), r.storedLower) << key;
    EXPECT_EQ(c->GetUpperBound(), r.storedUpper) << key;
    ++key;
  }
  // The figures the rules are written against.
  EXPECT_NEAR(this->mapper.FindA2D(1, 3, 0, 0)->GetUpperBound(), 0.0009f, 1e-7f);
  EXPECT_NEAR(this->mapper.FindA2D(2, 3, 0, 0)->GetLowerBound(), -0.0009f, 1e-7f);
  // An endpoint at 0 still contains 0 after the widening.
  EXPECT_LE(this->mapper.FindA2D(1, 3, 0, 0)->GetLowerBound(), 0.0f);
  EXPECT_GE(this->mapper.FindA2D(1, 3, 0, 0)->GetUpperBound(), 0.0f);
}

TYPED_TEST(MapperTest, StickFunctionsBuildTheirRanges) {
  auto& m = this->mapper;
  m.AddStickDirections(/*+Y*/ 20, /*-Y*/ 21, /*-X*/ 22, /*+X*/ 23, 3, 4, 0.5f, 1.0f, 0.5f, MappingCondition{});
  ASSERT_EQ(m.GetAA2DCount(), 4);
  struct Row {
    int32_t key;
    float lx, ux, ly, uy;
  };
  const Row rows[] = {{22, -1.001f, -0.499f, -1.001f, 1.001f},
                      {23, 0.499f, 1.001f, -1.001f, 1.001f},
                      {21, -1.001f, 1.001f, -1.001f, -0.499f},
                      {20, -1.001f, 1.001f, 0.499f, 1.001f}};
  int i = 0;
  for (auto it = m.GetAA2DContexts(); it.IsValid(); ++it, ++i) {
    const Row& r = rows[i];
    const KSUID::AA2DMappingContext* c = *it;
    EXPECT_EQ(c->GetDestinationKey(), r.key);
    EXPECT_EQ(c->GetSourceKey(0), 3);
    EXPECT_EQ(c->GetSourceKey(1), 4);
    EXPECT_FLOAT_EQ(c->GetLowerBound(0), r.lx) << r.key;
    EXPECT_FLOAT_EQ(c->GetUpperBound(0), r.ux) << r.key;
    EXPECT_FLOAT_EQ(c->GetLowerBound(1), r.ly) << r.key;
    EXPECT_FLOAT_EQ(c->GetUpperBound(1), r.uy) << r.key;
  }
  EXPECT_EQ(i, 4);

  KSUI::KSUserInputMapper<TypeParam> h(KSGetRuntimeHeapAllocator());
  h.AddStickHorizontal(30, 31, 6, 7, 0.25f, 1.0f, 0.0f, MappingCondition{});
  h.AddStickVertical(32, 33, 6, 6, 0.25f, 1.0f, 0.0f, MappingCondition{});
  ASSERT_EQ(h.GetAA2DCount(), 4);
  auto it = h.GetAA2DContexts();
  const int32_t order[] = {30, 31, 33, 32};
  for (int32_t k : order) {
    EXPECT_EQ((*it)->GetDestinationKey(), k);
    ++it;
  }
  EXPECT_EQ(h.FindAA2D(32, 6, 6, 0, 0)->GetSourceKey(1), 6);
}

TYPED_TEST(MapperTest, KeysOutOfRangePanicAtBuildTime) {
  auto& m = this->mapper;
  const MappingCondition none{};
  EXPECT_NE(PanicMessageOf([&] { m.AddD2D(256, 0, none); }), "");
  EXPECT_NE(PanicMessageOf([&] { m.AddD2D(0, -1, none); }), "");
  EXPECT_NE(PanicMessageOf([&] { m.AddA2A(128, 0); }), "");
  EXPECT_NE(PanicMessageOf([&] { m.AddD2A(0, 256, 1.0f, none); }), "");
  EXPECT_NE(PanicMessageOf([&] { m.AddA2D(0, 128, 0.0f, 1.0f, none); }), "");
  EXPECT_NE(PanicMessageOf([&] { m.AddAA2D(0, 3, 200, 0.0f, 1.0f, 0.0f, 1.0f, none); }), "");
  EXPECT_EQ(m.GetD2DCount() + m.GetA2ACount() + m.GetD2ACount() + m.GetA2DCount() + m.GetAA2DCount(), 0);
  // The last keys of each range are accepted.
  m.AddD2D(255, 255, none);
  m.AddA2A(127, 127);
  EXPECT_EQ(m.GetD2DCount(), 1);
}

TYPED_TEST(MapperTest, ContextsLiveOnTheMappersAllocatorAndAFailedOnePanics) {
  TestAllocator heap;
  {
    KSUI::KSUserInputMapper<TypeParam> m(&heap);
    const size_t empty = heap.liveBlocks;
    m.AddA2A(0, 3);
    m.AddD2D(1, 70, MappingCondition{});
    m.AddD2A(2, 8, 1.0f, MappingCondition{});
    m.AddA2D(3, 4, 0.5f, 1.0f, MappingCondition{});
    m.AddAA2D(4, 3, 4, 0.5f, 1.0f, 0.5f, 1.0f, MappingCondition{});
    EXPECT_GE(heap.liveBlocks, empty + 5);
    heap.budget = 0;
    const std::string message = PanicMessageOf([&] { m.AddD2D(9, 71, MappingCondition{}); });
    EXPECT_NE(message.find("mapping context"), std::string::npos) << message;
    EXPECT_EQ(m.GetD2DCount(), 1);
    // Overwriting an existing rule needs no memory.
    m.AddD2D(1, 70, MappingCondition{0, 0, 1});
    EXPECT_EQ(m.FindD2D(1, 70, 0, 0)->GetFlags(), 1u);
  }
  EXPECT_EQ(heap.liveBlocks, 0u);
}

TYPED_TEST(MapperTest, FilteredQueriesVisitMatchesInListOrder) {
  auto& m = this->mapper;
  EXPECT_TRUE(m.GetA2DContextsBySource(3).IsEnd());
  EXPECT_TRUE(m.GetA2AContexts().IsEnd());
  m.AddA2D(10, 3, 0.5f, 1.0f, MappingCondition{});
  m.AddA2D(11, 4, 0.5f, 1.0f, MappingCondition{});
  m.AddA2D(12, 3, -1.0f, -0.5f, MappingCondition{});
  m.AddA2D(10, 5, -1.0f, -0.5f, MappingCondition{});
  std::vector<int32_t> seen;
  for (auto it = m.GetA2DContextsBySource(3); it.IsValid(); ++it)
    seen.push_back((*it)->GetDestinationKey());
  EXPECT_EQ(seen, (std::vector<int32_t>{10, 12}));
  seen.clear();
  for (auto it = m.GetA2DContextsByDestination(10); it.IsValid(); ++it)
    seen.push_back((*it)->GetSourceKey(0));
  EXPECT_EQ(seen, (std::vector<int32_t>{3, 5}));
  EXPECT_TRUE(m.GetA2DContextsBySource(9).IsEnd());

  m.AddAA2D(40, 3, 4, 0.0f, 1.0f, 0.0f, 1.0f, MappingCondition{});
  m.AddAA2D(41, 4, 3, 0.0f, 1.0f, 0.0f, 1.0f, MappingCondition{});
  auto pair = m.GetAA2DContextsBySources(4, 3);
  ASSERT_TRUE(pair.IsValid());
  EXPECT_EQ((*pair)->GetDestinationKey(), 41);
  ++pair;
  EXPECT_TRUE(pair.IsEnd());
}

TYPED_TEST(MapperTest, DigitalRulesOfTheKeysDownComeInRuleOrder) {
  auto& m = this->mapper;
  uint32_t down[8] = {};
  int32_t picked[4] = {};
  EXPECT_EQ(m.CollectD2DWithSourcesDown(down, picked, 4), 0) << "no rules";
  m.AddD2D(10, 200, {});
  m.AddD2D(11, 3, {});
  m.AddD2D(12, 200, {kShiftMask, 0, 0});
  m.AddD2D(13, 40, {});
  m.AddD2D(14, 3, {0, kShiftMask, 0});
  m.AddD2D(11, 3, {0, 0, 1}); // the same rule again: no new entry
  auto collect = [&](std::vector<int32_t> keys, int32_t capacity) {
    uint32_t words[8] = {};
    for (int32_t key : keys)
      words[key >> 5] |= 1u << (key & 31);
    std::vector<int32_t> indices(static_cast<size_t>(capacity));
    const int32_t count = m.CollectD2DWithSourcesDown(words, indices.data(), capacity);
    if (count < 0) return std::vector<int32_t>{-1};
    indices.resize(static_cast<size_t>(count));
    std::vector<int32_t> destinations;
    for (int32_t index : indices)
      destinations.push_back(m.GetD2DContext(index)->GetDestinationKey());
    return destinations;
  };
  EXPECT_EQ(collect({3, 40, 200}, 8), (std::vector<int32_t>{10, 11, 12, 13, 14}));
  EXPECT_EQ(collect({200, 3}, 8), (std::vector<int32_t>{10, 11, 12, 14}));
  EXPECT_EQ(collect({40, 41, 255}, 8), std::vector<int32_t>{13}) << "keys without rules add nothing";
  EXPECT_EQ(collect({3, 40, 200}, 5), (std::vector<int32_t>{10, 11, 12, 13, 14}));
  EXPECT_EQ(collect({3, 40, 200}, 4), std::vector<int32_t>{-1}) << "more rules than room";
  EXPECT_EQ(m.GetD2DCount(), 5);
}

TEST(ContextPredicator, MinusOneMatchesAnyKeyAndSourceOneAsksSingleSources) {
  KSUID::D2DMappingContext d;
  d.Set(5, 70, 0, 0, 0);
  KSUID::AA2DMappingContext aa;
  aa.Set(6, 3, 4, 0, 1, 0, 1, 0, 0, 0);
  struct Row {
    int32_t destination, source0, source1;
    bool d2d, aa2d;
  };
  const Row rows[] = {{-1, -1, -1, true, true},  {5, -1, -1, true, false}, {-1, 70, -1, true, false},
                      {-1, -1, 70, true, false}, {-1, 3, 4, false, true},  {-1, 4, 3, false, false},
                      {6, 3, -1, false, true},   {6, -1, 3, false, false}};
  for (const Row& r : rows) {
    KSUID::ContextPredicator p(r.destination, r.source0, r.source1);
    EXPECT_EQ(p.Matches(d), r.d2d) << r.destination << " " << r.source0 << " " << r.source1;
    EXPECT_EQ(p.Matches(aa), r.aa2d) << r.destination << " " << r.source0 << " " << r.source1;
  }
}

TEST(SentineledIterator, WalksIntegersAndCopies) {
  KSUT::KSVector<int32_t> empty(KSGetRuntimeHeapAllocator());
  EXPECT_TRUE(KSUID::SentineledIterator<int32_t>(empty).IsEnd());
  KSUT::KSVector<int32_t> values(KSGetRuntimeHeapAllocator());
  values.push_back(4);
  values.push_back(9);
  KSUID::SentineledIterator<int32_t> it(values);
  KSUID::SentineledIterator<int32_t> copy(it);
  EXPECT_TRUE(it == copy);
  EXPECT_EQ(*it, 4);
  ++it;
  EXPECT_FALSE(it == copy);
  EXPECT_EQ(*it, 9);
  ++it;
  EXPECT_TRUE(it.IsEnd());
  EXPECT_TRUE(it == KSUID::SentineledIterator<int32_t>(empty));
}

TYPED_TEST(MapperTest, MapperSetKeepsEntriesInOrder) {
  KSUI::KSUserInputMapperSet<TypeParam> set(KSGetRuntimeHeapAllocator());
  EXPECT_EQ(set.GetCount(), 0);
  set.Add(&this->mapper, nullptr, true);
  set.Add(&this->mapper, nullptr, false);
  ASSERT_EQ(set.GetCount(), 2);
  EXPECT_EQ(set.GetMapper(1), &this->mapper);
  EXPECT_TRUE(set.IsKeptOnReset(0));
  EXPECT_FALSE(set.IsKeptOnReset(1));
}

} // namespace

} // namespace ks_user_input_mapper_test
