#pragma once
// A node labelled with its own copy of a text (on the debug heap), for
// labels made at run time; also the root of a menu tree.
#include "engine/runtime/text/KSBasicString.h"
#include "game/debugmenu/DbgMenuItemNode.h"

namespace NS_PYRN {

class DbgMenuLabelNode : public DbgMenuItemNode {
public:
  // A null label makes an empty one.
  explicit DbgMenuLabelNode(const char16_t* label);

  // Null when the small-object allocator has no block.
  static DbgMenuLabelNode* Create(const char16_t* label) { return new DbgMenuLabelNode(label); }

  void GetLabel(KSTX::KSWString& label) override;

  const KSTX::KSWString& GetLabelText() const { return label_; }

private:
  KSTX::KSWString label_;
};

// A root for a menu tree: selected and open in every view. Null when it
// cannot be made.
DbgMenuLabelNode* CreateDbgMenuRootNode(const char16_t* label);

} // namespace NS_PYRN
