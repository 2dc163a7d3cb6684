// Tests of the library's exact-size array, jagged array and pointer map.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/chunkdata/CArray.h"
#include "engine/chunkdata/CArray2D.h"
#include "engine/chunkdata/CMap.h"
#include "tests/engine/chunkdata/support/ChunkTestSupport.h"

namespace {

using BWLibBin::CArray;
using BWLibBin::CArray2D;
using BWLibBin::CMap;

std::vector<int32_t> Elements(const CArray<int32_t>& a) { return {a.GetData(), a.GetData() + a.GetSize()}; }

TEST(CArray, GrowsExactlyAndReusesItsStorage) {
  chunktest::AllocationCounter counter;
  CArray<int32_t> a;
  a.Resize(5);
  EXPECT_EQ(a.GetCapacity(), 5);
  a.Resize(3);
  EXPECT_EQ(a.GetCapacity(), 5);
  EXPECT_EQ(a.GetSize(), 3);
  const int64_t before = counter.Count();
  a.Resize(5);
  EXPECT_EQ(counter.Count(), before);
  CArray<int32_t> b;
  b.Reserve(4);
  for (int i = 0; i < 4; ++i)
    b.Append(i);
  b.Append(4);
  EXPECT_EQ(b.GetCapacity(), 5);
  EXPECT_EQ(BWLibBin::BlockCount(b.GetData()), 5);
  b.Reserve(2);
  EXPECT_EQ(Elements(b), (std::vector<int32_t>{0, 1}));
}

TEST(CArray, InsertAndRemoveStayInsideTheElements) {
  CArray<int32_t> a;
  for (int i = 0; i < 4; ++i)
    a.Append(i);
  a.RemoveAt(2, 10);
  EXPECT_EQ(Elements(a), (std::vector<int32_t>{0, 1}));
  a.RemoveAt(4, 1);
  a.RemoveAt(-1, 1);
  a.RemoveAt(0, -3);
  EXPECT_EQ(Elements(a), (std::vector<int32_t>{0, 1}));
  a.InsertAt(1, 7, 2);
  a.InsertAt(99, 8, 1);
  a.InsertAt(-5, 9, 1);
  a.InsertAt(0, 5, 0);
  EXPECT_EQ(Elements(a), (std::vector<int32_t>{9, 0, 7, 7, 1, 8}));
  EXPECT_EQ(a.GetAt(6), 0);
  EXPECT_EQ(a.GetAt(-1), 0);
  a.SetAt(6, 3);
  a.Resize(-4);
  EXPECT_EQ(a.GetSize(), 0);
}

TEST(CArray, AttachTrustsTheBlockCountOverTheGivenCount) {
  CArray<int32_t> a;
  int32_t* block = BWLibBin::AllocArray<int32_t>(3);
  a.Attach(block, 100);
  EXPECT_EQ(a.GetSize(), 3);
  CArray<int32_t> copy;
  copy.Assign(a);
  EXPECT_EQ(copy.GetCapacity(), 3);
}

TEST(CArray2D, RowsAndTablesGrowByTheStepOfOne) {
  CArray2D<int16_t> a;
  a.AppendRows(3);
  EXPECT_EQ(a.GetRowCount(), 3);
  EXPECT_EQ(a.GetRowCapacity(), 3);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(a.GetRow(r), nullptr);
    EXPECT_EQ(a.GetRowLength(r), 0);
  }
  a.SetRowLength(0, 4);
  EXPECT_EQ(a.GetRowDataCapacity(0), 4);
  a.GetRow(0)[0] = 11;
  a.GetRow(0)[1] = 12;
  a.SetRowLength(0, 2);
  EXPECT_EQ(a.GetRowLength(0), 2);
  EXPECT_EQ(a.GetRowDataCapacity(0), 4);
  a.SetRowLength(0, 6);
  EXPECT_EQ(a.GetRowDataCapacity(0), 6);
  EXPECT_EQ(a.GetRow(0)[1], 12);
  a.SetRowLength(1, 0);
  EXPECT_NE(a.GetRow(1), nullptr);
  EXPECT_EQ(a.GetRowDataCapacity(1), 1);
  chunktest::AllocationCounter counter;
  a.RemoveAllRows();
  a.AppendRows(2);
  EXPECT_EQ(counter.Count(), 0);
  EXPECT_EQ(a.GetRowCapacity(), 3);
}

TEST(CArray2D, OutOfRangeRowsAndColumnsAreIgnored) {
  CArray2D<int32_t> a;
  a.AppendRows(1);
  a.SetRowLength(0, 2);
  EXPECT_EQ(a.GetElement(0, 2), nullptr);
  EXPECT_EQ(a.GetElement(1, 0), nullptr);
  EXPECT_EQ(a.GetElement(0, -1), nullptr);
  EXPECT_EQ(a.GetRow(-1), nullptr);
  a.SetRowLength(5, 3);
  a.SetRowLength(0, -3);
  a.SetRow(3, nullptr, 2);
  a.AttachRow(-1, nullptr, 2);
  a.AppendRows(-2);
  EXPECT_EQ(a.GetRowCount(), 1);
  EXPECT_EQ(a.GetRowLength(0), 2);
}

TEST(CArray2D, EqualityTellsRowsWithoutDataApartAndCopiesKeepThem) {
  CArray2D<float> withData;
  withData.AppendRows(2);
  const float row[2] = {1.0f, 2.0f};
  withData.SetRow(0, row, 2);
  withData.SetRow(1, row, 0);
  CArray2D<float> same;
  same.Copy(withData);
  EXPECT_TRUE(same == withData);
  CArray2D<float> unloaded;
  unloaded.AppendRows(2);
  unloaded.AttachRow(0, nullptr, 2);
  unloaded.SetRow(1, row, 0);
  EXPECT_TRUE(unloaded != withData);
  CArray2D<float> copyOfUnloaded;
  copyOfUnloaded.Copy(unloaded);
  EXPECT_EQ(copyOfUnloaded.GetRow(0), nullptr);
  EXPECT_EQ(copyOfUnloaded.GetRowLength(0), 2);
  EXPECT_TRUE(copyOfUnloaded == unloaded);
  CArray2D<float> nan;
  nan.AppendRows(1);
  const float n = std::nanf("");
  nan.SetRow(0, &n, 1);
  EXPECT_FALSE(nan == nan);
}

TEST(CMap, HashesByAddressIntoFixedBuckets) {
  alignas(16) static char space[17 * 16 * 2];
  CMap<void*, void*> map(17);
  void* a = space;
  void* b = space + 16;
  void* c = space + 272;
  EXPECT_EQ((map.BucketOf(b) - map.BucketOf(a) + 17) % 17, 1);
  EXPECT_EQ(map.BucketOf(c), map.BucketOf(a));
  map.SetAt(c, b);
  map.SetAt(a, a);
  map.SetAt(b, c);
  map.SetAt(c, c);
  EXPECT_EQ(map.GetCount(), 3);
  void* value = nullptr;
  ASSERT_TRUE(map.Lookup(c, value));
  EXPECT_EQ(value, c);
  // Same bucket: insertion order; the next bucket follows.
  int32_t first = -1;
  for (int32_t n = 0; n < 3; ++n)
    if (map.GetKeyAt(n) == c) first = n;
  EXPECT_EQ(map.GetKeyAt(first + 1), a);
  EXPECT_EQ(map.GetKeyAt(3), nullptr);
  EXPECT_FALSE(map.RemoveKey(space + 48));
  EXPECT_EQ(map.GetCount(), 3);
  EXPECT_TRUE(map.RemoveKey(c));
  EXPECT_FALSE(map.Lookup(c, value));
  chunktest::AllocationCounter counter;
  map.RemoveAll();
  EXPECT_EQ(map.GetCount(), 0);
  map.SetAt(a, b);
  EXPECT_EQ(map.GetValueAt(0), b);
  EXPECT_EQ(counter.Count(), 0);
}

} // namespace
