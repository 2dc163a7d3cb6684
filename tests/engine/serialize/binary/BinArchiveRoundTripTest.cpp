// Binary archives saved by the project's saver and read back: every element
// convention in both byte orders and both binary formats, the saver's header
// and object sizes, and the front end's factories and hooks.
#include <gtest/gtest.h>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/serialize/binary/KSBinArchiveSaver.h"
#include "engine/serialize/frame/KSArchive.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/serialize/BinaryDocument.h"
#include "tests/support/serialize/BinaryTestGraphRegistration.h"

namespace {

using namespace sztest;

struct RoundTripCase {
  const char* name;
  int32_t format;
  int32_t byteOrder;
};

class BinArchiveRoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(BinArchiveRoundTripTest, EveryConventionComesBackAsSaved) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  Root saved;
  FillRoot(saved, heap);
  const SaveResult document = SaveDocument(saved, GetParam().format, GetParam().byteOrder);
  ASSERT_EQ(document.code, KSSZ::KS_SERIALIZE_OK);

  Root loaded;
  const LoadResult result = LoadDocument(document.bytes, loaded, GetParam().format);
  ASSERT_EQ(result.code, KSSZ::KS_SERIALIZE_OK) << std::string(result.diagnostic.begin(), result.diagnostic.end());
  EXPECT_TRUE(loaded.flag);
  EXPECT_EQ(loaded.wide, saved.wide);
  EXPECT_EQ(loaded.f64, saved.f64);
  EXPECT_EQ(loaded.f32, saved.f32);
  EXPECT_EQ(loaded.c, saved.c);
  EXPECT_EQ(loaded.u64, saved.u64);
  EXPECT_EQ(loaded.u32, saved.u32);
  EXPECT_EQ(loaded.u16, saved.u16);
  EXPECT_EQ(loaded.u8, saved.u8);
  EXPECT_EQ(loaded.i64, saved.i64);
  EXPECT_EQ(loaded.i32, saved.i32);
  EXPECT_EQ(loaded.i16, saved.i16);
  EXPECT_EQ(loaded.i8, saved.i8);
  EXPECT_EQ(loaded.ints, saved.ints);
  EXPECT_EQ(loaded.bytes, saved.bytes);
  EXPECT_EQ(loaded.bools, saved.bools);
  EXPECT_EQ(loaded.text, saved.text);
  EXPECT_EQ(std::memcmp(loaded.array, saved.array, 16), 0);
  ASSERT_EQ(loaded.bufferSize, 5u);
  EXPECT_EQ(std::memcmp(loaded.buffer, saved.buffer, 5), 0);
  EXPECT_EQ(loaded.nested.value, 11);
  EXPECT_EQ(loaded.nested.label, u"nested");

  ASSERT_NE(loaded.owned, nullptr);
  EXPECT_EQ(loaded.owned->value, 21);
  EXPECT_EQ(loaded.owned->label, u"owned");
  EXPECT_EQ(loaded.alias, loaded.owned) << "a pointer saved twice loads one object";
  EXPECT_EQ(loaded.none, nullptr);
  auto* big = dynamic_cast<BigLeaf*>(loaded.derived);
  ASSERT_NE(big, nullptr) << "the stored class, not the declared one, is made";
  EXPECT_EQ(big->extra, 99u);
  ASSERT_NE(big->child, nullptr);
  EXPECT_EQ(big->child->value, 41);
  ASSERT_EQ(loaded.leaves.size(), 3u);
  EXPECT_EQ(loaded.leaves[0]->value, 51);
  EXPECT_EQ(loaded.leaves[1], nullptr);
  EXPECT_EQ(loaded.leaves[2], loaded.leaves[0]);
  ASSERT_NE(loaded.deferred, nullptr);
  EXPECT_EQ(loaded.deferred->number, 61);
  EXPECT_EQ(loaded.deferred->made, heap) << "made with the serializer's allocator as argument";
  EXPECT_EQ(loaded.deferredAlias, loaded.deferred);
  ASSERT_NE(loaded.deferred->link, nullptr) << "deferred while the deferred list was processed";
  EXPECT_EQ(loaded.deferred->link->number, 62);
  EXPECT_EQ(loaded.deferred->link->link, nullptr);

  // Under the bulk flag the objects live in the document's linear heap.
  const bool inDocumentHeap = KSFindHeapOfAddress(loaded.owned) != heap;
  EXPECT_EQ(inDocumentHeap, GetParam().format == KSSZ::KS_SERIALIZE_FORMAT_BINARY_BULK);
}

INSTANTIATE_TEST_SUITE_P(FormatsAndByteOrders, BinArchiveRoundTripTest,
                         testing::Values(RoundTripCase{"plain", 0, KSIO::KS_BYTE_ORDER_HOST},
                                         RoundTripCase{"bulk", 2, KSIO::KS_BYTE_ORDER_HOST},
                                         RoundTripCase{"plainSwapped", 0, KSIO::KS_BYTE_ORDER_BIG},
                                         RoundTripCase{"bulkSwapped", 2, KSIO::KS_BYTE_ORDER_BIG}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(BinArchiveSaverTest, HeaderListsEachNameOnceInFirstUseOrder) {
  Leaf leaf;
  leaf.value = 5;
  const SaveResult document = SaveDocument(leaf, KSSZ::KS_SERIALIZE_FORMAT_BINARY);
  ASSERT_EQ(document.code, KSSZ::KS_SERIALIZE_OK);
  const Bytes expected = ByteBuilder()
                             .Raw("KSsE")
                             .U8(1)
                             .U16(3)
                             .U16(1)
                             .U32(0) // linear heap
                             .U32(0) // deferred records
                             .U32(1) // ids: no pointers, so one
                             .U16(2)
                             .HeaderName("SzLeaf")
                             .HeaderName("KSString")
                             .U16(1)
                             .U32(2)  // version
                             .U32(20) // size: index, version, size, value, string element
                             .U32(5)
                             .U16(2)
                             .U32(0)
                             .Get();
  EXPECT_EQ(document.bytes, expected);
}

TEST(BinArchiveSaverTest, AnObjectSizeCountsItsNestedObjectsButNoRawBuffer) {
  BigLeaf outer;
  outer.label = u"big";
  outer.child = KSNewObject<Leaf>(KSGetRuntimeHeapAllocator());
  const SaveResult document = SaveDocument(outer, KSSZ::KS_SERIALIZE_FORMAT_BINARY);
  ASSERT_EQ(document.code, KSSZ::KS_SERIALIZE_OK);
  // Header: 4 + 1 + 2 + 2 + 12 + 2 and the names SzBigLeaf, KSString, SzLeaf.
  const size_t header = 23 + (4 + 9) + (4 + 8) + (4 + 6);
  auto word = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, &document.bytes[at], 4);
    return v;
  };
  // The child: index, version, size, value and an empty string element.
  const uint32_t child = 2 + 4 + 4 + 4 + 6;
  // The outer: its own fields, the pointer element (index and id) and the child.
  EXPECT_EQ(word(header + 6), 10u + 4 + (6 + 6) + 8 + 6 + child);
  EXPECT_EQ(document.bytes.size(), header + word(header + 6));

  Blob blob;
  blob.bytes.assign(1000, 7);
  const SaveResult bulk = SaveDocument(blob, KSSZ::KS_SERIALIZE_FORMAT_BINARY_BULK);
  const size_t blobHeader = 23 + (4 + 6) + (4 + 8);
  uint32_t size;
  std::memcpy(&size, &bulk.bytes[blobHeader + 6], 4);
  EXPECT_EQ(size, 10u + 6 + 6) << "two vector elements; the 1000 raw bytes are in no size";
  EXPECT_EQ(bulk.bytes.size(), blobHeader + size + 1000);
}

TEST(BinArchiveSaverTest, ReservedHeapPadsToTheAlignment) {
  KSIO::KSMemoryOutputStream stream(KSGetRuntimeHeapAllocator(), 64);
  KSIO::KSEndianOutputStreamWriter writer(&stream, KSIO::KS_BYTE_ORDER_HOST);
  KSSZ::KSSerializer* serializer = KSSZ::KSCreateSaveSerializer(0, &writer, KSGetRuntimeHeapAllocator());
  KSSZD::KSBinArchiveSaver saver(&writer, serializer, false, KSGetRuntimeHeapAllocator());
  saver.SetMeasuring(true);
  saver.ReserveHeap(4, 0);
  saver.ReserveHeap(10, 8);
  EXPECT_EQ(saver.GetLinearHeapTotal(), 18u);
  KSSZ::KSDestroySerializer(serializer);
}

TEST(BinArchiveSaverTest, PassesOutOfOrderStopTheProgram) {
  KSIO::KSMemoryOutputStream stream(KSGetRuntimeHeapAllocator(), 64);
  KSIO::KSEndianOutputStreamWriter writer(&stream, KSIO::KS_BYTE_ORDER_HOST);
  KSSZ::KSSerializer* serializer = KSSZ::KSCreateSaveSerializer(0, &writer, KSGetRuntimeHeapAllocator());
  KSSZD::KSBinArchiveSaver fresh(&writer, serializer, false, KSGetRuntimeHeapAllocator());
  EXPECT_EQ(PanicMessageOf([&] { fresh.SetMeasuring(false); }), "Logic Error inside a library");
  KSSZD::KSBinArchiveSaver twice(&writer, serializer, false, KSGetRuntimeHeapAllocator());
  twice.SetMeasuring(true);
  EXPECT_EQ(PanicMessageOf([&] { twice.SetMeasuring(true); }), "Logic Error inside a library");
  KSSZD::KSBinArchiveSaver idle(&writer, serializer, false, KSGetRuntimeHeapAllocator());
  EXPECT_EQ(PanicMessageOf([&] { idle.BeginObject(u"SzLeaf", 1); }), "Logic Error inside a library");
  KSSZ::KSDestroySerializer(serializer);
}

TEST(BinArchiveSaverTest, AWriterThatRefusesBytesIsError4) {
  Leaf leaf;
  uint8_t small[30];
  KSIO::KSMemoryOutputStream stream(small, sizeof small);
  KSIO::KSEndianOutputStreamWriter writer(&stream, KSIO::KS_BYTE_ORDER_HOST);
  KSSZ::KSSerializer* serializer = KSSZ::KSCreateSaveSerializer(0, &writer, KSGetRuntimeHeapAllocator());
  EXPECT_EQ(serializer->Serialize(&leaf), KSSZ::KS_SERIALIZE_ERROR_WRITE);
  KSSZ::KSDestroySerializer(serializer);
}

int32_t g_completionValue = 0;
std::string g_completionName;
int32_t g_errorCode = 0;

TEST(BinSerializerTest, FactoriesKnowFormatsZeroOneAndTwoOnly) {
  KSIO::KSMemoryInputStream stream(nullptr, 0);
  KSIO::KSInputStreamReader reader(&stream);
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  for (int32_t format : {3, -1}) {
    EXPECT_EQ(KSSZ::KSCreateLoadSerializer(format, &reader, heap), nullptr) << format;
    EXPECT_EQ(KSSZ::KSCreateSaveSerializer(format, nullptr, heap), nullptr) << format;
  }
  for (int32_t format : {0, 1, 2}) {
    KSSZ::KSSerializer* s = KSSZ::KSCreateLoadSerializer(format, &reader, heap);
    EXPECT_EQ(s->GetFormat(), format);
    KSSZ::KSDestroySerializer(s);
    s = KSSZ::KSCreateSaveSerializer(format, nullptr, heap);
    EXPECT_EQ(s->GetFormat(), format);
    KSSZ::KSDestroySerializer(s);
  }
}

TEST(BinSerializerTest, HooksHearOfCompletionAndOfFailure) {
  Leaf leaf;
  leaf.value = 3;
  const Bytes bytes = SaveDocument(leaf, 0).bytes;
  KSIO::KSMemoryInputStream stream(bytes.data(), bytes.size());
  KSIO::KSInputStreamReader reader(&stream);
  KSSZ::KSSerializer* s = KSSZ::KSCreateLoadSerializer(0, &reader, KSGetRuntimeHeapAllocator());
  s->SetCompletionHook([](const char* name, int32_t value) {
    g_completionName = name;
    g_completionValue = value;
  });
  s->SetErrorHook([](int32_t code) { g_errorCode = code; });
  Leaf loaded;
  EXPECT_EQ(s->Serialize(&loaded), KSSZ::KS_SERIALIZE_OK);
  EXPECT_EQ(g_completionName, "SzLeaf");
  EXPECT_EQ(g_completionValue, KSSZ::KS_SERIALIZE_COMPLETED);
  EXPECT_EQ(g_errorCode, 0);
  EXPECT_EQ(s->Serialize(&loaded), KSSZ::KS_SERIALIZE_ERROR_BEGIN_DOCUMENT) << "the stream is used up";
  EXPECT_EQ(g_errorCode, KSSZ::KS_SERIALIZE_ERROR_BEGIN_DOCUMENT);
  KSSZ::KSDestroySerializer(s);
}

} // namespace
