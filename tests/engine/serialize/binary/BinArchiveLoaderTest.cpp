// The binary archive reader on documents written by hand from the format's
// tables (versions 1.0, 2.0, 2.3 and 3.1, both byte orders) and on damaged
// documents: every failure is an error code, never a crash or a leak.
#include <gtest/gtest.h>

#include "engine/serialize/binary/KSBinArchiveLoader.h"
#include "platform/os/thread/Thread.h"
#include "tests/support/serialize/BinaryDocument.h"
#include "tests/support/serialize/BinaryFixtures.h"
#include "tests/support/serialize/BinaryTestGraph.h"

namespace {

using namespace sztest;

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

TEST(BinArchiveLoaderTest, Version1NamesEveryElementAndAnEmptyNameMatchesAny) {
  for (std::u16string_view rootName : {std::u16string_view(u"SzLeaf"), std::u16string_view()}) {
    ByteBuilder b;
    b.Raw("KSSe").Name1(rootName).U32(2).U32(5).Name1(u"KSString").U32(2).Units(u"ab");
    Leaf leaf;
    const LoadResult result = LoadDocument(b.Get(), leaf, 0);
    ASSERT_EQ(result.code, KSSZ::KS_SERIALIZE_OK) << Narrow(result.diagnostic);
    EXPECT_EQ(leaf.value, 5);
    EXPECT_EQ(leaf.label, u"ab");
  }
  ByteBuilder wrong;
  wrong.Raw("KSSe").Name1(u"Other").U32(2).U32(5).Name1(u"KSString").U32(0);
  Leaf leaf;
  const LoadResult result = LoadDocument(wrong.Get(), leaf, 0);
  EXPECT_EQ(result.code, KSSZ::KS_SERIALIZE_ERROR_NAME_MISMATCH);
  EXPECT_EQ(Narrow(result.diagnostic), "Bad Type Name! Byte: 18  ClassName: SzLeaf DataName: Other");
}

TEST(BinArchiveLoaderTest, Version1PointersCarryTheirTypeNameAndAnEmptyOneIsNull) {
  Shelf shelf;
  const LoadResult result = LoadDocument(Version1Shelf(), shelf, 0);
  ASSERT_EQ(result.code, KSSZ::KS_SERIALIZE_OK) << Narrow(result.diagnostic);
  ASSERT_EQ(shelf.leaves.size(), 2u);
  auto* big = dynamic_cast<BigLeaf*>(shelf.leaves[0]);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->value, 7);
  EXPECT_EQ(big->extra, 3u);
  EXPECT_EQ(big->child, nullptr);
  EXPECT_EQ(shelf.leaves[1], nullptr);
}

TEST(BinArchiveLoaderTest, Version20LeavesLaterPointerTypesOfAVectorImplicit) {
  Shelf shelf;
  const LoadResult result = LoadDocument(Version20Shelf(), shelf, 0);
  ASSERT_EQ(result.code, KSSZ::KS_SERIALIZE_OK) << Narrow(result.diagnostic);
  ASSERT_EQ(shelf.leaves.size(), 3u);
  EXPECT_EQ(shelf.leaves[0]->value, 7);
  EXPECT_EQ(shelf.leaves[0]->label, u"x");
  EXPECT_EQ(shelf.leaves[1]->value, 8);
  EXPECT_EQ(shelf.leaves[2], shelf.leaves[0]);
}

TEST(BinArchiveLoaderTest, Version23CarriesByteVectorsAsOneBufferAnd31ValueByValue) {
  const Bytes v23 = Version23Blob();
  ByteBuilder v31 = Header31({"SzBlob", "KSVector"}, 1);
  v31.U16(1).U32(1).U32(2 + 4 + 4 + 6 + 3 + 6 + 8).U16(2).U32(3).Raw("\x09\x08\x07").U16(2).U32(2).U32(10).U32(20);
  for (const Bytes* bytes : {&v23, &v31.Get()}) {
    for (int32_t format : {0, 2}) {
      Blob blob;
      const LoadResult result = LoadDocument(*bytes, blob, format);
      ASSERT_EQ(result.code, KSSZ::KS_SERIALIZE_OK) << Narrow(result.diagnostic);
      EXPECT_EQ(blob.bytes, (KSUT::KSVector<uint8_t>{9, 8, 7}));
      EXPECT_EQ(blob.words, (KSUT::KSVector<int32_t>{10, 20}));
    }
  }
}

TEST(BinArchiveLoaderTest, Version31SkipsUnknownTrailingMembersByObjectSize) {
  for (bool big : {false, true}) {
    Shelf shelf;
    const LoadResult result = LoadDocument(Shelf31(big), shelf, 0);
    ASSERT_EQ(result.code, KSSZ::KS_SERIALIZE_OK) << Narrow(result.diagnostic);
    ASSERT_EQ(shelf.leaves.size(), 2u);
    EXPECT_EQ(shelf.leaves[0]->value, 7);
    EXPECT_EQ(shelf.leaves[1]->value, 8) << "the short size did not rewind";
  }
}

TEST(BinArchiveLoaderTest, TheOtherByteOrderNeedsTheSwapSource) {
  Shelf shelf;
  const LoadResult result = LoadDocument(Shelf31(true), shelf, 0, /*native=*/true);
  EXPECT_EQ(result.code, KSSZ::KS_SERIALIZE_ERROR_READ);
  EXPECT_EQ(Narrow(result.diagnostic), "Unsupported endian type!");
}

struct BadDocument {
  const char* name;
  Bytes bytes;
  int32_t code;
};

std::vector<BadDocument> BadDocuments() {
  std::vector<BadDocument> cases;
  cases.push_back({"foreignMagic", ByteBuilder().Raw("KSXE").U16(3).U16(1).Get(), 5});
  cases.push_back({"shortMagic", ByteBuilder().Raw("KSs").Get(), 5});
  cases.push_back({"version24", ByteBuilder().Raw("KSSE").U16(2).U16(4).Get(), 10});
  cases.push_back({"version40", ByteBuilder().Raw("KSSE").U16(4).U16(0).Get(), 10});
  cases.push_back({"version10Named", ByteBuilder().Raw("KSSE").U16(1).U16(0).Get(), 10});
  cases.push_back({"giantName", Header31({}).Get(), 8});
  cases.back().bytes[21] = 0xFF, cases.back().bytes[22] = 0xFF; // N = 65535
  cases.back().bytes.insert(cases.back().bytes.end(), {0xF0, 0xFF, 0xFF, 0xFF, 'a'});
  cases.push_back({"manyNamesTruncated", Header31({}).Get(), 8});
  cases.back().bytes[21] = 0xFF, cases.back().bytes[22] = 0xFF;
  cases.back().bytes.insert(cases.back().bytes.end(), {0, 0, 0, 0, 0, 0, 0, 0});
  cases.push_back({"name256", Header31({std::string(256, 'n')}).Get(), 8});
  cases.push_back({"version1Name256", ByteBuilder().Raw("KSSe").Name1(std::u16string(256, u'L')).Get(), 8});
  cases.push_back({"indexBeyondNames", Header31({"SzLeaf"}).U16(2).U32(2).U32(0).Get(), 7});
  cases.push_back(
      {"vectorCount4G", Header31({"SzShelf", "KSVector"}).U16(1).U32(1).U32(0).U16(2).U32(0xFFFFFFFF).Get(), 8});
  cases.push_back(
      {"stringLength4G", Header31({"SzLeaf", "KSString"}).U16(1).U32(2).U32(0).U32(1).U16(2).U32(0xFFFFFFFF).Get(), 8});
  cases.push_back(
      {"stringPastEnd", Header31({"SzLeaf", "KSString"}).U16(1).U32(2).U32(0).U32(1).U16(2).U32(1000).U16(0).Get(), 8});
  cases.push_back({"idBeyondDeclared",
                   Header31({"SzShelf", "KSVector", "SzLeaf"}, 2)
                       .U16(1)
                       .U32(1)
                       .U32(0)
                       .U16(2)
                       .U32(1)
                       .U16(3)
                       .U32(5)
                       .U16(3)
                       .U32(2)
                       .U32(0)
                       .Get(),
                   7});
  cases.push_back({"classNotDerivedFromDeclared",
                   Header31({"SzShelf", "KSVector"}, 3).U16(1).U32(1).U32(0).U16(2).U32(1).U16(1).U32(1).Get(), 7});
  cases.push_back(
      {"array15", Header31({"SzTag", "array"}).U16(1).U32(1).U32(0).U16(2).U32(15).Raw(std::string(15, 'a')).Get(), 7});
  cases.push_back(
      {"skipPastEnd", Header31({"SzLeaf", "KSString"}).U16(1).U32(2).U32(4000).U32(1).U16(2).U32(0).Get(), 9});
  cases.push_back(
      {"skipOver2GiB", Header31({"SzLeaf", "KSString"}).U16(1).U32(2).U32(0xF0000000).U32(1).U16(2).U32(0).Get(), 9});
  return cases;
}

TEST(BinArchiveLoaderTest, DamagedDocumentsGiveTheirErrorCodes) {
  for (const BadDocument& bad : BadDocuments()) {
    // The root's class follows the document's first name.
    Leaf leaf;
    Shelf shelf;
    Tag tag;
    KSSZ::KSSerializable* root = &leaf;
    const char kind = bad.bytes.size() > 29 ? static_cast<char>(bad.bytes[29]) : 0; // "Sz" and the first letter
    if (kind == 'S') root = &shelf;
    if (kind == 'T') root = &tag;
    EXPECT_EQ(LoadDocument(bad.bytes, *root, 0).code, bad.code) << bad.name;
  }
}

TEST(BinArchiveLoaderTest, DiagnosticsAreKeptWithTheSerializer) {
  Leaf leaf;
  const LoadResult result = LoadDocument(ByteBuilder().Raw("KSSE").U16(2).U16(4).Get(), leaf, 0);
  EXPECT_EQ(Narrow(result.diagnostic), "Version: 2.4");
}

Bytes ChainDocument(int depth) {
  Chain root;
  Chain* at = &root;
  for (int i = 1; i < depth; ++i) {
    at->next = KSNewObject<Chain>(KSGetRuntimeHeapAllocator());
    at = at->next;
  }
  return SaveDocument(root, 0).bytes;
}

int32_t LoadChain(const Bytes& bytes) {
  Chain chain;
  return LoadDocument(bytes, chain, 0).code;
}

TEST(BinArchiveLoaderTest, NestingIsCappedAndTheDeepestDocumentLoadsOnASmallStack) {
  constexpr int kDeepest = static_cast<int>(KSSZD::KSBinArchiveLoader::kMaxDepth);
  EXPECT_EQ(LoadChain(ChainDocument(kDeepest + 1)), KSSZ::KS_SERIALIZE_ERROR_READ);

  struct Job {
    Bytes bytes;
    int32_t code = -1;
  } job{ChainDocument(kDeepest)};
  platform::os::Thread thread;
  ASSERT_TRUE(thread.Create(
      [](void* argument) -> uint32_t {
        auto* j = static_cast<Job*>(argument);
        j->code = LoadChain(j->bytes);
        return 0;
      },
      &job, 256 * 1024, false));
  thread.Join(platform::os::kInfinite);
  EXPECT_EQ(job.code, KSSZ::KS_SERIALIZE_OK);
}

// Every prefix of a document and every header byte flipped: an error code or
// a success, never a crash, a leak (the sanitizer build) or a stop.
TEST(BinArchiveLoaderTest, TruncationAndCorruptionNeverCrash) {
  Root full;
  FillRoot(full, KSGetRuntimeHeapAllocator());
  for (int32_t format : {0, 2}) {
    const Bytes document = SaveDocument(full, format).bytes;
    for (size_t size = 0; size < document.size(); ++size) {
      Root root;
      const Bytes prefix(document.begin(), document.begin() + static_cast<ptrdiff_t>(size));
      EXPECT_NE(LoadDocument(prefix, root, format).code, KSSZ::KS_SERIALIZE_OK) << size;
    }
    for (size_t at = 0; at < 120 && at < document.size(); ++at) {
      for (uint8_t flip : {0x01, 0x80, 0xFF}) {
        Bytes damaged = document;
        damaged[at] ^= flip;
        Root root;
        LoadDocument(damaged, root, format);
      }
    }
  }
}

} // namespace
