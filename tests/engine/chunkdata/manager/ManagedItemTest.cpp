// Tests for the declared-item wrappers and the chunk manager driving them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/chunkdata/BWLibBinHostPath.h"
#include "engine/chunkdata/CMemoryStream.h"
#include "engine/chunkdata/manager/CChunkManager.h"
#include "engine/chunkdata/manager/CTmpFileManager.h"
#include "engine/chunkdata/manager/ItemWrappers.h"
#include "tests/engine/chunkdata/support/ChunkTestSupport.h"

namespace {

using namespace BWLibBin;
namespace fs = std::filesystem;
using chunktest::Bytes;

class Leaf : public CChunkExt {
public:
  Leaf() : CChunkExt(0x10, false) {
    DeclareItem(&value);
    MarkTyped();
  }
  CGenericItemWrapper<int32_t, CL_ITEM_S32> value;
};

// A typed chunk the way a format's chunk classes declare their members.
class Node : public CChunkExt {
public:
  Node() : CChunkExt(0x20, false) {
    leafItem.SetTarget(&leaf);
    DeclareItem(&leafItem);
    DeclareItem(&name);
    DeclareItem(&bytes);
    DeclareItem(&ints);
    DeclareItem(&count);
    MarkTyped();
  }
  CChunk* CreateChunk(uint32_t id, bool fromFile) const override {
    if (id == 0x10) return New<Leaf>();
    return CChunkExt::CreateChunk(id, fromFile);
  }
  void SetManager(CChunkManager* manager) override {
    CChunkExt::SetManager(manager);
    UnloadAll(false);
    leafItem.AttachToManager(this, manager);
    name.AttachToManager(this, manager);
    bytes.AttachToManager(this, manager);
    ints.AttachToManager(this, manager);
  }

  Leaf* leaf = nullptr;
  CL_ITEM_CHUNK_WRAPPER<Leaf> leafItem;
  CGenericStringItemWrapper<char, CL_ITEM_TEXT_VARIABLE> name;
  CArrayItemWrapper<uint8_t, CL_ITEM_U8_ARRAY_VARIABLE> bytes;
  CArrayItemWrapper<int32_t, CL_ITEM_S32_ARRAY_VARIABLE> ints;
  CGenericItemWrapper<uint32_t, CL_ITEM_U32> count;
};

// Counts the chunks of class Leaf alive, to see each destroyed once.
int liveLeaves = 0;
class CountedLeaf : public Leaf {
public:
  CountedLeaf() { ++liveLeaves; }
  ~CountedLeaf() override { --liveLeaves; }
};

Node* FilledNode(bool bigEndian) {
  Node* node = New<Node>();
  node->SetByteOrder(bigEndian);
  Leaf* leaf = New<Leaf>();
  leaf->value.SetValue(-7);
  node->leafItem.SetChunk(leaf);
  node->name.Assign("abc", 3);
  const uint8_t raw[4] = {1, 2, 3, 4};
  node->bytes.Assign(raw, 4);
  const int32_t ints[3] = {0x01020304, -5, 6};
  node->ints.Assign(ints, 3);
  node->count.SetValue(9);
  return node;
}

TEST(ItemWrapperTest, DeclaredMembersKeepTheirClassAndWriteLikeFactoryItems) {
  std::unique_ptr<Node, chunktest::ChunkDeleter> node(FilledNode(false));
  CChunk plain(0x20, false);
  for (int32_t i = 0; i < node->GetItemCount(); ++i) {
    CItem* copy = CreateItem(node->GetItem(i)->GetType());
    ASSERT_NE(copy, nullptr);
    copy->Copy(*node->GetItem(i));
    plain.AppendItem(copy);
  }
  EXPECT_EQ(node->name.GetType(), CL_ITEM_TEXT_VARIABLE::kType);
  EXPECT_EQ(node->leafItem.GetType(), CL_ITEM_CHUNK::kType);
  CItem* made = node->bytes.CreateNew();
  using BytesWrapper = CArrayItemWrapper<uint8_t, CL_ITEM_U8_ARRAY_VARIABLE>;
  EXPECT_EQ(dynamic_cast<BytesWrapper*>(made), nullptr);
  DestroyItem(made);
  EXPECT_EQ(chunktest::WriteChunk(*node), chunktest::WriteChunk(plain));
}

TEST(ItemWrapperTest, ClearKeepsCountsWherePlainItemsEmpty) {
  Node node;
  node.name.Assign("abc", 3);
  const uint8_t raw[4] = {1, 2, 3, 4};
  node.bytes.Assign(raw, 4);
  node.name.Clear();
  node.bytes.Clear();
  EXPECT_EQ(node.name.GetLength(), 3);
  EXPECT_EQ(std::memcmp(node.name.GetData(), "\0\0\0", 4), 0);
  EXPECT_EQ(node.bytes.GetCount(), 4);
  EXPECT_TRUE(node.bytes.IsLoaded());

  CL_ITEM_TEXT_VARIABLE text;
  text.Assign("abc", 3);
  text.Clear();
  EXPECT_EQ(text.GetLength(), 0);
}

TEST(ItemWrapperTest, ReadingSetsTheOwnersPointerAndTheOwnerDestroysTheChunkOnce) {
  std::unique_ptr<Node, chunktest::ChunkDeleter> source(FilledNode(false));
  const Bytes bytes = chunktest::WriteChunk(*source);

  class CountingNode : public Node {
  public:
    CChunk* CreateChunk(uint32_t id, bool fromFile) const override {
      if (id == 0x10) return New<CountedLeaf>();
      return Node::CreateChunk(id, fromFile);
    }
  };
  liveLeaves = 0;
  {
    CountingNode node;
    ASSERT_TRUE(chunktest::ReadChunk(node, bytes));
    ASSERT_NE(node.leaf, nullptr);
    EXPECT_EQ(node.leaf, node.leafItem.GetChunk());
    EXPECT_EQ(node.leaf->value.GetValue(), -7);
    EXPECT_EQ(liveLeaves, 1);
    // Reading again replaces the chunk and the pointer with it.
    ASSERT_TRUE(chunktest::ReadChunk(node, bytes));
    EXPECT_EQ(liveLeaves, 1);
    EXPECT_EQ(node.leaf, node.leafItem.GetChunk());
    node.Clear();
    EXPECT_EQ(node.leaf, nullptr);
    EXPECT_EQ(liveLeaves, 0);
    ASSERT_TRUE(chunktest::ReadChunk(node, bytes));
  }
  EXPECT_EQ(liveLeaves, 0);
}

TEST(ItemWrapperTest, ChunkOfAnotherClassIsHeldButNotHandedOut) {
  Node node;
  node.leafItem.SetChunk(New<CChunkExt>(0x10, false));
  EXPECT_EQ(node.leaf, nullptr);
  EXPECT_NE(node.leafItem.GetChunk(), nullptr);
}

// Points TMPDIR at a folder of the test's own.
class ManagerFixture : public ::testing::Test {
protected:
  void SetUp() override {
    if (const char* old = std::getenv("TMPDIR")) saved_ = old, hadOld_ = true;
    ::setenv("TMPDIR", scratch_.Path().c_str(), 1);
  }
  void TearDown() override {
    if (hadOld_)
      ::setenv("TMPDIR", saved_.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  size_t TmpFiles() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(scratch_.Path()), fs::directory_iterator()));
  }
  // Reads `bytes` into a managed node through a stream that stays alive.
  void LoadManaged(Node& node, CChunkManager& manager, bool bigEndian) {
    std::unique_ptr<Node, chunktest::ChunkDeleter> filled(FilledNode(bigEndian));
    image_ = chunktest::WriteChunk(*filled);
    source_.Attach(image_.data(), static_cast<int32_t>(image_.size()));
    node.SetManager(&manager);
    ASSERT_TRUE(node.Read(source_));
  }

  chunktest::ScratchFolder scratch_;
  std::string saved_;
  bool hadOld_ = false;
  Bytes image_;
  CMemoryStream source_;
};

TEST_F(ManagerFixture, AttachingRegistersDeclaredItemsAndPassesTheManagerDown) {
  CChunkManager manager;
  Node node;
  LoadManaged(node, manager, false);
  // Chunk item, text, two arrays; scalars are never managed.
  EXPECT_EQ(manager.GetRegisteredCount(), 4);
  EXPECT_EQ(manager.GetSourceStream(), &source_);
  ASSERT_NE(node.leaf, nullptr);
  EXPECT_EQ(node.leaf->GetManager(), &manager);
}

TEST_F(ManagerFixture, EvictedUnchangedItemsComeBackFromTheSourceInTheOwnersByteOrder) {
  for (const bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian);
    CChunkManager manager;
    Node node;
    LoadManaged(node, manager, bigEndian);
    manager.EvictAll();
    EXPECT_FALSE(node.ints.IsLoaded());
    EXPECT_FALSE(node.name.IsLoaded());
    EXPECT_TRUE(node.leafItem.IsLoaded());
    node.ints.OnAccess();
    ASSERT_TRUE(node.ints.IsLoaded());
    ASSERT_EQ(node.ints.GetCount(), 3);
    EXPECT_EQ(node.ints.GetData()[0], 0x01020304);
    EXPECT_EQ(node.ints.GetData()[1], -5);
    EXPECT_EQ(TmpFiles(), 0u);
  }
}

TEST_F(ManagerFixture, ZeroBudgetEvictsEveryOtherItemButNeverTheOneBeingLoaded) {
  CChunkManager manager;
  Node node;
  LoadManaged(node, manager, false);
  manager.EvictAll();
  node.bytes.OnAccess();
  node.name.OnAccess();
  EXPECT_TRUE(node.name.IsLoaded());
  EXPECT_FALSE(node.bytes.IsLoaded());
  EXPECT_EQ(std::string(node.name.GetData()), "abc");
  EXPECT_TRUE(manager.EnsureLoaded(&node.leafItem, node.leafItem.GetManagementInfo(), 0));
  EXPECT_TRUE(node.name.IsLoaded());
}

TEST_F(ManagerFixture, ChangedItemsGoToTemporaryStorageAndComeBackChanged) {
  {
    CChunkManager manager;
    manager.SetMemoryLimit(1 << 20);
    Node node;
    LoadManaged(node, manager, false);
    node.bytes.BeginAccess(0);
    node.bytes.SetAt(0, 0xEE);
    node.bytes.EndAccess();
    EXPECT_TRUE(node.bytes.GetManagementInfo()->IsModified());
    EXPECT_EQ(manager.GetUsedBytes(), 4);
    ASSERT_TRUE(manager.Evict(&node.bytes, node.bytes.GetManagementInfo()));
    EXPECT_FALSE(node.bytes.IsLoaded());
    EXPECT_EQ(manager.GetUsedBytes(), 0);
    EXPECT_TRUE(manager.GetTmpFiles().Has(&node.bytes));
    EXPECT_EQ(TmpFiles(), 1u);
    node.bytes.OnAccess();
    ASSERT_EQ(node.bytes.GetCount(), 4);
    EXPECT_EQ(node.bytes.GetData()[0], 0xEE);
    EXPECT_EQ(node.bytes.GetData()[3], 4);
    // A write loads an evicted payload first.
    manager.EvictAll();
    const Bytes written = chunktest::WriteChunk(node);
    EXPECT_TRUE(node.bytes.IsLoaded());
    EXPECT_NE(written, image_);
  }
  EXPECT_EQ(TmpFiles(), 0u);
}

TEST_F(ManagerFixture, WithTrackingOffChangesAreLostOnEviction) {
  CChunkManager manager;
  manager.SetTrackingOff(true);
  Node node;
  LoadManaged(node, manager, false);
  node.bytes.SetAt(0, 0xEE);
  node.bytes.EndAccess();
  manager.EvictAll();
  node.bytes.OnAccess();
  EXPECT_EQ(node.bytes.GetData()[0], 1);
  EXPECT_EQ(TmpFiles(), 0u);
}

TEST_F(ManagerFixture, LostTemporaryFileLeavesTheItemUnloaded) {
  CChunkManager manager;
  manager.SetMemoryLimit(1 << 20);
  Node node;
  LoadManaged(node, manager, false);
  node.bytes.BeginAccess(2000);
  node.bytes.SetCount(2000);
  node.bytes.EndAccess();
  ASSERT_TRUE(manager.Evict(&node.bytes, node.bytes.GetManagementInfo()));
  // Above 1024 bytes the payload moved to a file of its own.
  const CFString own = manager.GetTmpFiles().GetOwnPath(&node.bytes);
  ASSERT_GT(own.GetLength(), 0);
  EXPECT_EQ(TmpFiles(), 2u);
  std::string host;
  ASSERT_TRUE(ToHostPath(own.GetData(), own.GetLength(), host));
  ASSERT_TRUE(fs::remove(host));
  EXPECT_FALSE(manager.EnsureLoaded(&node.bytes, node.bytes.GetManagementInfo(), 0));
  EXPECT_FALSE(node.bytes.IsLoaded());
}

} // namespace
