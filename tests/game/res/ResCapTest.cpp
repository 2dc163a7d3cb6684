// Capsules and name tables: folding and hashing, registration, the two
// reference counts, unlinking, the heaps the table takes its memory from,
// and misuse.
#include "game/res/ResCap.h"

#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/reflection/KSRuntimeClass.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "game/sys/MemoryDomain.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace res_cap_test {

namespace {

using namespace NS_PYRN;

struct TestCap : ResCap {
  static inline int32_t destroyed = 0;
  ~TestCap() override { ++destroyed; }
};

KSKR::KSAllocator* Main() { return g_MemoryDomainAllocator[MD_MAIN]; }
KSKR::KSAllocator* Ingame() { return g_MemoryDomainAllocator[MD_INGAME]; }
size_t InUse(KSKR::KSAllocator* heap) { return heap->GetTotalSize() - heap->GetFreeSize(); }

TestCap* NewCap(KSKR::KSAllocator* heap = Main()) { return KSNewObject<TestCap>(heap); }

// Written apart from the table: 64-bit arithmetic cut to 32 bits at the end
// of every step, ASCII folding through a lookup string.
uint32_t ReferenceHash(std::u16string_view name) {
  static const std::u16string upper = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  uint64_t h = 0;
  for (char16_t c : name) {
    const size_t at = upper.find(c);
    const uint64_t unit = at == std::u16string::npos ? c : u'a' + at;
    h = (h * 137 + unit) & 0xFFFFFFFFull;
  }
  return static_cast<uint32_t>(h);
}

class ResCapTable : public ::testing::Test {
protected:
  void SetUp() override {
    mainStart_ = InUse(Main());
    TestCap::destroyed = 0;
    table.Init(Main(), Main(), kBuckets, 0);
  }
  void TearDown() override {
    table.FreeBuckets();
    EXPECT_EQ(InUse(Main()), mainStart_) << "every capsule, name and bucket went back to MAIN";
  }
  // Releases one strong reference and frees the capsule when it was the last.
  void Drop(ResCap* c) {
    if (table.Release(c)) KSDeleteObject(c);
  }
  std::vector<ResCap*> Chain(uint32_t bucket) {
    std::vector<ResCap*> out;
    table.CollectBucket(out, bucket);
    return out;
  }

  static constexpr uint32_t kBuckets = 2039;
  ResCapHashTable table;

private:
  size_t mainStart_ = 0;
};

TEST(ResCapHash, MatchesAnIndependentComputation) {
  const std::u16string names[] = {u"",
                                  u"a",
                                  u"A",
                                  u"EquipParamWeapon",
                                  u"\u00C9\u00E9",
                                  u"[Z@`]",
                                  u"\uFFFF\u0001",
                                  u"m10_00_00_00",
                                  std::u16string(300, u'Q')};
  for (const std::u16string& n : names)
    EXPECT_EQ(ResCapHashTable::Hash(n.c_str()), ReferenceHash(n));
  EXPECT_EQ(ResCapHashTable::Hash(u""), 0u);
}

TEST_F(ResCapTable, CaseOfAToZAloneIsFolded) {
  ResCap* weapon = table.InsertAndAddRef(u"EquipParamWeapon", NewCap());
  for (const char16_t* variant : {u"EquipParamWeapon", u"EQUIPPARAMWEAPON", u"equipParamWeapon"})
    EXPECT_EQ(table.Find(variant), weapon);
  // "@" and "[" sit next to "A" and "Z" and are not letters.
  ResCap* at = table.InsertAndAddRef(u"@", NewCap());
  EXPECT_EQ(table.Find(u"`"), nullptr);
  ResCap* capital = table.InsertAndAddRef(u"\u00C9", NewCap());
  ResCap* small = table.InsertAndAddRef(u"\u00E9", NewCap());
  EXPECT_NE(capital, small) << "accented letters are not folded";
  EXPECT_EQ(table.Find(u"\u00C9"), capital);
  EXPECT_EQ(table.Find(u"\u00E9"), small);
  EXPECT_EQ(table.Find(u"EquipParamWeapo"), nullptr);
  EXPECT_EQ(table.Find(u"EquipParamWeaponX"), nullptr);
  for (ResCap* c : {weapon, at, capital, small})
    Drop(c);
  EXPECT_EQ(TestCap::destroyed, 4);
}

TEST_F(ResCapTable, TheEmptyNameLivesInChainZero) {
  ResCap* empty = table.InsertAndAddRef(u"", NewCap());
  EXPECT_EQ(Chain(0), std::vector<ResCap*>{empty});
  EXPECT_EQ(table.Find(u""), empty);
  Drop(empty);
}

TEST_F(ResCapTable, NewCapsulesGoAtTheHeadOfTheirChain) {
  // Names whose hashes meet modulo the bucket count.
  const std::u16string first = u"a";
  std::u16string second;
  for (char16_t c = u'b'; second.empty(); ++c)
    for (char16_t d = u'a'; d <= u'z' && second.empty(); ++d) {
      const std::u16string candidate{c, d};
      if (ReferenceHash(candidate) % kBuckets == ReferenceHash(first) % kBuckets) second = candidate;
    }
  ResCap* a = table.InsertAndAddRef(first.c_str(), NewCap());
  ResCap* b = table.InsertAndAddRef(second.c_str(), NewCap());
  const uint32_t bucket = ReferenceHash(first) % kBuckets;
  EXPECT_EQ(Chain(bucket), (std::vector<ResCap*>{b, a}));
  Drop(b); // unlinking the head keeps the rest of the chain
  EXPECT_EQ(Chain(bucket), std::vector<ResCap*>{a});
  EXPECT_EQ(table.Find(first.c_str()), a);
  Drop(a);
  EXPECT_TRUE(Chain(bucket).empty());
}

TEST_F(ResCapTable, InsertingAPresentNameDestroysThePassedCapsuleIntoItsOwnHeap) {
  ResCap* kept = table.InsertAndAddRef(u"c0000", NewCap());
  EXPECT_STREQ(reinterpret_cast<const char*>(kept->GetName()), reinterpret_cast<const char*>(u"c0000"));
  const size_t ingameStart = InUse(Ingame());
  TestCap* surplus = NewCap(Ingame());
  ASSERT_GT(InUse(Ingame()), ingameStart);
  EXPECT_EQ(table.InsertAndAddRef(u"C0000", surplus), kept);
  EXPECT_EQ(TestCap::destroyed, 1);
  EXPECT_EQ(InUse(Ingame()), ingameStart) << "the surplus capsule's block went back to its own heap";
  EXPECT_EQ(kept->GetRefCount(), 2);
  EXPECT_EQ(table.InsertAndAddWeakRef(u"c0000", nullptr), kept) << "a present name needs no capsule";
  EXPECT_EQ(kept->GetWeakRefCount(), 1);
  EXPECT_FALSE(table.ReleaseWeak(kept));
  EXPECT_FALSE(table.Release(kept));
  EXPECT_TRUE(table.Release(kept));
  EXPECT_EQ(table.Find(u"c0000"), nullptr);
  KSDeleteObject(kept);
}

TEST_F(ResCapTable, AWeakReferenceKeepsTheNameUntilTheLastReferenceOfEitherKind) {
  ResCap* c = table.InsertAndAddRef(u"SYSTEX_WHITE", NewCap());
  EXPECT_EQ(table.InsertAndAddWeakRef(u"systex_white", NewCap()), c);
  EXPECT_FALSE(table.Release(c));
  EXPECT_EQ(table.Find(u"SYSTEX_WHITE"), c) << "found by name with no strong reference";
  EXPECT_EQ(c->GetRefCount(), 0);
  EXPECT_EQ(table.InsertAndAddRef(u"SYSTEX_WHITE", NewCap()), c) << "revived";
  EXPECT_EQ(c->GetRefCount(), 1);
  EXPECT_FALSE(table.Release(c));
  EXPECT_TRUE(table.ReleaseWeak(c));
  EXPECT_EQ(table.Find(u"SYSTEX_WHITE"), nullptr);
  KSDeleteObject(c);
  EXPECT_EQ(TestCap::destroyed, 3);
}

TEST_F(ResCapTable, UnlinkCollectAndFreeBucketsLeaveOtherThingsAlone) {
  ResCap* in = table.InsertAndAddRef(u"in", NewCap());
  ResCapHashTable other;
  other.Init(Main(), Main(), kBuckets, 0);
  ResCap* elsewhere = other.InsertAndAddRef(u"in", NewCap());
  table.Unlink(elsewhere); // same name and chain, another capsule
  EXPECT_EQ(table.Find(u"in"), in);
  TestCap loose; // never registered
  table.Unlink(&loose);
  EXPECT_EQ(table.Find(u"in"), in);

  std::vector<ResCap*> out{in};
  EXPECT_EQ(table.CollectBucket(out, kBuckets), 0);
  EXPECT_EQ(table.CollectBucket(out, UINT32_MAX), 0);
  EXPECT_EQ(out.size(), 1u);

  other.FreeBuckets();
  EXPECT_FALSE(other.HasBuckets());
  EXPECT_EQ(elsewhere->GetRefCount(), 1) << "linked capsules stay as they were";
  EXPECT_STREQ(reinterpret_cast<const char*>(elsewhere->GetName()), reinterpret_cast<const char*>(u"in"));
  KSDeleteObject(elsewhere);
  Drop(in);
}

TEST_F(ResCapTable, TheOptionByteIsKeptForTheOwner) {
  ResCapHashTable textures;
  textures.Init(Main(), Main(), 7, 1);
  EXPECT_EQ(textures.GetOption(), 1);
  EXPECT_EQ(textures.GetBucketCount(), 7u);
}

TEST(ResCapHeaps, BucketsAndNamesComeFromTheHeapsGivenToInit) {
  const size_t mainStart = InUse(Main()), ingameStart = InUse(Ingame());
  {
    ResCapHashTable table;
    table.Init(Ingame(), Main(), 509, 0);
    EXPECT_GE(InUse(Ingame()) - ingameStart, 509 * sizeof(void*));
    EXPECT_EQ(InUse(Main()), mainStart);
    const size_t capsules = InUse(Ingame());
    ResCap* c = table.InsertAndAddRef(u"a-rather-long-name-of-forty-units-or-so", KSNewObject<TestCap>(Ingame()));
    EXPECT_GE(InUse(Main()) - mainStart, 40 * sizeof(char16_t)) << "the name copy is on the name heap";
    EXPECT_GT(InUse(Ingame()), capsules);
    ASSERT_TRUE(table.Release(c));
    KSDeleteObject(c);
    EXPECT_EQ(InUse(Main()), mainStart);
    table.FreeBuckets();
  }
  EXPECT_EQ(InUse(Ingame()), ingameStart);
}

TEST(ResCapDebugNode, TheCapsuleTakesItsPageOutOfTheMenu) {
  DbgMenuStaticLabelNode* root = DbgMenuStaticLabelNode::Create(u"ROOT");
  ASSERT_NE(root, nullptr);
  TestCap* c = KSNewObject<TestCap>(Main());
  DbgMenuStaticLabelNode* page = DbgMenuStaticLabelNode::Create(u"PAGE");
  ASSERT_TRUE(root->AddChild(page, true));
  c->SetDebugNode(page);
  TestCap* unhung = KSNewObject<TestCap>(Main());
  unhung->SetDebugNode(DbgMenuStaticLabelNode::Create(u"LOOSE")); // in no list: deleted directly
  KSDeleteObject(c);
  KSDeleteObject(unhung);
  EXPECT_EQ(root->GetChildCount(), 0u);
  delete root;
}

TEST(ResCapRuntimeClass, IsNamedResCap) {
  TestCap c;
  ASSERT_NE(c.ResCap::GetRuntimeClass(), nullptr);
  EXPECT_STREQ(c.ResCap::GetRuntimeClass()->GetName(), "ResCap");
}

// Swaps a memory domain's published allocator for the test.
class ScopedDomain {
public:
  ScopedDomain(int32_t domain, KSKR::KSAllocator* heap) : domain_(domain), saved_(g_MemoryDomainAllocator[domain]) {
    g_MemoryDomainAllocator[domain] = heap;
  }
  ~ScopedDomain() { g_MemoryDomainAllocator[domain_] = saved_; }

private:
  int32_t domain_;
  KSKR::KSAllocator* saved_;
};

TEST(ResCapMisuse, StopsWithAMessageNamingWhatWentWrong) {
  TestAllocator empty(7123);
  empty.budget = 0;
  struct Case {
    const char* what;
    std::function<void(ResCapHashTable&, std::vector<ResCap*>&)> run;
    const char* expected;
  };
  const Case cases[] = {
      {"release below zero",
       [](ResCapHashTable& t, std::vector<ResCap*>& made) {
         ResCap* c = t.InsertAndAddWeakRef(u"o0100", made.emplace_back(NewCap()));
         t.Release(c);
       },
       "\"o0100\" has no reference left"},
      {"weak release below zero",
       [](ResCapHashTable& t, std::vector<ResCap*>& made) {
         ResCap* c = t.InsertAndAddRef(u"o0200", made.emplace_back(NewCap()));
         t.ReleaseWeak(c);
       },
       "\"o0200\" has no weak reference left"},
      {"no capsule for a free name", [](ResCapHashTable& t, std::vector<ResCap*>&) { t.Insert(u"free", nullptr); },
       "no capsule for the free name \"free\""},
      {"null name to insert",
       [](ResCapHashTable& t, std::vector<ResCap*>& made) { t.Insert(nullptr, made.emplace_back(NewCap())); },
       "Insert: null name"},
      {"null name to find", [](ResCapHashTable& t, std::vector<ResCap*>&) { (void)t.Find(nullptr); },
       "Find: null name"},
      {"a capsule registered twice",
       [](ResCapHashTable& t, std::vector<ResCap*>& made) {
         ResCap* c = t.InsertAndAddRef(u"first", made.emplace_back(NewCap()));
         t.InsertAndAddRef(u"second", c);
       },
       "\"second\" is already registered (as \"first\")"},
      {"a name heap with no room",
       [&empty](ResCapHashTable&, std::vector<ResCap*>& made) {
         ResCapHashTable other;
         other.Init(Main(), &empty, 13, 0);
         other.Insert(u"nameless", made.emplace_back(NewCap()));
       },
       "the heap id 7123 heap has no room for the name \"nameless\""},
      {"a bucket heap with no room",
       [&empty](ResCapHashTable&, std::vector<ResCap*>&) {
         ResCapHashTable other;
         other.Init(&empty, Main(), 2039, 0);
       },
       "the heap id 7123 heap has no room for 2039 buckets"},
      {"MAIN with no room",
       [&empty](ResCapHashTable&, std::vector<ResCap*>&) {
         ScopedDomain scope(MD_MAIN, &empty);
         ResCapHashTable other;
         other.Init(g_MemoryDomainAllocator[MD_MAIN], g_MemoryDomainAllocator[MD_MAIN], 31, 0);
       },
       "the MAIN heap has no room for 31 buckets"},
  };
  for (const Case& c : cases) {
    ResCapHashTable table;
    table.Init(Main(), Main(), 61, 0);
    std::vector<ResCap*> made;
    const std::string message = PanicMessageOf([&] { c.run(table, made); });
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
    for (ResCap* m : made) {
      table.Unlink(m);
      KSDeleteObject(m);
    }
  }
}

} // namespace

} // namespace res_cap_test
