// Tests for the material-definition document and its chunk classes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/chunkdata/BWLibBinHostPath.h"
#include "engine/chunkdata/mtd/MTDChunks.h"
#include "engine/chunkdata/mtd/MTDFile.h"
#include "tests/engine/chunkdata/support/ChunkTestSupport.h"

namespace {

using namespace ns_MtlDataBin;
using chunktest::Bytes;
using MTD::MTDFile;

// The document Create then Save gives: every value little-endian.
const Bytes kEmptyDocument = {
    0,    0, 0, 0, 108, 0, 0, 0, 0,    0,   0,   0,   3, 0, 0, 0,                            // root header
    0x01, 0, 0, 0,                                                                           // header item
    0,    0, 0, 0, 28,  0, 0, 0, 1,    0,   0,   0,   2, 0, 0, 0,                            // header chunk
    0xB0, 0, 0, 0, 4,   0, 0, 0, 'M',  'T', 'D', ' ',                                        // signature
    0x34, 0, 0, 0, 0,   0, 0, 0,                                                             // header number
    0x01, 0, 0, 0,                                                                           // material item
    0,    0, 0, 0, 40,  0, 0, 0, 2,    0,   0,   0,   4, 0, 0, 0,                            // material chunk
    0xA3, 0, 0, 0, 0,   0, 0, 0, 0xA3, 0,   0,   0,   0, 0, 0, 0,                            // two texts
    0x03, 0, 0, 0, 0,   0, 0, 0, 0x04, 0,   0,   0,   0, 0, 0, 0, 0x04, 0, 0, 0, 0, 0, 0, 0, // lists
};

Bytes SaveToBytes(MTDFile& doc) {
  chunktest::ScratchFolder folder;
  std::string narrow;
  EXPECT_TRUE(BWLibBin::FromHostPath(folder.File("out.mtd"), narrow));
  EXPECT_TRUE(doc.Save(KSTX::KSString(narrow.c_str())));
  return chunktest::ReadFileBytes(folder.File("out.mtd"));
}

bool Load(MTDFile& doc, const Bytes& bytes) {
  return doc.LoadFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()));
}

CMTDDataSetChunk* FirstDataSet(MTDFile& doc) {
  return dynamic_cast<CMTDDataSetChunk*>(doc.GetRoot()->GetMaterial()->dataSets.GetAt(0));
}

// A data set of `count` parameters of every kind and two texture maps,
// built from the chunk classes themselves.
void AddDataSet(MTDFile& doc, int32_t count) {
  auto* set = BWLibBin::New<CMTDDataSetChunk>();
  set->DetachManager();
  static const char* const kTypes[] = {"bool", "int3", "float4", "float"};
  for (int32_t i = 0; i < count; ++i) {
    auto* param = BWLibBin::New<CMTDParamChunk>();
    param->DetachManager();
    const std::string name = "g_Param" + std::to_string(i);
    param->name.Assign(name.data(), static_cast<int32_t>(name.size()));
    const char* type = kTypes[i % 4];
    param->typeName.Assign(type, static_cast<int32_t>(std::strlen(type)));
    CChunk* value = nullptr;
    if (i % 4 == 0) {
      auto* v = BWLibBin::New<CMTDValueU8Chunk>();
      v->DetachManager();
      const uint8_t one = 1;
      v->elements.Assign(&one, 1);
      value = v;
    } else if (i % 4 == 1) {
      auto* v = BWLibBin::New<CMTDValueS32Chunk>();
      v->DetachManager();
      const int32_t ints[3] = {i, -i, 7};
      v->elements.Assign(ints, 3);
      value = v;
    } else {
      auto* v = BWLibBin::New<CMTDValueF32Chunk>();
      v->DetachManager();
      const float floats[4] = {0.5f * static_cast<float>(i), 1, 2, 3};
      v->elements.Assign(floats, i % 4 == 2 ? 4 : 1);
      value = v;
    }
    param->values.Append(value);
    set->params.Append(param);
  }
  for (int32_t i = 0; i < 2; ++i) {
    auto* map = BWLibBin::New<CMTDTexmapChunk>();
    map->DetachManager();
    map->name.Assign("g_Diffuse", 9);
    map->first.SetValue(i);
    map->second.SetValue(100 + i);
    set->texmaps.Append(map);
  }
  doc.GetRoot()->GetMaterial()->dataSets.Append(set);
}

TEST(MTDFileTest, CreatedDocumentSavesTheExactEmptyImageAndLoadsItBack) {
  MTDFile doc;
  ASSERT_TRUE(doc.Create());
  const Bytes saved = SaveToBytes(doc);
  EXPECT_EQ(saved, kEmptyDocument);
  EXPECT_TRUE(MTDFile::IsMaterialFile(saved.data(), static_cast<int32_t>(saved.size())));
  EXPECT_FALSE(MTDFile::IsMaterialFile(saved.data(), 47));

  MTDFile loaded;
  ASSERT_TRUE(Load(loaded, saved));
  EXPECT_EQ(loaded.GetRoot()->GetMaterial()->dataSets.GetCount(), 0);
  KSTX::KSString path = "x", second = "y";
  ASSERT_TRUE(loaded.GetPath(path));
  ASSERT_TRUE(loaded.GetSecondText(second));
  EXPECT_TRUE(path.empty());
  EXPECT_TRUE(second.empty());
  EXPECT_EQ(loaded.GetStatus(), MTD::kStatusNone);
}

TEST(MTDFileTest, SmallAndPartialImages) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool loads;
  };
  Bytes twoItems(kEmptyDocument.begin(), kEmptyDocument.end() - 8);
  twoItems[4] = 100;
  twoItems[12] = 2;
  Bytes otherSignature = kEmptyDocument;
  std::memcpy(&otherSignature[44], "ABCD", 4);
  const Case cases[] = {
      {"16 zero bytes", Bytes(16, 0), true},
      {"8 bytes", Bytes(8, 0), false},
      {"root with two items", twoItems, true},
      {"other signature", otherSignature, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MTDFile doc;
    EXPECT_EQ(Load(doc, c.bytes), c.loads);
    if (!c.loads) {
      EXPECT_EQ(doc.GetStatus(), MTD::kStatusReadFailed);
      EXPECT_EQ(doc.GetRoot(), nullptr);
      continue;
    }
    EXPECT_EQ(doc.GetRoot()->GetMaterial()->dataSets.GetCount(), 0);
    // Saving always writes three root items and the signature.
    const Bytes saved = SaveToBytes(doc);
    if (c.bytes.size() > 16) {
      EXPECT_EQ(saved, kEmptyDocument);
    }
    EXPECT_TRUE(MTDFile::IsMaterialFile(saved.data(), static_cast<int32_t>(saved.size())));
  }
}

TEST(MTDFileTest, StatusIsStickyUntilRelease) {
  MTDFile doc;
  EXPECT_EQ(doc.GetHeaderNumber(), 0xFFFFFFFFu);
  EXPECT_EQ(doc.GetStatus(), MTD::kStatusNoDocument);
  doc.SetStatus(MTD::kStatusNone);
  EXPECT_FALSE(doc.SetSecondText(KSTX::KSString("x")));
  EXPECT_EQ(doc.GetStatus(), MTD::kStatusNone);
  EXPECT_FALSE(doc.Save(KSTX::KSString("never-written.mtd")));
  EXPECT_EQ(doc.GetStatus(), MTD::kStatusNone);

  ASSERT_TRUE(Load(doc, kEmptyDocument));
  EXPECT_FALSE(doc.Load(KSTX::KSString("no-such-folder\\missing.mtd")));
  EXPECT_EQ(doc.GetStatus(), MTD::kStatusOpenFailed);
  EXPECT_EQ(doc.GetRoot(), nullptr);
  ASSERT_TRUE(Load(doc, kEmptyDocument));
  EXPECT_EQ(doc.GetStatus(), MTD::kStatusOpenFailed);
  EXPECT_FALSE(doc.LoadFromMemory(nullptr, 4));
  EXPECT_EQ(doc.GetStatus(), MTD::kStatusBadBuffer);
  doc.Release();
  EXPECT_EQ(doc.GetStatus(), MTD::kStatusNone);
  EXPECT_EQ(doc.GetRoot(), nullptr);
}

TEST(MTDFileTest, FullDiskFailsTheSave) {
  MTDFile doc;
  ASSERT_TRUE(doc.Create());
  std::string narrow;
  ASSERT_TRUE(BWLibBin::FromHostPath("/dev/full", narrow));
  EXPECT_FALSE(doc.Save(KSTX::KSString(narrow.c_str())));
  EXPECT_EQ(doc.GetStatus(), MTD::kStatusWriteFailed);
}

TEST(MTDFileTest, TextsInNarrowAndWideForms) {
  MTDFile doc;
  ASSERT_TRUE(doc.Create());
  ASSERT_TRUE(doc.SetPath(KSTX::KSWString(u"N:\\mtd\\\u3042.mtd")));
  KSTX::KSString narrow;
  ASSERT_TRUE(doc.GetPath(narrow));
  EXPECT_EQ(narrow, KSTX::KSString("N:\\mtd\\\x82\xA0.mtd"));
  ASSERT_TRUE(doc.SetSecondText(KSTX::KSString("\x82\xA2")));
  KSTX::KSWString wide;
  ASSERT_TRUE(doc.GetSecondText(wide));
  EXPECT_EQ(wide, KSTX::KSWString(u"\u3044"));
  // No code page 932 form: refused, the text kept.
  EXPECT_FALSE(doc.SetPath(KSTX::KSWString(u"\U0001F600")));
  ASSERT_TRUE(doc.GetPath(narrow));
  EXPECT_EQ(narrow, KSTX::KSString("N:\\mtd\\\x82\xA0.mtd"));
  EXPECT_FALSE(doc.Save(KSTX::KSWString(u"\U0001F600.mtd")));
  EXPECT_EQ(doc.GetStatus(), MTD::kStatusOpenFailed);
  ASSERT_TRUE(doc.SetHeaderNumber(77));
  EXPECT_EQ(doc.GetHeaderNumber(), 77u);

  MTDFile copy;
  copy = doc;
  ASSERT_NE(copy.GetRoot(), nullptr);
  EXPECT_EQ(copy.GetHeaderNumber(), 77u);
  EXPECT_EQ(SaveToBytes(copy), SaveToBytes(doc));
}

TEST(MTDFileTest, DataSetsRoundTripWithTheirClasses) {
  MTDFile doc;
  ASSERT_TRUE(doc.Create());
  AddDataSet(doc, 10);
  const Bytes saved = SaveToBytes(doc);
  MTDFile loaded;
  ASSERT_TRUE(Load(loaded, saved));
  CMTDDataSetChunk* set = FirstDataSet(loaded);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->params.GetCount(), 10);
  auto* param = dynamic_cast<CMTDParamChunk*>(set->params.GetAt(1));
  ASSERT_NE(param, nullptr);
  auto* value = dynamic_cast<CMTDValueS32Chunk*>(param->values.GetAt(0));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->elements.GetData()[1], -1);
  auto* map = dynamic_cast<CMTDTexmapChunk*>(set->texmaps.GetAt(1));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->second.GetValue(), 101);
  EXPECT_EQ(SaveToBytes(loaded), saved);
}

TEST(MTDFileTest, UnknownAndMisplacedChunksAreKeptAndWrittenBack) {
  MTDFile doc;
  ASSERT_TRUE(doc.Create());
  auto* extension = BWLibBin::New<BWLibBin::CChunkExt>(0x7777u, false);
  auto* item = BWLibBin::CreateItem(BWLibBin::CL_ITEM_S32::kType);
  static_cast<BWLibBin::CL_ITEM_S32*>(item)->SetValue(42);
  extension->AppendItem(item);
  doc.GetRoot()->extensions.Append(extension);
  // A material chunk where the header belongs.
  doc.GetRoot()->headerItem.SetChunk(BWLibBin::New<CMTDMaterialChunk>());
  EXPECT_EQ(doc.GetRoot()->GetHeader(), nullptr);
  const Bytes saved = chunktest::WriteChunk(*doc.GetRoot());

  MTDFile loaded;
  ASSERT_TRUE(Load(loaded, saved));
  EXPECT_EQ(loaded.GetRoot()->GetHeader(), nullptr);
  EXPECT_EQ(loaded.GetHeaderNumber(), 0xFFFFFFFFu);
  EXPECT_EQ(loaded.GetStatus(), MTD::kStatusNoDocument);
  CChunk* kept = loaded.GetRoot()->extensions.GetAt(0);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->GetId(), 0x7777u);
  EXPECT_FALSE(kept->IsTyped());
  ASSERT_EQ(kept->GetItemCount(), 1);
  EXPECT_EQ(SaveToBytes(loaded), saved);
}

TEST(MTDFileTest, BigEndianFilesStayBigEndianWhileAddedChunksAreLittleEndian) {
  MTDFile doc;
  ASSERT_TRUE(doc.Create());
  doc.SetHeaderNumber(0x01020304);
  doc.GetRoot()->SetByteOrder(true);
  doc.GetRoot()->GetHeader()->SetByteOrder(true);
  doc.GetRoot()->GetMaterial()->SetByteOrder(true);
  const Bytes big = SaveToBytes(doc);
  EXPECT_EQ(big[3], 1);
  EXPECT_EQ(big[52], 1);

  MTDFile loaded;
  ASSERT_TRUE(Load(loaded, big));
  EXPECT_EQ(loaded.GetHeaderNumber(), 0x01020304u);
  EXPECT_EQ(SaveToBytes(loaded), big);
  AddDataSet(loaded, 1);
  MTDFile again;
  ASSERT_TRUE(Load(again, SaveToBytes(loaded)));
  EXPECT_TRUE(again.GetRoot()->GetMaterial()->IsBigEndian());
  EXPECT_FALSE(FirstDataSet(again)->IsBigEndian());
  EXPECT_EQ(again.GetHeaderNumber(), 0x01020304u);
}

TEST(MTDFileTest, EveryTruncationAndByteFlipFailsCleanlyOrLoads) {
  MTDFile doc;
  ASSERT_TRUE(doc.Create());
  AddDataSet(doc, 90);
  const Bytes image = SaveToBytes(doc);
  for (size_t n = 0; n < image.size(); ++n) {
    MTDFile cut;
    const bool loaded = cut.LoadFromMemory(image.data(), static_cast<int32_t>(n));
    if (loaded) ADD_FAILURE() << "truncated at " << n;
    if (cut.GetStatus() != MTD::kStatusReadFailed || cut.GetRoot()) ADD_FAILURE() << "state after cut at " << n;
  }
  Bytes flipped = image;
  for (size_t i = 0; i < image.size(); ++i) {
    flipped[i] = static_cast<uint8_t>(~image[i]);
    MTDFile doc2;
    if (!Load(doc2, flipped) && (doc2.GetStatus() != MTD::kStatusReadFailed || doc2.GetRoot()))
      ADD_FAILURE() << "state after flip at " << i;
    flipped[i] = image[i];
  }
}

TEST(MTDFileTest, LoadAllocatesPerChunkAndNeverCopiesTheImage) {
  int64_t counts[3] = {};
  const int32_t sizes[3] = {10, 50, 90};
  for (int i = 0; i < 3; ++i) {
    MTDFile doc;
    ASSERT_TRUE(doc.Create());
    AddDataSet(doc, sizes[i]);
    const Bytes image = SaveToBytes(doc);
    MTDFile loaded;
    chunktest::AllocationCounter counter;
    ASSERT_TRUE(Load(loaded, image));
    counts[i] = counter.Count();
    EXPECT_LT(counter.Largest(), image.size());
  }
  // The same cost for each further parameter: nothing grows with the
  // square of the list.
  EXPECT_GT(counts[1], counts[0]);
  EXPECT_EQ(counts[2] - counts[1], counts[1] - counts[0]);
}

} // namespace
