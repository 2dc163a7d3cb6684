#pragma once
// Intrusive red-black tree: the node words live at the start of the caller's
// own record, so filing a record never allocates. The heaps keep free blocks
// and chunks with it; those records may lie in ranges a heap has poisoned for
// AddressSanitizer, so every node word is read and written through the raw
// accessors of KSAsan.h.
#include <cstdint>

#include "engine/kernel/KSAsan.h"

// The first three words of a filed record. The parent link holds the parent's
// address with the colour in bit 0 (set = black); a root's parent link is 1.
struct KSRbTreeNode {
  KSRbTreeNode* left;
  KSRbTreeNode* right;
  uint64_t parentLink;
};

static_assert(sizeof(KSRbTreeNode) == 24, "three 64-bit words");

constexpr uint64_t KS_RBTREE_BLACK = 1;

// Finishes filing `node`: the caller has already stored it in the empty child
// link of `parent` (or in the root link when `parent` is null). Clears the
// node's children and rebalances, moving the root link when a rotation
// reaches the root.
void KSRbTreeInsert(KSRbTreeNode** root, KSRbTreeNode* node, KSRbTreeNode* parent);

// Unlinks `node`, which must be in the tree, and rebalances. With two
// children its in-order successor takes its place. The node itself is left as
// it was.
void KSRbTreeErase(KSRbTreeNode** root, KSRbTreeNode* node);

// Puts `newNode` where `oldNode` is, with its children, parent and colour,
// without rebalancing; the caller guarantees that the order still holds.
void KSRbTreeReplace(KSRbTreeNode** root, KSRbTreeNode* oldNode, KSRbTreeNode* newNode);

// Walking a tree, for searches and checks.
inline KSRbTreeNode* KSRbTreeLeft(const KSRbTreeNode* node) {
  return reinterpret_cast<KSRbTreeNode*>(KSKR::KSRawLoad(reinterpret_cast<uintptr_t>(&node->left)));
}

inline KSRbTreeNode* KSRbTreeRight(const KSRbTreeNode* node) {
  return reinterpret_cast<KSRbTreeNode*>(KSKR::KSRawLoad(reinterpret_cast<uintptr_t>(&node->right)));
}

inline uint64_t KSRbTreeParentLink(const KSRbTreeNode* node) {
  return KSKR::KSRawLoad(reinterpret_cast<uintptr_t>(&node->parentLink));
}

inline KSRbTreeNode* KSRbTreeParent(const KSRbTreeNode* node) {
  return reinterpret_cast<KSRbTreeNode*>(KSRbTreeParentLink(node) & ~KS_RBTREE_BLACK);
}

// A missing child counts as black.
inline bool KSRbTreeIsBlack(const KSRbTreeNode* node) {
  return node == nullptr || (KSRbTreeParentLink(node) & KS_RBTREE_BLACK) != 0;
}
