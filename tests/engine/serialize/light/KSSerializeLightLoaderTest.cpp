// The light loader on images from the test writer: the same layout in both
// byte orders, a conversion to grown and shrunk classes, images of many
// objects that arrive in many pieces, and every refusal, each of which leaves
// nothing allocated.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "engine/kernel/allocator/KSNew.h"
#include "platform/os/process/Memory.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"
#include "tests/support/serialize/LightTestSchema.h"

namespace {

using namespace sztest;
using Bytes = std::vector<uint8_t>;

constexpr size_t kHeaderBytes = 24;

class LightLoaderTest : public testing::Test {
protected:
  // The image's allocator and the archiver's: both count their live blocks.
  TestAllocator images_{7001};
  TestAllocator schema_{7002};

  LRoot* Load(const Bytes& bytes, int readerVersion = 1, uint32_t oldest = 1) {
    KSSL::KSSerializeLightLoader loader(&schema_, readerVersion, oldest, 4);
    RegisterLightSchema(loader, readerVersion);
    const size_t schemaBlocks = schema_.liveBlocks;
    KSIO::KSMemoryInputStream stream(bytes.data(), bytes.size());
    auto* root = static_cast<LRoot*>(loader.Load(&images_, &kRootKey, &stream));
    EXPECT_EQ(schema_.liveBlocks, schemaBlocks) << "temporary load data stays";
    if (!root) {
      EXPECT_EQ(images_.liveBlocks, 0u) << "a refused image leaves nothing";
    }
    return root;
  }
  void Free(LRoot* root) { images_.Free(root); }

  static void ExpectGraph(const LRoot* root, bool converted) {
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->nodeCount, 3u);
    ASSERT_EQ(root->valueCount, 3u);
    EXPECT_EQ(root->values[0], -1);
    EXPECT_EQ(root->values[2], 300);
    EXPECT_EQ(root->corners[1].y, 4.0f);
    EXPECT_STREQ(root->name, "hello");
    EXPECT_EQ(root->codes[0], 0x1122334455667788u);
    if (!converted) {
      EXPECT_EQ(root->codes[1], 0x99u);
    }
    const LNode* node = root->nodes;
    for (uint32_t i = 0; i < 3; ++i) {
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->id, 100 + i);
      EXPECT_EQ(node->flags, 0xA000 + i);
      EXPECT_EQ(node->tag, 7);
      EXPECT_EQ(node->big, 0x0102030405060708u * (i + 1));
      EXPECT_EQ(node->weight, 1.5f);
      if (converted) {
        EXPECT_EQ(node->extra, 0u) << "a field the image lacks stays zero";
      }
      node = node->next;
    }
    EXPECT_EQ(node, nullptr);
  }
  // Node i of the root's array, whatever the stored stride.
  static const LNode* NodeAt(const LRoot* root, size_t i, size_t stride) {
    return reinterpret_cast<const LNode*>(reinterpret_cast<const uint8_t*>(root->nodes) + i * stride);
  }
  // The pointer table after the blocks: its entries, fixed up.
  static const uint64_t* TableOf(const LRoot* root, size_t rootSize, size_t nodeSize) {
    const auto* base = reinterpret_cast<const uint8_t*>(root);
    const size_t blocksEnd = rootSize + 3 * nodeSize;
    return reinterpret_cast<const uint64_t*>(base + (blocksEnd + 7) / 8 * 8);
  }
};

TEST_F(LightLoaderTest, SameVersionLoadsInPlaceInOneAllocationOfExactlyTheImageSize) {
  for (bool big : {false, true}) {
    const Bytes bytes = BuildLightImage(big);
    const size_t imageSize = bytes.size() - kHeaderBytes - (8 * 3 + 36);
    const size_t budget = images_.budget;
    LRoot* root = Load(bytes);
    ExpectGraph(root, false);
    EXPECT_EQ(images_.allocations, big ? 2u : 1u);
    EXPECT_EQ(budget - images_.budget, imageSize) << "exactly the image";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(root) % 8, 0u);
    const uint64_t* table = TableOf(root, kRootSize1, kNodeSize1);
    EXPECT_EQ(reinterpret_cast<const LNode*>(table[0]), NodeAt(root, 1, kNodeSize1)->next);
    EXPECT_EQ(table[1], 0u);
    EXPECT_EQ(reinterpret_cast<const char*>(table[2]), root->name);
    Free(root);
  }
}

TEST_F(LightLoaderTest, AnotherDataVersionIsConvertedToTheRegisteredLayout) {
  for (bool big : {false, true}) {
    LRoot* root = Load(BuildLightImage(big), 2, 1);
    ExpectGraph(root, true);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(root->nodes) - reinterpret_cast<const uint8_t*>(root),
              static_cast<ptrdiff_t>(kRootSize2))
        << "the shrunk root is followed by the grown nodes";
    const uint64_t* table = TableOf(root, kRootSize2, kNodeSize2);
    EXPECT_EQ(reinterpret_cast<const LNode*>(table[0]), NodeAt(root, 1, kNodeSize2)->next)
        << "the table moved with the tail";
    EXPECT_EQ(reinterpret_cast<const char*>(table[2]), root->name);
    Free(root);
    EXPECT_EQ(images_.liveBlocks, 0u) << "the temporary copy went back";
  }
}

// A chain of `count` nodes (ids from 7) in the layout of the data version (nodes of 32 or
// 40 bytes, the root of 64 or 56), a value array, and the last node in the
// pointer table. With `regionIntoNodes` the 4-byte value region covers the
// first node's id, which no writer does but a file may.
Bytes BuildChain(uint32_t version, bool bigEndian, uint32_t count, bool regionIntoNodes = false) {
  LightImageWriter::Options options;
  options.bigEndian = bigEndian;
  options.dataVersion = version;
  options.oldestReader = 1;
  LightImageWriter w(options);
  const size_t rootClass = w.AddClass(version == 1 ? kRootSize1 : kRootSize2, 8);
  w.AddClass(8, 4);
  const size_t nodeClass = w.AddClass(version == 1 ? kNodeSize1 : kNodeSize2, 8);
  const auto root = w.AddObject(rootClass);
  std::vector<LightImageWriter::Ref> nodes;
  for (uint32_t i = 0; i < count; ++i)
    nodes.push_back(w.AddObject(nodeClass));
  const uint32_t valueCount = 5000;
  const auto values = w.AddTail(2 * valueCount, 2);
  w.Set(root, 0, count, 4);
  w.Set(root, 4, valueCount, 4);
  w.SetPointer(root, 8, nodes[0]);
  w.SetPointer(root, 16, values);
  w.SetNull(root, 40);
  w.Set(root, 48, 0x1122334455667788u, 8);
  for (uint32_t i = 0; i < count; ++i) {
    w.Set(nodes[i], 0, i + 7, 4);
    w.Set(nodes[i], 4, i & 0xFFFF, 2);
    if (i + 1 < count)
      w.SetPointer(nodes[i], 8, nodes[i + 1]);
    else
      w.SetNull(nodes[i], 8);
    w.Set(nodes[i], 16, uint64_t{i} * 0x0100000001u, 8);
    if (version != 1) w.Set(nodes[i], 32, 0xEE, 8);
  }
  for (uint32_t k = 0; k < valueCount; ++k)
    w.Set(values, 2 * k, k, 2);
  w.SetRegion(0, values, 0, valueCount);
  if (regionIntoNodes) w.SetRegion(1, nodes[0], 0, 1);
  w.AddTableEntry(nodes[count - 1]);
  return w.Build();
}

// Every way through the loader (the reader's own layout, the other byte
// order, a class that grows and one that shrinks, node sizes that are powers
// of two or not) on an image that arrives in many pieces, with objects cut
// by the pieces' ends. (A version-2 image is not readable by version 1: its
// shorter root would cut the codes field in two.)
TEST_F(LightLoaderTest, ImagesOfManyObjectsLoadInEveryWay) {
  constexpr uint32_t kCount = 3000;
  const std::pair<uint32_t, uint32_t> versions[] = {{1, 1}, {2, 2}, {1, 2}};
  for (const auto& [imageVersion, readerVersion] : versions) {
    for (bool big : {false, true}) {
      const std::string what = "image " + std::to_string(imageVersion) + ", reader " + std::to_string(readerVersion) +
                               (big ? ", big-endian" : "");
      LRoot* root = Load(BuildChain(imageVersion, big, kCount), static_cast<int>(readerVersion), 1);
      ASSERT_NE(root, nullptr) << what;
      ASSERT_EQ(root->nodeCount, kCount) << what;
      const size_t stride = readerVersion == 1 ? kNodeSize1 : kNodeSize2;
      const LNode* node = root->nodes;
      for (uint32_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(node, NodeAt(root, i, stride)) << what << ", node " << i;
        ASSERT_EQ(node->id, i + 7) << what;
        ASSERT_EQ(node->flags, i & 0xFFFF) << what;
        ASSERT_EQ(node->big, uint64_t{i} * 0x0100000001u) << what;
        if (readerVersion == 2) {
          ASSERT_EQ(node->extra, imageVersion == 2 ? 0xEEu : 0u) << what;
        }
        node = node->next;
      }
      EXPECT_EQ(node, nullptr) << what;
      ASSERT_EQ(root->valueCount, 5000u) << what;
      for (uint32_t k = 0; k < root->valueCount; ++k)
        ASSERT_EQ(root->values[k], static_cast<int16_t>(k)) << what;
      EXPECT_EQ(root->name, nullptr) << what;
      EXPECT_EQ(root->codes[0], 0x1122334455667788u) << what;
      const size_t rootSize = readerVersion == 1 ? kRootSize1 : kRootSize2;
      const auto* table = reinterpret_cast<const uint64_t*>(reinterpret_cast<const uint8_t*>(root) +
                                                            (rootSize + kCount * stride + 7) / 8 * 8);
      EXPECT_EQ(reinterpret_cast<const LNode*>(table[0]), NodeAt(root, kCount - 1, stride)) << what;
      Free(root);
    }
  }
}

// Objects whose size changes by more than a few words, or that are smaller
// than one wide store, are copied byte-exactly too: a record of three words
// that grows to 100 bytes, and back.
TEST_F(LightLoaderTest, RecordsThatGrowOrShrinkFarKeepTheirBytes) {
  static const char recordKey = 0;
  const struct { uint32_t storedSize, registeredSize; } cases[] = {{12, 100}, {100, 12}};
  for (const auto& c : cases) {
    for (bool big : {false, true}) {
      KSSL::KSSerializeLightLoader loader(&schema_, 2, 1, 1);
      KSSL::KSSerializeLightClass* record = loader.NewClass(c.registeredSize, 4, &recordKey);
      KSSL::KSSerializeLightArchiver::AddPrimitiveField(record, {0, 4, 3, KSSL::KS_LIGHT_NO_COUNT_FIELD, nullptr, 0});
      LightImageWriter::Options options;
      options.bigEndian = big;
      LightImageWriter w(options);
      const size_t recordClass = w.AddClass(c.storedSize, 4);
      for (uint32_t i = 0; i < 40; ++i) {
        const auto object = w.AddObject(recordClass);
        for (uint32_t k = 0; k < 3; ++k)
          w.Set(object, 4 * k, 1000 * i + k, 4);
        if (c.storedSize > 12) w.Set(object, c.storedSize - 1, 0x5A, 1); // dropped with the object's end
      }
      const Bytes bytes = w.Build();
      KSIO::KSMemoryInputStream stream(bytes.data(), bytes.size());
      auto* image = static_cast<const uint8_t*>(loader.Load(&images_, &recordKey, &stream));
      ASSERT_NE(image, nullptr) << c.storedSize << " " << big;
      for (uint32_t i = 0; i < 40; ++i) {
        const uint8_t* object = image + i * c.registeredSize;
        for (uint32_t k = 0; k < 3; ++k) {
          uint32_t v;
          std::memcpy(&v, object + 4 * k, 4);
          EXPECT_EQ(v, 1000 * i + k) << c.storedSize << " " << big << " " << i;
        }
        for (uint32_t b = 12; b < c.registeredSize; ++b)
          ASSERT_EQ(object[b], 0) << c.storedSize << " " << big << " " << i << " byte " << b;
      }
      images_.Free(const_cast<uint8_t*>(image));
    }
  }
}

// A value region that reaches into the blocks is swapped after the objects,
// as whole passes do it: the id it covers is swapped twice. Nothing is fixed
// up before all swapping is done.
TEST_F(LightLoaderTest, AValueRegionInsideTheBlocksIsSwappedAfterTheObjects) {
  for (int readerVersion : {1, 2}) {
    LRoot* root = Load(BuildChain(1, true, 40, true), readerVersion, 1);
    ASSERT_NE(root, nullptr) << readerVersion;
    const size_t stride = readerVersion == 1 ? kNodeSize1 : kNodeSize2;
    EXPECT_EQ(root->nodes->id, __builtin_bswap32(7u)) << readerVersion;
    EXPECT_EQ(NodeAt(root, 1, stride)->id, 8u) << readerVersion;
    EXPECT_EQ(root->nodes->next, NodeAt(root, 1, stride)) << readerVersion;
    EXPECT_EQ(root->values[4999], 4999) << readerVersion;
    Free(root);
  }
}

TEST_F(LightLoaderTest, VersionsOutsideTheReadersRangeAreRefused) {
  LightImageWriter::Options newer;
  newer.dataVersion = 3;
  newer.oldestReader = 2;
  EXPECT_EQ(Load(BuildLightImage(false, nullptr, newer)), nullptr) << "the image needs a newer reader";
  newer.oldestReader = 1;
  LRoot* converted = Load(BuildLightImage(false, nullptr, newer));
  EXPECT_NE(converted, nullptr) << "newer, but readable by this reader: converted";
  Free(converted);
  LightImageWriter::Options older;
  older.dataVersion = 0;
  older.oldestReader = 0;
  EXPECT_EQ(Load(BuildLightImage(false, nullptr, older)), nullptr) << "older than the reader accepts";
  LightImageWriter::Options revision;
  revision.revision = 2;
  EXPECT_EQ(Load(BuildLightImage(false, nullptr, revision)), nullptr);
  LightImageWriter::Options narrow;
  narrow.widthMark = 'W';
  EXPECT_EQ(Load(BuildLightImage(false, nullptr, narrow)), nullptr) << "32-bit images are not read";
}

TEST_F(LightLoaderTest, AnUnregisteredRootReadsNothing) {
  const Bytes bytes = BuildLightImage(false);
  KSSL::KSSerializeLightLoader loader(&schema_, 1, 1, 4);
  RegisterLightSchema(loader, 1);
  KSIO::KSMemoryInputStream stream(bytes.data(), bytes.size());
  const char otherKey = 0;
  EXPECT_EQ(loader.Load(&images_, &otherKey, &stream), nullptr);
  EXPECT_EQ(stream.Tell(), 0u);
}

// Offsets in a built image of the default writer layout.
constexpr size_t kExtended = kHeaderBytes;                 // class count
constexpr size_t kImage = kHeaderBytes + 8 * 3 + 36;       // image start
constexpr size_t kRootNodes = kImage + 8;                  // the root's node pointer
constexpr size_t kNodeNext = kImage + kRootSize1 + 8;      // node 0's next
constexpr size_t kTableWord = kExtended + 4 * (2 * 3 + 1); // the table's offset

void Put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
void Put64(Bytes& b, size_t at, uint64_t v) { std::memcpy(&b[at], &v, 8); }
uint64_t Get64(const Bytes& b, size_t at) {
  uint64_t v;
  std::memcpy(&v, &b[at], 8);
  return v;
}

TEST_F(LightLoaderTest, DamagedImagesAreRefused) {
  const Bytes good = BuildLightImage(false);
  struct Case {
    const char* name;
    void (*damage)(Bytes&);
  };
  const Case cases[] = {
      {"magic", [](Bytes& b) { b[2] = 'X'; }},
      {"imageSize4G", [](Bytes& b) { Put32(b, 20, 0xFFFFFFFFu); }},
      {"imageSizeBeyondStream", [](Bytes& b) { Put32(b, 20, static_cast<uint32_t>(b.size())); }},
      {"extendedNot8nPlus36", [](Bytes& b) { Put32(b, 16, 8 * 3 + 40); }},
      {"classCountDisagrees", [](Bytes& b) { Put32(b, kExtended, 2); }},
      {"storedSizeNotRegistered", [](Bytes& b) { Put32(b, kExtended + 4, kRootSize1 + 8); }},
      {"blocksBeyondImage", [](Bytes& b) { Put32(b, kExtended + 4 * 6, 1000); }},
      {"tableMisplaced", [](Bytes& b) { Put32(b, kTableWord, 8); }},
      {"tableBeyondImage", [](Bytes& b) { Put32(b, kTableWord + 4, 1000); }},
      {"regionBeyondImage", [](Bytes& b) { Put32(b, kTableWord + 12, 100000); }},
      {"pointerOutside", [](Bytes& b) { Put64(b, kNodeNext, 1u << 20); }},
      {"unnamedPointerFarOutside", [](Bytes& b) { Put64(b, kImage + 40, 0xFFFF000000000000u); }},
      {"arrayPastTheEnd", [](Bytes& b) { Put32(b, kImage, 40); }},
      {"misalignedTarget", [](Bytes& b) { Put64(b, kRootNodes, Get64(b, kRootNodes) + 4); }},
      {"tablePointerOutside", [](Bytes& b) { Put64(b, b.size() - 32, 1u << 30); }},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    c.damage(bad);
    LRoot* root = Load(bad);
    EXPECT_EQ(root, nullptr) << c.name;
    if (root) Free(root);
  }
}

// A pointer to a named class must lead to objects of that class: in the
// middle of one, or to the root's bytes, it would hand out fields that no rule
// fixed up. A conversion maps only object starts anyway.
TEST_F(LightLoaderTest, PointersToANamedClassLeadToObjectsOfItsBlock) {
  Bytes middle = BuildLightImage(false);
  Put64(middle, kNodeNext, Get64(middle, kNodeNext) + 8); // into the middle of node 1
  Bytes root = BuildLightImage(false);
  Put64(root, kNodeNext, 0); // the root, read as a node
  Bytes counted = BuildLightImage(false);
  Put32(counted, kImage, 4); // four nodes from the first, three in the block
  for (int version : {1, 2}) {
    EXPECT_EQ(Load(middle, version, 1), nullptr) << version;
    EXPECT_EQ(Load(root, version, 1), nullptr) << version;
    EXPECT_EQ(Load(counted, version, 1), nullptr) << version;
  }
}

TEST_F(LightLoaderTest, EveryTruncationAndEveryHeaderWordCorruptedIsSafe) {
  for (bool big : {false, true}) {
    const Bytes good = BuildLightImage(big);
    for (size_t size = 0; size < good.size(); ++size) {
      const Bytes prefix(good.begin(), good.begin() + static_cast<ptrdiff_t>(size));
      EXPECT_EQ(Load(prefix), nullptr) << size;
    }
    for (size_t at = 0; at < kImage; ++at) {
      for (uint8_t flip : {0x01, 0x10, 0x80}) {
        Bytes bad = good;
        bad[at] ^= flip;
        for (int version : {1, 2})
          if (LRoot* root = Load(bad, version)) Free(root);
      }
    }
  }
}

TEST_F(LightLoaderTest, FewerClassesThanRegisteredLoad) {
  LightImageWriter w;
  const size_t rootClass = w.AddClass(kRootSize1, 8);
  const auto root = w.AddObject(rootClass);
  w.SetNull(root, 8);
  w.SetNull(root, 16);
  w.SetNull(root, 40);
  w.Set(root, 48, 5, 8);
  LRoot* loaded = Load(w.Build());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->nodes, nullptr);
  EXPECT_EQ(loaded->codes[0], 5u);
  Free(loaded);
}

TEST_F(LightLoaderTest, AnImageWithoutARootObjectIsRefused) {
  LightImageWriter w;
  w.AddClass(kRootSize1, 8);
  w.AddClass(8, 4);
  const auto node = w.AddObject(w.AddClass(kNodeSize1, 8));
  w.SetNull(node, 8);
  EXPECT_EQ(Load(w.Build()), nullptr);
}

TEST_F(LightLoaderTest, AnUnsupportedPrimitiveSizeInASwappedImageStops) {
  KSSL::KSSerializeLightLoader loader(&schema_, 1, 1, 4);
  RegisterLightSchema(loader, 1);
  KSSL::KSSerializeLightArchiver::AddPrimitiveField(loader.GetClass(2),
                                                    {60, 3, 1, KSSL::KS_LIGHT_NO_COUNT_FIELD, nullptr, 0});
  const Bytes bytes = BuildLightImage(true);
  KSIO::KSMemoryInputStream stream(bytes.data(), bytes.size());
  EXPECT_EQ(PanicMessageOf([&] { loader.Load(&images_, &kRootKey, &stream); }), "Unexpected primitive size!");
  images_.liveBlocks = 0; // the stop abandoned the image block
}

} // namespace
