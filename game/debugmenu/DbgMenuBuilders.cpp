// Implements DbgMenuBuilders: one call per page entry: make the node and append it to the parent as an owned child.
#include "game/debugmenu/DbgMenuBuilders.h"

namespace NS_PYRN {

namespace {

// A node the parent refuses (one that keeps no list) would otherwise be lost.
template <class Node> Node* AddOwned(DbgMenuNode* parent, Node* node) {
  if (!node) return nullptr;
  if (parent->AddChild(node, true)) return node;
  delete node;
  return nullptr;
}

} // namespace

DbgMenuStaticLabelNode* AddDbgMenuStaticLabelNode(DbgMenuNode* parent, const char16_t* label) {
  return parent ? AddOwned(parent, DbgMenuStaticLabelNode::Create(label)) : nullptr;
}

DbgMenuStaticSjisLabelNode* AddDbgMenuStaticSjisLabelNode(DbgMenuNode* parent, const char* label) {
  return parent ? AddOwned(parent, DbgMenuStaticSjisLabelNode::Create(label)) : nullptr;
}

DbgMenuStaticNoLabelNode* AddDbgMenuStaticNoLabelNode(DbgMenuNode* parent, int32_t number, const char16_t* label) {
  return parent ? AddOwned(parent, DbgMenuStaticNoLabelNode::Create(number, label)) : nullptr;
}

DbgMenuStaticNoSjisLabelNode* AddDbgMenuStaticNoSjisLabelNode(DbgMenuNode* parent, int32_t number, const char* label) {
  return parent ? AddOwned(parent, DbgMenuStaticNoSjisLabelNode::Create(number, label)) : nullptr;
}

DbgMenuLabelNode* AddDbgMenuLabelNode(DbgMenuNode* parent, const char16_t* label) {
  return parent ? AddOwned(parent, DbgMenuLabelNode::Create(label)) : nullptr;
}

} // namespace NS_PYRN
