#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/kernel/KSAsan.h"
#include "engine/kernel/heap/KSLinearHeap.h"
#include "tests/support/ScopedPanicMode.h"

namespace linear_heap_test {

namespace {

constexpr size_t kSize = 4096;
constexpr const char* kForeign = "given memory block does not seem to belong here.";
constexpr const char* kNotLive = "KSLinearHeap::FreeBack() got a block that is not a live back block.";
constexpr const char* kBadMark = "KSLinearHeap::FreeUntil() got mark that doesn't belong to its heap.";

class KSLinearHeapTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(heap_.Initialize(buffer_, kSize)); }
  void TearDown() override { heap_.Finalize(); }

  unsigned char* At(size_t offset) { return buffer_ + offset; }
  // An address beside the buffer, made without pointer arithmetic.
  void* Beside(intptr_t offset) const { return reinterpret_cast<void*>(reinterpret_cast<intptr_t>(buffer_) + offset); }
  size_t Offset(const void* p) const { return static_cast<const unsigned char*>(p) - buffer_; }

  struct Entry {
    size_t header;
    size_t size;
    bool isFree;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> Walk() {
    std::vector<Entry> entries;
    KSKR::KSHeapBlockInfo info;
    while (heap_.GetNextBlockInfo(&info) && entries.size() < 100)
      entries.push_back({Offset(info.header), info.size, info.isFree != 0});
    return entries;
  }

  alignas(64) unsigned char buffer_[kSize];
  KSKR::KSLinearHeap heap_;
};

TEST_F(KSLinearHeapTest, FrontBlocksAreUnroundedAndAlignedOnlyWhenAsked) {
  EXPECT_EQ(heap_.Allocate(3), At(0));
  EXPECT_EQ(heap_.Allocate(8), At(3));
  EXPECT_EQ(heap_.AllocateAligned(8, 16), At(16));
  EXPECT_EQ(heap_.AllocateAligned(1, 1), At(24));
  EXPECT_EQ(heap_.AllocateAligned(8, 24), nullptr);
  EXPECT_EQ(heap_.AllocateAligned(8, 0), nullptr);
  EXPECT_EQ(heap_.GetFrontMark(), At(25));
  EXPECT_EQ(heap_.GetFreeSize(), kSize - 25);
  EXPECT_EQ(heap_.GetLargestFreeBlockSize(), kSize - 25);
  EXPECT_EQ(heap_.GetTotalSize(), kSize);
  // What does not fit leaves the heap as it was.
  EXPECT_EQ(heap_.Allocate(kSize), nullptr);
  EXPECT_EQ(heap_.AllocateAligned(kSize - 40, 64), nullptr);
  EXPECT_EQ(heap_.AllocateAligned(SIZE_MAX, 8), nullptr);
  EXPECT_EQ(heap_.GetFrontMark(), At(25));
}

TEST_F(KSLinearHeapTest, BackBlocksSitBelowTheirHeaderRoundedDownToTheirAlignment) {
  void* p = heap_.AllocateBack(100);
  EXPECT_EQ(p, At(kSize - 104));
  EXPECT_EQ(heap_.GetFreeSize(), kSize - 120);
  EXPECT_EQ(heap_.GetBackBlockUsableSize(p), 104u);
  void* q = heap_.AllocateBackAligned(10, 64);
  EXPECT_EQ(Offset(q) % 64, 0u);
  EXPECT_EQ(q, At(3904)); // (3976 - 10) rounded down to 64
  EXPECT_EQ(heap_.GetBack(), At(3904 - 16));
  EXPECT_EQ(heap_.AllocateBackAligned(8, 3), nullptr);
  EXPECT_EQ(heap_.AllocateBack(SIZE_MAX), nullptr);
  EXPECT_EQ(heap_.AllocateBack(SIZE_MAX - 8), nullptr);
}

TEST_F(KSLinearHeapTest, BackSpaceReturnsOnceEveryBlockBelowIsFreed) {
  void* a = heap_.AllocateBack(16); // highest
  void* b = heap_.AllocateBack(16);
  void* c = heap_.AllocateBack(16); // lowest
  void* lowest = heap_.GetBack();
  heap_.FreeBack(a);
  heap_.FreeBack(b);
  EXPECT_EQ(heap_.GetBack(), lowest);
  heap_.FreeBack(c);
  EXPECT_EQ(heap_.GetBack(), heap_.GetEnd());
  EXPECT_EQ(heap_.GetFreeSize(), kSize);

  // Freeing the lowest first gives back only up to the next live block.
  a = heap_.AllocateBack(16);
  b = heap_.AllocateBack(16);
  c = heap_.AllocateBack(16);
  heap_.FreeBack(c);
  EXPECT_EQ(heap_.GetBack(), static_cast<unsigned char*>(b) - 16);
  heap_.FreeBack(a);
  EXPECT_EQ(heap_.GetBack(), static_cast<unsigned char*>(b) - 16);
  heap_.FreeBack(b);
  EXPECT_EQ(heap_.GetBack(), heap_.GetEnd());
  heap_.FreeBack(nullptr);
}

TEST_F(KSLinearHeapTest, MarksReleaseFrontBlocksInStackOrder) {
  heap_.Allocate(10);
  void* outer = heap_.GetFrontMark();
  heap_.Allocate(20);
  void* inner = heap_.GetFrontMark();
  heap_.Allocate(30);
  void* back = heap_.AllocateBack(40);
  heap_.FreeUntil(inner);
  EXPECT_EQ(heap_.GetFrontMark(), inner);
  heap_.FreeUntil(At(1000)); // above the front: nothing changes
  EXPECT_EQ(heap_.GetFrontMark(), inner);
  heap_.FreeUntil(outer);
  EXPECT_EQ(heap_.GetFrontMark(), outer);
  heap_.FreeAllFront();
  EXPECT_EQ(heap_.GetFrontMark(), At(0));
  // The back end is untouched by either.
  EXPECT_EQ(heap_.GetBack(), static_cast<unsigned char*>(back) - 16);

  heap_.FreeUntil(heap_.GetEnd());
  EXPECT_EQ(PanicMessageOf([&] { heap_.FreeUntil(Beside(kSize + 1)); }), kBadMark);
  EXPECT_EQ(PanicMessageOf([&] { heap_.FreeUntil(Beside(-1)); }), kBadMark);
}

TEST_F(KSLinearHeapTest, WhenTheEndsMeetBothRefuseUntilTheLowestBackBlockIsFreed) {
  ASSERT_NE(heap_.Allocate(kSize - 64), nullptr);
  void* back = heap_.AllocateBack(48);
  ASSERT_EQ(back, At(kSize - 48));
  EXPECT_EQ(heap_.GetFreeSize(), 0u);
  EXPECT_EQ(heap_.Allocate(1), nullptr);
  EXPECT_EQ(heap_.AllocateBack(0), nullptr);
  EXPECT_NE(heap_.Allocate(0), nullptr); // an empty front block always fits
  heap_.FreeBack(back);
  EXPECT_EQ(heap_.GetFreeSize(), 64u);
  EXPECT_EQ(heap_.Allocate(64), At(kSize - 64));
}

TEST_F(KSLinearHeapTest, FreeChecksOnlyTheAddress) {
  void* p = heap_.Allocate(32);
  heap_.Free(p);
  heap_.Free(nullptr);
  EXPECT_EQ(heap_.GetFrontMark(), At(32));
  EXPECT_EQ(PanicMessageOf([&] { heap_.Free(At(kSize)); }), kForeign);
}

TEST_F(KSLinearHeapTest, FreeBackRefusesWhatIsNotALiveBackBlock) {
  void* front = heap_.Allocate(64);
  void* high = heap_.AllocateBack(32);
  void* middle = heap_.AllocateBack(32);
  void* low = heap_.AllocateBack(32);
  std::memset(high, 0, 32);
  heap_.FreeBack(middle); // stays taken below `high` until `low` goes
  heap_.FreeBack(low);    // gives back `low` and `middle`
  void* reused = heap_.AllocateBack(8);
  ASSERT_EQ(reused, static_cast<unsigned char*>(middle) + 24);
  std::memset(reused, 0x5a, 8);

  struct Case {
    const char* what;
    void* block;
    const char* message;
  } cases[] = {
      {"outside the buffer", At(kSize), kForeign},
      {"given back already", low, kNotLive},
      {"given back, now under a live block", middle, kNotLive},
      {"a front block", front, kNotLive},
      {"inside a live block", static_cast<unsigned char*>(high) + 8, kNotLive},
      {"not 8-byte aligned", static_cast<unsigned char*>(high) + 3, kNotLive},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PanicMessageOf([&] { heap_.FreeBack(c.block); }), c.message) << c.what;

  heap_.FreeBack(high);
  EXPECT_EQ(PanicMessageOf([&] { heap_.FreeBack(high); }), kNotLive) << "freed twice";
  // Nothing refused above touched the live block or the cursors.
  EXPECT_EQ(static_cast<unsigned char*>(reused)[7], 0x5a);
  EXPECT_EQ(heap_.CheckBlock(reused), nullptr);
  heap_.FreeBack(reused);
  EXPECT_EQ(heap_.GetBack(), heap_.GetEnd());
}

TEST_F(KSLinearHeapTest, WalkReportsFrontGapAndBackBlocksInAddressOrder) {
  EXPECT_EQ(Walk(), (std::vector<Entry>{{0, 0, false}, {0, kSize, true}}));

  heap_.Allocate(100);
  void* high = heap_.AllocateBack(24);
  void* low = heap_.AllocateBack(8);
  heap_.AllocateBack(8);
  heap_.FreeBack(low);
  (void)high;
  EXPECT_EQ(Walk(), (std::vector<Entry>{{0, 100, false},
                                        {100, kSize - 100 - 40 - 24 - 24, true},
                                        {kSize - 40 - 24 - 24, 24, false},
                                        {kSize - 40 - 24, 24, true},
                                        {kSize - 40, 40, false}}));
}

TEST_F(KSLinearHeapTest, WalkEndsWhenTheBackEndReachesTheBeginning) {
  heap_.Finalize();
  alignas(8) unsigned char small[48];
  ASSERT_TRUE(heap_.Initialize(small, sizeof small));
  ASSERT_EQ(heap_.AllocateBack(32), small + 16);
  ASSERT_EQ(heap_.GetBack(), small);
  std::vector<Entry> entries;
  KSKR::KSHeapBlockInfo info;
  while (heap_.GetNextBlockInfo(&info) && entries.size() < 10)
    entries.push_back(
        {static_cast<size_t>(static_cast<unsigned char*>(info.header) - small), info.size, info.isFree != 0});
  EXPECT_EQ(entries, (std::vector<Entry>{{0, 0, false}, {0, 0, true}, {0, 48, false}}));
  heap_.Finalize();

  alignas(8) unsigned char none[8];
  ASSERT_TRUE(heap_.Initialize(none, 0));
  entries.clear();
  info = {};
  while (heap_.GetNextBlockInfo(&info) && entries.size() < 10)
    entries.push_back({0, info.size, info.isFree != 0});
  EXPECT_EQ(entries.size(), 2u);
  EXPECT_EQ(heap_.Allocate(1), nullptr);
  EXPECT_FALSE(heap_.GetNextBlockInfo(nullptr));
  heap_.Finalize();
}

TEST_F(KSLinearHeapTest, CheckBlockPointsAtTheFirstDamagedWord) {
  void* front = heap_.Allocate(16);
  void* high = heap_.AllocateBack(32);
  void* low = heap_.AllocateBack(32);
  EXPECT_EQ(heap_.CheckBlock(front), nullptr);
  EXPECT_EQ(heap_.CheckBlock(low), nullptr);
  EXPECT_EQ(heap_.CheckBlock(high), nullptr);

  auto* lowHeader = static_cast<unsigned char*>(low) - 16;
  auto* highHeader = static_cast<unsigned char*>(high) - 16;
  uintptr_t savedLink = KSKR::KSRawLoad(reinterpret_cast<uintptr_t>(lowHeader));
  KSKR::KSRawStore(reinterpret_cast<uintptr_t>(lowHeader), reinterpret_cast<uintptr_t>(Beside(kSize + 64)));
  EXPECT_EQ(heap_.CheckBlock(low), lowHeader);
  KSKR::KSRawStore(reinterpret_cast<uintptr_t>(lowHeader), savedLink);

  KSKR::KSRawStore(reinterpret_cast<uintptr_t>(highHeader + 8), 7);
  EXPECT_EQ(heap_.CheckBlock(low), highHeader + 8);
  KSKR::KSRawStore(reinterpret_cast<uintptr_t>(highHeader + 8), 1);
  EXPECT_EQ(heap_.CheckBlock(low), nullptr);
}

TEST_F(KSLinearHeapTest, LifecycleRefusesASecondInitialize) {
  alignas(8) unsigned char other[64];
  EXPECT_TRUE(heap_.IsInitialized());
  EXPECT_FALSE(heap_.Initialize(other, sizeof other));
  EXPECT_EQ(heap_.GetBegin(), At(0));
  EXPECT_TRUE(heap_.CheckHeap());
  EXPECT_TRUE(heap_.Finalize());
  EXPECT_FALSE(heap_.IsInitialized());
  EXPECT_EQ(heap_.GetTotalSize(), 0u);
  EXPECT_EQ(heap_.Allocate(1), nullptr);
  EXPECT_FALSE(heap_.GetNextBlockInfo(nullptr));
  KSKR::KSHeapBlockInfo info;
  EXPECT_FALSE(heap_.GetNextBlockInfo(&info));
  EXPECT_TRUE(heap_.Initialize(other, sizeof other));
  EXPECT_EQ(heap_.GetTotalSize(), sizeof other);
  heap_.Finalize();
  // A heap constructed over a buffer is ready at once.
  KSKR::KSLinearHeap placed(other, sizeof other);
  EXPECT_EQ(placed.Allocate(8), other);
  placed.Finalize();
}

#ifdef KS_ASAN
TEST_F(KSLinearHeapTest, SanitizerSeesReleasedAndUnallocatedBytes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto* live = static_cast<volatile unsigned char*>(heap_.Allocate(24));
  void* mark = heap_.GetFrontMark();
  auto* released = static_cast<volatile unsigned char*>(heap_.Allocate(24));
  auto* back = static_cast<volatile unsigned char*>(heap_.AllocateBack(20));
  auto* freedBack = static_cast<volatile unsigned char*>(heap_.AllocateBack(16));
  heap_.FreeUntil(mark);
  heap_.FreeBack(const_cast<unsigned char*>(freedBack));
  live[23] = 1;
  back[19] = 1;
  EXPECT_DEATH(released[0] = 1, "use-after-poison");
  EXPECT_DEATH((void)live[24], "use-after-poison");
  // The tail of a partly used granule is reported without a kind.
  EXPECT_DEATH((void)back[20], "use-after-poison|unknown-crash");
  EXPECT_DEATH((void)back[-8], "use-after-poison");
  EXPECT_DEATH(freedBack[0] = 1, "use-after-poison");
  EXPECT_DEATH((void)static_cast<volatile unsigned char*>(At(2000))[0], "use-after-poison");
}
#endif

} // namespace

} // namespace linear_heap_test
