// Implements DbgMenuLabelNode: a node labelled with its own copy of a text (on the debug heap).
#include "game/debugmenu/DbgMenuLabelNode.h"

#include "game/debugmenu/DbgMenuMemory.h"

namespace NS_PYRN {

DbgMenuLabelNode::DbgMenuLabelNode(const char16_t* label) : label_(label, GetDbgMenuHeap()) {}

void DbgMenuLabelNode::GetLabel(KSTX::KSWString& label) { label.assign(label_.data(), label_.size()); }

DbgMenuLabelNode* CreateDbgMenuRootNode(const char16_t* label) {
  DbgMenuLabelNode* root = DbgMenuLabelNode::Create(label);
  if (!root) return nullptr;
  root->Select(kDbgMenuAllViews);
  root->Open(kDbgMenuAllViews);
  return root;
}

} // namespace NS_PYRN
