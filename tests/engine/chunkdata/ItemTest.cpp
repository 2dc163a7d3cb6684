// Tests of the item families and the type table: payload bytes with their
// alignment and byte order, reading back, deferred reading, copying,
// comparing and the factory's codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>

#include "engine/chunkdata/ItemTypes.h"
#include "tests/engine/chunkdata/support/ChunkTestSupport.h"

namespace {

using namespace BWLibBin;
using chunktest::Bytes;

struct ItemDeleter {
  void operator()(CItem* item) const { DestroyItem(item); }
};
using ItemPtr = std::unique_ptr<CItem, ItemDeleter>;

template <class T> std::unique_ptr<T, ItemDeleter> Make() {
  return std::unique_ptr<T, ItemDeleter>(static_cast<T*>(CreateItem(T::kType)));
}

// Writes the item typed at `at` (padding the stream with 0xEE before) and
// gives the bytes from `at` on.
Bytes WrittenAt(CItem& item, int32_t at, bool swap) {
  CMemoryStream stream;
  stream.Create(0, 1);
  const Bytes pad(static_cast<size_t>(at), 0xEE);
  if (at > 0) stream.Write(pad.data(), at);
  EXPECT_TRUE(item.WriteTyped(stream, swap));
  const Bytes all = chunktest::StreamBytes(stream);
  return Bytes(all.begin() + at, all.end());
}

// Reads an item of the same class from bytes written at `at`, starting just
// behind the type code.
ItemPtr ReadBack(const CItem& like, const Bytes& typed, int32_t at, bool swap, bool deferred = false) {
  Bytes all(static_cast<size_t>(at), 0xEE);
  all.insert(all.end(), typed.begin(), typed.end());
  CMemoryStream stream;
  stream.Attach(all.data(), static_cast<int32_t>(all.size()));
  stream.Seek(at + 1, kSeekBegin);
  ItemPtr item(like.CreateNew());
  const bool ok = deferred ? item->ReadDeferred(stream, nullptr, swap) : item->Read(stream, nullptr, swap);
  EXPECT_TRUE(ok);
  EXPECT_EQ(stream.Tell(), static_cast<int32_t>(all.size()));
  return item;
}

TEST(Items, ScalarPayloadsAreAlignedAndSwapped) {
  auto u8 = Make<CL_ITEM_U8>();
  u8->SetValue(7);
  EXPECT_EQ(WrittenAt(*u8, 5, true), (Bytes{0x10, 0x07}));
  auto s32 = Make<CL_ITEM_S32>();
  s32->SetValue(1);
  EXPECT_EQ(WrittenAt(*s32, 0, false), (Bytes{0x35, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(WrittenAt(*s32, 0, true), (Bytes{0x35, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_TRUE(ReadBack(*s32, WrittenAt(*s32, 0, true), 0, true)->Equals(*s32));
}

TEST(Items, PackedF64x2AtFiveIsPaddedToEight) {
  auto item = Make<CL_ITEM_F64x2>();
  item->GetComponents()[0] = 1.0;
  item->GetComponents()[1] = -2.5;
  const Bytes bytes = WrittenAt(*item, 5, false);
  ASSERT_EQ(bytes.size(), 19u); // positions 5 to 23
  EXPECT_EQ(bytes[0], 0x5B);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 0);
  double values[2];
  std::memcpy(values, bytes.data() + 3, 16);
  EXPECT_EQ(values[0], 1.0);
  EXPECT_EQ(values[1], -2.5);
  EXPECT_TRUE(ReadBack(*item, bytes, 5, false)->Equals(*item));
  // Swapped: each 4-byte component of an F32x3 reversed on its own.
  auto f3 = Make<CL_ITEM_F32x3>();
  const uint32_t bits[3] = {0x11223344, 0x55667788, 0x99AABBCC};
  std::memcpy(f3->GetComponents(), bits, 12);
  EXPECT_EQ(WrittenAt(*f3, 0, true),
            (Bytes{0x1A, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC}));
}

TEST(Items, S16ArrayAtNineAndEmptyF64ArrayPadding) {
  auto s16 = Make<CL_ITEM_S16_ARRAY_FIXED>();
  const int16_t values[3] = {1, -2, 0x0304};
  s16->Assign(values, 3);
  const Bytes bytes = WrittenAt(*s16, 9, false);
  EXPECT_EQ(bytes, (Bytes{0xB3, 0, 0, 3, 0, 0, 0, 1, 0, 0xFE, 0xFF, 4, 3}));
  auto back = ReadBack(*s16, bytes, 9, false);
  EXPECT_TRUE(back->Equals(*s16));
  EXPECT_EQ(static_cast<CArrayItem<int16_t>&>(*back).GetCount(), 3);
  // The count ends at 4 mod 8: four zero bytes follow although no value does.
  auto f64 = Make<CL_ITEM_F64_ARRAY_VARIABLE>();
  const Bytes empty = WrittenAt(*f64, 7, false);
  EXPECT_EQ(empty, (Bytes{0xCB, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(ReadBack(*f64, empty, 7, false)->IsLoaded());
  auto deferred = ReadBack(*f64, empty, 7, false, true);
  EXPECT_FALSE(deferred->IsLoaded());
  // An empty S32 array at an aligned payload is just its count.
  auto s32 = Make<CL_ITEM_S32_ARRAY_FIXED>();
  const Bytes s32Bytes = WrittenAt(*s32, 3, false);
  EXPECT_EQ(s32Bytes, (Bytes{0xB5, 0, 0, 0, 0}));
  auto s32Back = ReadBack(*s32, s32Bytes, 3, false);
  EXPECT_TRUE(s32Back->IsLoaded());
  EXPECT_EQ(s32Back->GetDataSize(), 0u);
}

TEST(Items, StringsKeepTheirTerminatorOnlyInMemory) {
  auto text = Make<CL_ITEM_TEXT_FIXED>();
  text->Assign("abc", 3);
  EXPECT_EQ(text->GetDataSize(), 4u);
  EXPECT_EQ(text->GetStorageSize(), 4);
  EXPECT_EQ(text->GetData()[3], 0);
  const Bytes bytes = WrittenAt(*text, 0, true);
  EXPECT_EQ(bytes, (Bytes{0xA2, 0, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c'}));
  auto back = ReadBack(*text, bytes, 0, true);
  EXPECT_TRUE(back->Equals(*text));
  EXPECT_STREQ(static_cast<CL_ITEM_TEXT_FIXED&>(*back).GetData(), "abc");
  // Rows of lengths 3 and 0: strings of 2 and 0 characters.
  auto rows = Make<CL_ITEM_TEXT_VARIABLE_ARRAY_VARIABLE>();
  rows->SetRowCount(2);
  rows->GetRows().SetRow(0, "hi", 3);
  rows->GetRows().SetRow(1, "", 0);
  EXPECT_EQ(rows->GetStringLength(0), 2);
  EXPECT_EQ(rows->GetStringLength(1), 0);
  EXPECT_EQ(rows->GetDataSize(), 4u);
  const Bytes rowBytes = WrittenAt(*rows, 0, false);
  EXPECT_EQ(rowBytes, (Bytes{0xE3, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 'h', 'i', 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(ReadBack(*rows, rowBytes, 0, false)->Equals(*rows));
}

TEST(Items, FloatEqualityIsNumericForValuesAndBitwiseForVectors) {
  auto a = Make<CL_ITEM_F32>();
  auto b = Make<CL_ITEM_F32>();
  a->SetValue(std::nanf(""));
  b->SetValue(std::nanf(""));
  EXPECT_FALSE(a->Equals(*b));
  a->SetValue(0.0f);
  b->SetValue(-0.0f);
  EXPECT_TRUE(a->Equals(*b));
  auto p = Make<CL_ITEM_F32x2>();
  auto q = Make<CL_ITEM_F32x2>();
  p->GetComponents()[0] = q->GetComponents()[0] = std::nanf("");
  EXPECT_TRUE(p->Equals(*q));
  q->GetComponents()[1] = -0.0f;
  EXPECT_FALSE(p->Equals(*q));
  auto arr = Make<CL_ITEM_F32_ARRAY_FIXED>();
  const float n = std::nanf("");
  arr->Assign(&n, 1);
  EXPECT_FALSE(arr->Equals(*arr));
  // FIXED and VARIABLE twins read and write alike but never compare equal.
  auto fixed = Make<CL_ITEM_TEXT_FIXED>();
  auto variable = Make<CL_ITEM_TEXT_VARIABLE>();
  fixed->Assign("x", 1);
  variable->Assign("x", 1);
  Bytes fixedBytes = WrittenAt(*fixed, 0, false);
  Bytes variableBytes = WrittenAt(*variable, 0, false);
  EXPECT_EQ(fixedBytes[0], 0xA2);
  EXPECT_EQ(variableBytes[0], 0xA3);
  fixedBytes.erase(fixedBytes.begin());
  variableBytes.erase(variableBytes.begin());
  EXPECT_EQ(fixedBytes, variableBytes);
  EXPECT_FALSE(fixed->Equals(*variable));
}

TEST(Items, UnloadKeepsCountsAndDeferredReadThenReadMatchesARead) {
  auto scalar = Make<CL_ITEM_U32>();
  scalar->SetValue(9);
  scalar->Unload(false);
  EXPECT_TRUE(scalar->IsLoaded());
  EXPECT_EQ(scalar->GetValue(), 9u);
  auto arr = Make<CL_ITEM_U16_ARRAY_FIXED>();
  const uint16_t values[4] = {1, 2, 3, 4};
  arr->Assign(values, 4);
  arr->Unload(false);
  EXPECT_FALSE(arr->IsLoaded());
  EXPECT_EQ(arr->GetCount(), 4);
  EXPECT_EQ(arr->GetDataSize(), 8u);
  // An unloaded item has nothing to write; its copy is unloaded too.
  CMemoryStream sink;
  sink.Create(0, 16);
  EXPECT_FALSE(arr->Write(sink, false));
  auto copy = Make<CL_ITEM_U16_ARRAY_FIXED>();
  copy->Copy(*arr);
  EXPECT_FALSE(copy->IsLoaded());
  EXPECT_EQ(copy->GetCount(), 4);

  auto source = Make<CL_ITEM_U16_ARRAY_FIXED>();
  source->Assign(values, 4);
  Bytes bytes = WrittenAt(*source, 1, true);
  bytes.insert(bytes.begin(), 0xEE);
  CMemoryStream stream;
  stream.Attach(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.Seek(2, kSeekBegin);
  auto item = Make<CL_ITEM_U16_ARRAY_FIXED>();
  ASSERT_TRUE(item->ReadDeferred(stream, nullptr, true));
  EXPECT_EQ(stream.Tell(), static_cast<int32_t>(bytes.size()));
  EXPECT_FALSE(item->IsLoaded());
  stream.Seek(2, kSeekBegin);
  ASSERT_TRUE(item->Read(stream, nullptr, true));
  EXPECT_TRUE(item->Equals(*source));
}

TEST(Items, TwoDimensionalUnloadedRowsKeepLengthsAndRefuseWriting) {
  auto item = Make<CL_ITEM_F32x3_ARRAY_FIXED>();
  item->SetRowCount(2);
  const float row[3] = {1, 2, 3};
  item->GetRows().SetRow(0, row, 3);
  item->GetRows().SetRow(1, row, 1);
  const Bytes bytes = WrittenAt(*item, 0, false);
  EXPECT_TRUE(ReadBack(*item, bytes, 0, false)->Equals(*item));
  auto deferred = ReadBack(*item, bytes, 0, false, true);
  EXPECT_FALSE(deferred->IsLoaded());
  auto& rows = static_cast<CL_ITEM_F32x3_ARRAY_FIXED&>(*deferred);
  EXPECT_EQ(rows.GetRowLength(0), 3);
  EXPECT_EQ(rows.GetRow(0), nullptr);
  EXPECT_EQ(rows.GetDataSize(), 16u);
  CMemoryStream sink;
  sink.Create(0, 64);
  EXPECT_FALSE(deferred->Write(sink, false));
  auto copy = Make<CL_ITEM_F32x3_ARRAY_FIXED>();
  copy->Copy(*deferred);
  EXPECT_EQ(copy->GetRowLength(1), 1);
  EXPECT_EQ(copy->GetRow(1), nullptr);
}

TEST(Items, CountsTheStreamCannotHoldFailBeforeAllocating) {
  struct Case {
    uint8_t code;
    Bytes payload;
  } cases[] = {
      {CL_ITEM_S32_ARRAY_FIXED::kType, {0xFF, 0xFF, 0xFF, 0xFF}},
      {CL_ITEM_S32_ARRAY_FIXED::kType, {0x00, 0x00, 0x00, 0x40}},
      {CL_ITEM_F64_ARRAY_FIXED::kType, {0x02, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {CL_ITEM_TEXT_FIXED::kType, {0xFF, 0xFF, 0xFF, 0x7F}},
      {CL_ITEM_U8x2_ARRAY_FIXED::kType, {0xFF, 0xFF, 0xFF, 0x7F}},
      {CL_ITEM_U8x2_ARRAY_FIXED::kType, {1, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF}},
      {CL_ITEM_U8x2_ARRAY_FIXED::kType, {1, 0, 0, 0, 0x00, 0x00, 0x00, 0x10}},
      {CL_ITEM_TEXT_FIXED_ARRAY_FIXED::kType, {0x00, 0x00, 0x00, 0x80}},
  };
  for (const Case& c : cases) {
    ItemPtr item(CreateItem(c.code));
    for (bool deferred : {false, true}) {
      Bytes payload = c.payload;
      CMemoryStream stream;
      stream.Attach(payload.data(), static_cast<int32_t>(payload.size()));
      chunktest::AllocationCounter counter;
      EXPECT_FALSE(deferred ? item->ReadDeferred(stream, nullptr, false) : item->Read(stream, nullptr, false))
          << int(c.code);
      // At most the row tables for the one row the stream could hold.
      EXPECT_LE(counter.Count(), 3) << int(c.code);
      EXPECT_LE(counter.Largest(), 64u) << int(c.code);
    }
  }
}

TEST(Items, ReReadingAnArrayIntoTheSameItemAllocatesNothingAndReadsTwice) {
  auto item = Make<CL_ITEM_F32_ARRAY_VARIABLE>();
  std::vector<float> values(1000, 1.5f);
  item->Assign(values.data(), 1000);
  Bytes bytes = WrittenAt(*item, 0, false);
  chunktest::CountingMemoryStream stream;
  stream.Attach(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.Seek(1, kSeekBegin);
  ASSERT_TRUE(item->Read(stream, nullptr, false));
  EXPECT_EQ(stream.readCalls, 2);
  chunktest::AllocationCounter counter;
  stream.Seek(1, kSeekBegin);
  ASSERT_TRUE(item->Read(stream, nullptr, false));
  EXPECT_EQ(counter.Count(), 0);
  EXPECT_EQ(stream.readCalls, 4);
}

TEST(ItemTypes, EveryCodeMakesItsOwnClassAndOthersNone) {
  std::set<int> made;
  for (int code = 0; code < 256; ++code) {
    ItemPtr item(CreateItem(static_cast<uint8_t>(code)));
    if (!item) continue;
    made.insert(code);
    EXPECT_EQ(item->GetType(), code);
    EXPECT_TRUE(item->IsLoaded());
    EXPECT_EQ(item->GetRefCount(), 0);
    ItemPtr again(item->CreateNew());
    EXPECT_EQ(again->GetType(), code);
  }
  EXPECT_EQ(made.size(), 118u);
  for (int code : {0, 5, 15, 24, 0x5D, 0x6C, 0xA4, 0xE4, 0xFF})
    EXPECT_EQ(made.count(code), 0u) << code;
}

TEST(ItemTypes, NewItemsReportTheirDataSizeByFamily) {
  struct Case {
    uint8_t code;
    uint32_t size;
    bool unloadable;
  } cases[] = {
      {0x10, 1, false},  {0x23, 2, false}, {0x4B, 8, false}, {0x5C, 32, false}, {0x50, 16, false},
      {0x1B, 24, false}, {0xB4, 0, true},  {0xA0, 1, true},  {0xA3, 1, true},   {0xD2, 0, true},
      {0x6B, 0, true},   {0x01, 0, false}, {0x04, 0, false},
  };
  for (const Case& c : cases) {
    ItemPtr item(CreateItem(c.code));
    ASSERT_TRUE(item) << int(c.code);
    EXPECT_EQ(item->GetDataSize(), c.size) << int(c.code);
    EXPECT_EQ(item->IsUnloadable(), c.unloadable) << int(c.code);
  }
}

TEST(ItemTypes, FactoryGivesNullWhenMemoryRunsOut) {
  chunktest::AllocationCounter counter;
  counter.FailAfter(0);
  EXPECT_EQ(CreateItem(0x10), nullptr);
  counter.FailAfter(1);
  // A packed item needs a second block for its components.
  EXPECT_EQ(CreateItem(0x5B), nullptr);
}

} // namespace
