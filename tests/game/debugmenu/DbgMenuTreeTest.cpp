#include "game/debugmenu/DbgMenuItemNode.h"

#include "game/debugmenu/DbgMenuBuilders.h"
#include "game/debugmenu/DbgMenuMemory.h"
#include "game/sys/MemoryDomain.h"
#include "tests/game/debugmenu/DbgMenuTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace NS_PYRN;
using dbgmenu_test::LiveSmallObjects;

using Log = std::vector<std::string>;

// Declared as the first base, so it is destroyed last: its entry is written
// once the whole object, children included, is gone.
class LogOnDestroy {
public:
  LogOnDestroy(Log* log, std::string name) : log_(log), name_(std::move(name)) {}
  ~LogOnDestroy() {
    if (log_) log_->push_back(name_);
  }

private:
  Log* log_;
  std::string name_;
};

class ProbeItem : private LogOnDestroy, public DbgMenuItem {
public:
  ProbeItem(Log* log = nullptr, std::string name = "") : LogOnDestroy(log, std::move(name)) {}
};

class ProbeNode : private LogOnDestroy, public DbgMenuItemNode {
public:
  ProbeNode(Log* log = nullptr, std::string name = "") : LogOnDestroy(log, std::move(name)) {}
  void GetLabel(KSTX::KSWString& label) override { label = u"probe"; }
};

TEST(DbgMenuTree, AddChildAppendsInOrderAndRecordsOwnership) {
  ProbeNode node;
  auto* owned = new ProbeItem;
  ProbeItem unowned;
  unowned.Select(0x2);
  EXPECT_TRUE(node.AddChild(owned, true));
  EXPECT_TRUE(node.AddChild(&unowned, false));
  ASSERT_EQ(node.GetChildCount(), 2u);
  EXPECT_EQ(node.GetChild(0), owned);
  EXPECT_EQ(node.GetChild(1), &unowned);
  EXPECT_EQ(node.GetChild(2), nullptr);
  EXPECT_EQ(owned->GetParent(), &node);
  EXPECT_EQ(owned->GetState(), DbgMenuItem::kOwnedBit);
  EXPECT_EQ(unowned.GetState(), 0x2u) << "the other state bits are kept";
  node.RemoveChild(&unowned);
}

TEST(DbgMenuTree, AddChildRefusesWhatWouldBreakTheTree) {
  ProbeNode first;
  ProbeNode second;
  ProbeItem item;
  ProbeNode child;
  ProbeNode grandchild;
  ASSERT_TRUE(first.AddChild(&item, false));
  ASSERT_TRUE(first.AddChild(&child, false));
  ASSERT_TRUE(child.AddChild(&grandchild, false));

  EXPECT_FALSE(second.AddChild(nullptr, true));
  EXPECT_FALSE(second.AddChild(&item, true)) << "already has a parent";
  EXPECT_EQ(item.GetParent(), &first);
  EXPECT_FALSE(item.IsOwned());
  EXPECT_EQ(first.GetChildCount(), 2u);
  EXPECT_EQ(second.GetChildCount(), 0u);
  // A node in its own subtree would be its own ancestor.
  EXPECT_FALSE(first.AddChild(&first, false));
  EXPECT_FALSE(grandchild.AddChild(&first, false));
  EXPECT_EQ(first.GetParent(), nullptr);
  EXPECT_EQ(grandchild.GetChildCount(), 0u);

  child.RemoveChild(&grandchild);
  first.RemoveAllChildren();
}

TEST(DbgMenuTree, RemovedSelectionPassesToTheEntryInItsPlace) {
  struct Case {
    size_t children;
    size_t removed;
    int32_t receiver; // -1: nobody
  };
  const Case cases[] = {{3, 0, 0}, {3, 1, 1}, {3, 2, 1}, {1, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.children << " children, index " << c.removed << " removed");
    ProbeNode node;
    std::vector<std::unique_ptr<ProbeItem>> items;
    for (size_t i = 0; i < c.children; ++i) {
      items.push_back(std::make_unique<ProbeItem>());
      items.back()->Select(0x8);
      ASSERT_TRUE(node.AddChild(items.back().get(), false));
    }
    items[c.removed]->Select(0x5);
    items[c.removed]->Deselect(0x8);
    ASSERT_TRUE(node.RemoveChild(items[c.removed].get()));
    EXPECT_EQ(items[c.removed]->GetParent(), nullptr);
    ASSERT_EQ(node.GetChildCount(), c.children - 1);
    for (size_t i = 0; i < node.GetChildCount(); ++i) {
      const uint32_t expected = static_cast<int32_t>(i) == c.receiver ? 0xDu : 0x8u;
      EXPECT_EQ(node.GetChild(i)->GetSelectedViews(), expected) << "entry " << i;
    }
    node.RemoveAllChildren();
  }
}

TEST(DbgMenuTree, RemoveChildOfAnotherListChangesNothing) {
  ProbeNode node;
  ProbeNode other;
  ProbeItem stranger;
  ProbeItem child;
  ASSERT_TRUE(node.AddChild(&child, false));
  ASSERT_TRUE(other.AddChild(&stranger, false));
  EXPECT_FALSE(node.RemoveChild(&stranger));
  EXPECT_FALSE(node.RemoveChild(nullptr));
  EXPECT_EQ(stranger.GetParent(), &other);
  EXPECT_EQ(node.GetChildCount(), 1u);
  node.RemoveAllChildren();
  other.RemoveAllChildren();
}

TEST(DbgMenuTree, RemoveAllChildrenDeletesOwnedAndLetsTheRestGo) {
  Log log;
  ProbeNode node;
  ProbeItem unowned(&log, "unowned");
  ASSERT_TRUE(node.AddChild(new ProbeItem(&log, "owned"), true));
  ASSERT_TRUE(node.AddChild(&unowned, false));
  unowned.Select(0x1);
  EXPECT_TRUE(node.RemoveAllChildren());
  EXPECT_EQ(log, Log{"owned"});
  EXPECT_EQ(unowned.GetParent(), nullptr);
  EXPECT_EQ(unowned.GetSelectedViews(), 0x1u);
  EXPECT_EQ(node.GetChildCount(), 0u);
  EXPECT_TRUE(node.RemoveAllChildren());
}

TEST(DbgMenuTree, DetachFromParentDeletesOnlyOwnedItems) {
  Log log;
  ProbeNode node;
  ProbeItem loose(&log, "loose");
  EXPECT_FALSE(loose.DetachFromParent());
  ASSERT_TRUE(node.AddChild(&loose, false));
  auto* owned = new ProbeItem(&log, "owned");
  ASSERT_TRUE(node.AddChild(owned, true));
  EXPECT_TRUE(owned->DetachFromParent());
  EXPECT_EQ(log, Log{"owned"});
  EXPECT_TRUE(loose.DetachFromParent());
  EXPECT_EQ(loose.GetParent(), nullptr);
  EXPECT_EQ(node.GetChildCount(), 0u);
  EXPECT_EQ(log, Log{"owned"});
}

TEST(DbgMenuTree, DeletingANodeDeletesItsOwnedSubtreeDeepestFirst) {
  Log log;
  auto* root = new ProbeNode(&log, "root");
  auto* child = new ProbeNode(&log, "child");
  ASSERT_TRUE(root->AddChild(new ProbeItem(&log, "first"), true));
  ASSERT_TRUE(root->AddChild(child, true));
  ASSERT_TRUE(child->AddChild(new ProbeItem(&log, "grandchild 0"), true));
  ASSERT_TRUE(child->AddChild(new ProbeItem(&log, "grandchild 1"), true));
  delete root;
  EXPECT_EQ(log, (Log{"grandchild 1", "grandchild 0", "child", "first", "root"}));
}

TEST(DbgMenuTree, ObjectsComeFromTheSharedSmallObjectAllocatorAndGoBack) {
  KSKR::KSAllocator* debugHeap = g_MemoryDomainAllocator[MD_DEBUG];
  auto buildAndDelete = [&] {
    const size_t smallBefore = LiveSmallObjects();
    const size_t heapBefore = debugHeap->GetAllocatedBlockCount();
    DbgMenuLabelNode* root = CreateDbgMenuRootNode(u"ROOT");
    ASSERT_NE(root, nullptr);
    DbgMenuStaticLabelNode* page = AddDbgMenuStaticLabelNode(root, u"PAGE");
    ASSERT_NE(page, nullptr);
    for (int32_t i = 0; i < 20; ++i)
      ASSERT_NE(page->AddLabel(u"a line long enough to live outside any short-string buffer"), nullptr);
    ASSERT_NE(AddDbgMenuStaticNoSjisLabelNode(root, 3, "node"), nullptr);
    EXPECT_EQ(LiveSmallObjects(), smallBefore + 23);
    EXPECT_GT(debugHeap->GetAllocatedBlockCount(), heapBefore) << "labels and lists live on the debug heap";
    delete root;
    EXPECT_EQ(LiveSmallObjects(), smallBefore);
  };
  // The first round may leave the small-object allocator's chunks behind on
  // the debug heap (it keeps them for the next objects); the second must give
  // back everything it took.
  buildAndDelete();
  const size_t heapBefore = debugHeap->GetAllocatedBlockCount();
  buildAndDelete();
  EXPECT_EQ(debugHeap->GetAllocatedBlockCount(), heapBefore);
}

TEST(DbgMenuTree, FreeSmallObject48GivesA48ByteBlockBack) {
  const size_t before = LiveSmallObjects();
  void* block = GetDbgMenuSmallObjectAllocator()->Allocate(48, 8);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(LiveSmallObjects(), before + 1);
  FreeSmallObject48(block, 8);
  EXPECT_EQ(LiveSmallObjects(), before);
}

TEST(DbgMenuTree, CopyViewStateCopiesOneViewOfTheWholeSubtree) {
  ProbeNode root;
  ProbeNode page;
  ProbeItem line;
  ProbeItem other;
  ASSERT_TRUE(root.AddChild(&page, false));
  ASSERT_TRUE(page.AddChild(&line, false));
  ASSERT_TRUE(page.AddChild(&other, false));
  root.Select(0x1);
  root.Open(0x1);
  page.Open(0x1 | 0x2);
  line.Select(0x1 | 0x8);
  other.Select(0x4); // selected in view 2 only: must lose it
  page.Open(0x4);
  root.SetPosition(0, 7);
  page.SetPosition(0, -3);
  page.SetPosition(2, 99);

  root.CopyViewState(2, 0);

  EXPECT_EQ(root.GetSelectedViews(), 0x1u | 0x4u);
  EXPECT_EQ(root.GetOpenViews(), 0x1u | 0x4u);
  EXPECT_EQ(page.GetSelectedViews(), 0x0u);
  EXPECT_EQ(page.GetOpenViews(), 0x1u | 0x2u | 0x4u);
  EXPECT_EQ(line.GetSelectedViews(), 0x1u | 0x4u | 0x8u);
  EXPECT_EQ(other.GetSelectedViews(), 0x0u);
  EXPECT_EQ(root.GetPosition(2), 7);
  EXPECT_EQ(page.GetPosition(2), -3);
  EXPECT_EQ(page.GetPosition(0), -3);

  // View numbers above 3 name no view.
  root.CopyViewState(4, 0);
  root.CopyViewState(0, 31);
  EXPECT_EQ(root.GetState() & 0xFFu, 0x55u);
  root.RemoveAllChildren();
  page.RemoveAllChildren();
}

TEST(DbgMenuTree, OpenAndCloseTouchOnlyTheOpenBitsOfNodes) {
  ProbeNode node;
  node.Select(0x3);
  node.Open(0xFFFFFFFFu);
  EXPECT_EQ(node.GetState(), 0xF3u);
  EXPECT_EQ(node.GetOpenViews(), 0xFu);
  node.Close(0x5);
  EXPECT_EQ(node.GetOpenViews(), 0xAu);
  EXPECT_TRUE(node.IsOpen(0x2));
  EXPECT_FALSE(node.IsOpen(0x1 | 0x4));
  EXPECT_FALSE(node.IsOpen(0x10));
  EXPECT_EQ(node.GetSelectedViews(), 0x3u);

  ProbeItem item;
  item.Open(0xF);
  EXPECT_EQ(item.GetState(), 0u);
  EXPECT_EQ(item.GetOpenViews(), 0u);
  EXPECT_FALSE(item.IsOpen(0xF));
}

TEST(DbgMenuTree, PositionsKeepSixteenBitsPerView) {
  ProbeNode node;
  node.SetPosition(1, 0x12345);
  EXPECT_EQ(node.GetPosition(1), 0x2345);
  node.SetPosition(1, -1);
  EXPECT_EQ(node.GetPosition(1), -1);
  node.SetPosition(3, 32767);
  node.AddPosition(3, 1);
  EXPECT_EQ(node.GetPosition(3), -32768);
  node.AddPosition(3, -65536);
  EXPECT_EQ(node.GetPosition(3), -32768);
  node.SetPosition(4, 5);
  node.AddPosition(4, 5);
  EXPECT_EQ(node.GetPosition(4), 0);
  EXPECT_EQ(node.GetPosition(0xFFFFFFFFu), 0);
  EXPECT_EQ(node.GetPosition(0), 0);
  EXPECT_EQ(node.GetPosition(2), 0);
}

// An item that dies while still listed must not stay in the list.
TEST(DbgMenuTree, AnItemDestroyedWhileListedLeavesTheList) {
  ProbeNode node;
  ProbeItem last;
  {
    ProbeItem first;
    first.Select(0x2);
    ASSERT_TRUE(node.AddChild(&first, false));
    ASSERT_TRUE(node.AddChild(&last, false));
  }
  ASSERT_EQ(node.GetChildCount(), 1u);
  EXPECT_EQ(node.GetChild(0), &last);
  EXPECT_EQ(last.GetSelectedViews(), 0x2u);

  auto* owned = new ProbeItem;
  ASSERT_TRUE(node.AddChild(owned, true));
  delete owned;
  EXPECT_EQ(node.GetChildCount(), 1u);
  node.RemoveAllChildren();
}

// Takes every block of one size class, then the whole debug heap, for as
// long as it lives.
class ExhaustedSmallObjects {
public:
  explicit ExhaustedSmallObjects(size_t size) : size_(size) {
    DbgMenuSmallObjectAllocator* allocator = GetDbgMenuSmallObjectAllocator();
    for (size_t i = 0; i < (size_t{1} << 22); ++i) {
      void* block = allocator->Allocate(size_, 8);
      if (!block) break;
      blocks_.push_back(block);
    }
  }
  ~ExhaustedSmallObjects() {
    DbgMenuSmallObjectAllocator* allocator = GetDbgMenuSmallObjectAllocator();
    for (void* block : blocks_)
      allocator->Free(block, size_, 8);
    allocator->ReleaseEmptyChunks();
  }
  ExhaustedSmallObjects(const ExhaustedSmallObjects&) = delete;
  ExhaustedSmallObjects& operator=(const ExhaustedSmallObjects&) = delete;

private:
  size_t size_;
  std::vector<void*> blocks_;
};

TEST(DbgMenuTree, WithoutABlockNothingIsMadeAndNothingAppended) {
  ProbeNode node;
  const size_t before = LiveSmallObjects();
  {
    ExhaustedSmallObjects exhausted(sizeof(DbgMenuStaticLabelNode));
    EXPECT_EQ(DbgMenuStaticLabelNode::Create(u"X"), nullptr);
    EXPECT_EQ(AddDbgMenuStaticLabelNode(&node, u"X"), nullptr);
    EXPECT_EQ(node.GetChildCount(), 0u);
  }
  EXPECT_EQ(LiveSmallObjects(), before);
  EXPECT_NE(AddDbgMenuStaticLabelNode(&node, u"X"), nullptr) << "blocks are back";
}

} // namespace
