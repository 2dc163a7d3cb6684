// Implements KSRbTree: intrusive red-black tree.
#include "engine/kernel/KSRbTree.h"

namespace {

using Node = KSRbTreeNode;

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

Node* Left(const Node* n) { return KSRbTreeLeft(n); }
Node* Right(const Node* n) { return KSRbTreeRight(n); }
Node* Parent(const Node* n) { return KSRbTreeParent(n); }
bool IsBlack(const Node* n) { return KSRbTreeIsBlack(n); }
bool IsRed(const Node* n) { return !KSRbTreeIsBlack(n); }

void SetLeft(Node* n, Node* child) { KSKR::KSRawStore(Address(&n->left), Address(child)); }
void SetRight(Node* n, Node* child) { KSKR::KSRawStore(Address(&n->right), Address(child)); }
void SetParentLink(Node* n, uint64_t link) { KSKR::KSRawStore(Address(&n->parentLink), link); }

// Moves a node under another parent; its colour stays.
void SetParent(Node* n, Node* parent) { SetParentLink(n, Address(parent) | (KSRbTreeParentLink(n) & KS_RBTREE_BLACK)); }

void SetBlack(Node* n) { SetParentLink(n, KSRbTreeParentLink(n) | KS_RBTREE_BLACK); }
void SetRed(Node* n) { SetParentLink(n, KSRbTreeParentLink(n) & ~KS_RBTREE_BLACK); }

void SetColourOf(Node* n, const Node* model) {
  SetParentLink(n, (KSRbTreeParentLink(n) & ~KS_RBTREE_BLACK) | (KSRbTreeParentLink(model) & KS_RBTREE_BLACK));
}

Node* LoadRoot(Node* const* root) { return reinterpret_cast<Node*>(KSKR::KSRawLoad(Address(root))); }
void StoreRoot(Node** root, Node* n) { KSKR::KSRawStore(Address(root), Address(n)); }

// Points whatever linked to `from` (its parent's child link, or the root
// link) at `to`. The parent link of `to` is left to the caller.
void ReplaceChild(Node** root, Node* parent, Node* from, Node* to) {
  if (parent == nullptr) {
    StoreRoot(root, to);
  } else if (Left(parent) == from) {
    SetLeft(parent, to);
  } else {
    SetRight(parent, to);
  }
}

// Lifts the right child of `x` into its place; `x` becomes that child's left
// child and takes over the child's former left subtree.
void RotateLeft(Node** root, Node* x) {
  Node* y = Right(x);
  Node* b = Left(y);
  Node* parent = Parent(x);
  SetRight(x, b);
  if (b != nullptr) SetParent(b, x);
  ReplaceChild(root, parent, x, y);
  SetParent(y, parent);
  SetLeft(y, x);
  SetParent(x, y);
}

void RotateRight(Node** root, Node* x) {
  Node* y = Left(x);
  Node* b = Right(y);
  Node* parent = Parent(x);
  SetLeft(x, b);
  if (b != nullptr) SetParent(b, x);
  ReplaceChild(root, parent, x, y);
  SetParent(y, parent);
  SetRight(y, x);
  SetParent(x, y);
}

// Restores the black height after a black node left the path through `x`
// (which may be null) below `parent`.
void EraseFixup(Node** root, Node* x, Node* parent) {
  while (x != LoadRoot(root) && IsBlack(x)) {
    if (x == Left(parent)) {
      Node* w = Right(parent);
      if (IsRed(w)) {
        SetBlack(w);
        SetRed(parent);
        RotateLeft(root, parent);
        w = Right(parent);
      }
      if (IsBlack(Left(w)) && IsBlack(Right(w))) {
        SetRed(w);
        x = parent;
        parent = Parent(x);
      } else {
        if (IsBlack(Right(w))) {
          SetBlack(Left(w));
          SetRed(w);
          RotateRight(root, w);
          w = Right(parent);
        }
        SetColourOf(w, parent);
        SetBlack(parent);
        SetBlack(Right(w));
        RotateLeft(root, parent);
        x = LoadRoot(root);
        break;
      }
    } else {
      Node* w = Left(parent);
      if (IsRed(w)) {
        SetBlack(w);
        SetRed(parent);
        RotateRight(root, parent);
        w = Left(parent);
      }
      if (IsBlack(Left(w)) && IsBlack(Right(w))) {
        SetRed(w);
        x = parent;
        parent = Parent(x);
      } else {
        if (IsBlack(Left(w))) {
          SetBlack(Right(w));
          SetRed(w);
          RotateLeft(root, w);
          w = Left(parent);
        }
        SetColourOf(w, parent);
        SetBlack(parent);
        SetBlack(Left(w));
        RotateRight(root, parent);
        x = LoadRoot(root);
        break;
      }
    }
  }
  if (x != nullptr) SetBlack(x);
}

} // namespace

void KSRbTreeInsert(KSRbTreeNode** root, KSRbTreeNode* node, KSRbTreeNode* parent) {
  SetLeft(node, nullptr);
  SetRight(node, nullptr);
  if (parent == nullptr) {
    SetParentLink(node, KS_RBTREE_BLACK);
    StoreRoot(root, node);
    return;
  }
  SetParentLink(node, Address(parent));

  Node* n = node;
  for (;;) {
    Node* p = Parent(n);
    if (p == nullptr) {
      SetBlack(n);
      return;
    }
    if (IsBlack(p)) return;
    // A red parent is never the root, so the grandparent exists.
    Node* g = Parent(p);
    if (p == Left(g)) {
      Node* uncle = Right(g);
      if (IsRed(uncle)) {
        SetBlack(p);
        SetBlack(uncle);
        SetRed(g);
        n = g;
        continue;
      }
      if (n == Right(p)) {
        RotateLeft(root, p);
        n = p;
        p = Parent(n);
      }
      SetBlack(p);
      SetRed(g);
      RotateRight(root, g);
      return;
    }
    Node* uncle = Left(g);
    if (IsRed(uncle)) {
      SetBlack(p);
      SetBlack(uncle);
      SetRed(g);
      n = g;
      continue;
    }
    if (n == Left(p)) {
      RotateRight(root, p);
      n = p;
      p = Parent(n);
    }
    SetBlack(p);
    SetRed(g);
    RotateLeft(root, g);
    return;
  }
}

void KSRbTreeErase(KSRbTreeNode** root, KSRbTreeNode* node) {
  Node* left = Left(node);
  Node* right = Right(node);
  Node* parent = Parent(node);

  if (left == nullptr || right == nullptr) {
    Node* child = left != nullptr ? left : right;
    bool removedBlack = IsBlack(node);
    ReplaceChild(root, parent, node, child);
    if (child != nullptr) SetParent(child, parent);
    if (removedBlack) EraseFixup(root, child, parent);
    return;
  }

  // Two children: the successor leaves its own place (it has no left child)
  // and takes the node's place and colour.
  Node* successor = right;
  while (Left(successor) != nullptr)
    successor = Left(successor);
  bool removedBlack = IsBlack(successor);
  Node* x = Right(successor);
  Node* xParent;
  if (successor == right) {
    xParent = successor;
  } else {
    xParent = Parent(successor);
    SetLeft(xParent, x);
    if (x != nullptr) SetParent(x, xParent);
    SetRight(successor, right);
    SetParent(right, successor);
  }
  ReplaceChild(root, parent, node, successor);
  SetParentLink(successor, KSRbTreeParentLink(node));
  SetLeft(successor, left);
  SetParent(left, successor);
  if (removedBlack) EraseFixup(root, x, xParent);
}

void KSRbTreeReplace(KSRbTreeNode** root, KSRbTreeNode* oldNode, KSRbTreeNode* newNode) {
  Node* left = Left(oldNode);
  Node* right = Right(oldNode);
  Node* parent = Parent(oldNode);
  SetLeft(newNode, left);
  SetRight(newNode, right);
  SetParentLink(newNode, KSRbTreeParentLink(oldNode));
  if (left != nullptr) SetParent(left, newNode);
  if (right != nullptr) SetParent(right, newNode);
  ReplaceChild(root, parent, oldNode, newNode);
}
