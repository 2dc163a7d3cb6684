#include "engine/kernel/KSRbTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace rb_tree_test {

namespace {

struct Item {
  KSRbTreeNode node;
  int32_t key;
  bool filed;
};

static_assert(offsetof(Item, node) == 0);

Item* ItemOf(KSRbTreeNode* node) { return reinterpret_cast<Item*>(node); }

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Fills the node words with garbage, as a recycled heap block would hold.
void Scribble(Item& item) {
  KSKR::KSRawStore(Address(&item.node.left), 0xDEADBEEFDEADBEE0u);
  KSKR::KSRawStore(Address(&item.node.right), 0xFEEDFACEFEEDFAC0u);
  KSKR::KSRawStore(Address(&item.node.parentLink), 0xBAADF00DBAADF00Du);
}

// Files an item the way the heaps do: find the empty link, store the node in
// it, then let the tree rebalance. Equal keys go to the right.
void Insert(KSRbTreeNode** root, Item* item) {
  KSRbTreeNode* parent = nullptr;
  KSRbTreeNode** link = root;
  for (KSRbTreeNode* at = *root; at != nullptr;) {
    parent = at;
    link = item->key < ItemOf(at)->key ? &at->left : &at->right;
    at = item->key < ItemOf(at)->key ? KSRbTreeLeft(at) : KSRbTreeRight(at);
  }
  KSKR::KSRawStore(Address(link), Address(&item->node));
  KSRbTreeInsert(root, &item->node, parent);
  item->filed = true;
}

void Erase(KSRbTreeNode** root, Item* item) {
  KSRbTreeErase(root, &item->node);
  item->filed = false;
}

struct TreeCheck {
  std::ostringstream fault;
  std::vector<int32_t> keys;

  // Returns the black height of the subtree, or -1 after a fault.
  int Walk(KSRbTreeNode* n, KSRbTreeNode* parent) {
    if (n == nullptr) return 1;
    if (KSRbTreeParent(n) != parent) {
      fault << "node " << ItemOf(n)->key << " has a wrong parent link; ";
      return -1;
    }
    if (!ItemOf(n)->filed) {
      fault << "node " << ItemOf(n)->key << " is reachable but was erased or replaced; ";
      return -1;
    }
    if (!KSRbTreeIsBlack(n) && (!KSRbTreeIsBlack(KSRbTreeLeft(n)) || !KSRbTreeIsBlack(KSRbTreeRight(n)))) {
      fault << "red node " << ItemOf(n)->key << " has a red child; ";
      return -1;
    }
    int left = Walk(KSRbTreeLeft(n), n);
    if (left < 0) return -1;
    keys.push_back(ItemOf(n)->key);
    int right = Walk(KSRbTreeRight(n), n);
    if (right < 0) return -1;
    if (left != right) {
      fault << "black heights differ under " << ItemOf(n)->key << "; ";
      return -1;
    }
    return left + (KSRbTreeIsBlack(n) ? 1 : 0);
  }
};

// Checks every red-black and link invariant and that the keys in order are
// exactly `expected`. Returns an empty text when the tree is sound.
std::string CheckTree(KSRbTreeNode* root, const std::multiset<int32_t>& expected) {
  TreeCheck check;
  check.keys.reserve(expected.size());
  if (root != nullptr && KSRbTreeParentLink(root) != KS_RBTREE_BLACK) check.fault << "root parent link is not 1; ";
  if (check.Walk(root, nullptr) >= 0 &&
      !std::equal(check.keys.begin(), check.keys.end(), expected.begin(), expected.end())) {
    check.fault << "in-order keys differ from the reference (" << check.keys.size() << " against " << expected.size()
                << ")";
  }
  return check.fault.str();
}

TEST(KSRbTree, RandomOperationsMatchMultiset) {
#if defined(KS_SANITIZE) || defined(KS_TSAN)
  // The full check walks the whole tree; the sanitizers multiply its cost,
  // and the optimised build already checks after every step.
  constexpr int kCheckEvery = 8;
#else
  constexpr int kCheckEvery = 1;
#endif
  constexpr int kOperations = 100000;
  constexpr int kPhase = 12500;
  std::vector<Item> pool(kOperations);
  std::vector<Item*> live;
  std::multiset<int32_t> reference;
  KSRbTreeNode* root = nullptr;
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int32_t> keyOf(0, 999);
  size_t nextFree = 0;

  for (int step = 0; step < kOperations; ++step) {
    // Phases that grow the tree and phases that drain it, so both the deep
    // and the nearly empty shapes are visited many times.
    double insertShare = (step / kPhase) % 2 == 0 ? 0.65 : 0.35;
    bool insert = live.empty() || std::uniform_real_distribution<double>(0, 1)(random) < insertShare;
    if (insert) {
      Item* item = &pool[nextFree++];
      Scribble(*item);
      item->key = keyOf(random);
      Insert(&root, item);
      live.push_back(item);
      reference.insert(item->key);
    } else {
      size_t index = std::uniform_int_distribution<size_t>(0, live.size() - 1)(random);
      Item* item = live[index];
      live[index] = live.back();
      live.pop_back();
      Erase(&root, item);
      reference.erase(reference.find(item->key));
    }
    if (step % kCheckEvery == 0 || step + 1 == kOperations) {
      std::string fault = CheckTree(root, reference);
      ASSERT_EQ(fault, "") << "after step " << step << (insert ? " (insert)" : " (erase)");
    }
  }
  while (!live.empty()) {
    Erase(&root, live.back());
    reference.erase(reference.find(live.back()->key));
    live.pop_back();
  }
  EXPECT_EQ(root, nullptr);
}

// Degenerate orders make the long rotation chains; each erase pattern hits a
// different deletion case again and again.
TEST(KSRbTree, SortedOrdersWithEachErasePattern) {
  enum class Order { Ascending, Descending, ZigZag };
  enum class Victim { Root, Minimum, Maximum };
  constexpr int32_t kCount = 512;
  for (Order order : {Order::Ascending, Order::Descending, Order::ZigZag}) {
    for (Victim victim : {Victim::Root, Victim::Minimum, Victim::Maximum}) {
      SCOPED_TRACE(testing::Message() << "order " << static_cast<int>(order) << ", victim "
                                      << static_cast<int>(victim));
      std::vector<Item> items(kCount);
      std::multiset<int32_t> reference;
      KSRbTreeNode* root = nullptr;
      for (int32_t i = 0; i < kCount; ++i) {
        int32_t key = order == Order::Ascending    ? i
                      : order == Order::Descending ? kCount - i
                                                   : (i % 2 == 0 ? i : kCount * 2 - i);
        items[i].key = key;
        Insert(&root, &items[i]);
        reference.insert(key);
        ASSERT_EQ(CheckTree(root, reference), "") << "after inserting " << key;
      }
      while (root != nullptr) {
        KSRbTreeNode* n = root;
        if (victim == Victim::Minimum) {
          while (KSRbTreeLeft(n) != nullptr)
            n = KSRbTreeLeft(n);
        } else if (victim == Victim::Maximum) {
          while (KSRbTreeRight(n) != nullptr)
            n = KSRbTreeRight(n);
        }
        int32_t key = ItemOf(n)->key;
        Erase(&root, ItemOf(n));
        reference.erase(reference.find(key));
        ASSERT_EQ(CheckTree(root, reference), "") << "after erasing " << key;
      }
      EXPECT_TRUE(reference.empty());
    }
  }
}

TEST(KSRbTree, ReplaceTakesPlaceChildrenAndColour) {
  constexpr int32_t kCount = 1000;
  std::vector<Item> items(kCount);
  std::vector<Item> replacements(kCount);
  std::multiset<int32_t> reference;
  KSRbTreeNode* root = nullptr;
  std::mt19937 random(77);
  for (Item& item : items) {
    item.key = std::uniform_int_distribution<int32_t>(0, 299)(random);
    Insert(&root, &item);
    reference.insert(item.key);
  }
  ASSERT_EQ(CheckTree(root, reference), "");

  // The root first, then every other node in a shuffled order, so leaves,
  // inner nodes and both colours are all replaced.
  std::vector<Item*> order;
  order.push_back(ItemOf(root));
  for (Item& item : items) {
    if (&item != ItemOf(root)) order.push_back(&item);
  }
  std::shuffle(order.begin() + 1, order.end(), random);
  for (size_t i = 0; i < order.size(); ++i) {
    Item* old = order[i];
    Item* fresh = &replacements[i];
    Scribble(*fresh);
    fresh->key = old->key;
    bool wasRoot = root == &old->node;
    uint64_t colour = KSRbTreeParentLink(&old->node) & KS_RBTREE_BLACK;
    KSRbTreeNode* parent = KSRbTreeParent(&old->node);

    KSRbTreeReplace(&root, &old->node, &fresh->node);
    old->filed = false;
    fresh->filed = true;

    EXPECT_EQ(KSRbTreeParentLink(&fresh->node) & KS_RBTREE_BLACK, colour);
    EXPECT_EQ(KSRbTreeParent(&fresh->node), parent);
    if (wasRoot) {
      EXPECT_EQ(root, &fresh->node);
    }
    ASSERT_EQ(CheckTree(root, reference), "") << "after replacing node " << i;
  }

  // The replaced tree keeps working: drain it with erases.
  for (Item& item : replacements) {
    Erase(&root, &item);
    reference.erase(reference.find(item.key));
    ASSERT_EQ(CheckTree(root, reference), "");
  }
  EXPECT_EQ(root, nullptr);
}

TEST(KSRbTree, SingleNodeBecomesBlackRootAndLeavesEmptyTree) {
  Item item{};
  Scribble(item);
  item.key = 5;
  KSRbTreeNode* root = nullptr;
  Insert(&root, &item);
  EXPECT_EQ(root, &item.node);
  EXPECT_EQ(KSRbTreeParentLink(&item.node), KS_RBTREE_BLACK);
  EXPECT_EQ(KSRbTreeLeft(&item.node), nullptr);
  EXPECT_EQ(KSRbTreeRight(&item.node), nullptr);
  Erase(&root, &item);
  EXPECT_EQ(root, nullptr);
}

// The heaps file records that lie in ranges they have poisoned for the
// sanitizer; the tree must reach their node words without tripping it.
TEST(KSRbTree, WorksOnPoisonedNodeWords) {
  constexpr int32_t kCount = 600;
  std::vector<Item> items(kCount);
  for (Item& item : items)
    KSKR::KSAsanPoison(&item.node, sizeof(KSRbTreeNode));
  std::multiset<int32_t> reference;
  KSRbTreeNode* root = nullptr;
  std::mt19937 random(5);
  for (Item& item : items) {
    item.key = std::uniform_int_distribution<int32_t>(0, 99)(random);
    Insert(&root, &item);
    reference.insert(item.key);
  }
  EXPECT_EQ(CheckTree(root, reference), "");
  for (int32_t i = 0; i < kCount; i += 2) {
    Erase(&root, &items[i]);
    reference.erase(reference.find(items[i].key));
  }
  EXPECT_EQ(CheckTree(root, reference), "");
  for (Item& item : items)
    KSKR::KSAsanUnpoison(&item.node, sizeof(KSRbTreeNode));
}

} // namespace

} // namespace rb_tree_test
