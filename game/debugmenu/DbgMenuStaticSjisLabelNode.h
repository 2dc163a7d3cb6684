#pragma once
// A node labelled with Shift-JIS text it only points to (names straight from
// data files), converted to UTF-16 each time the label is asked for.
#include "game/debugmenu/DbgMenuItemNode.h"

namespace NS_PYRN {

class DbgMenuStaticSjisLabelNode : public DbgMenuItemNode {
public:
  explicit DbgMenuStaticSjisLabelNode(const char* label) : label_(label) {}

  // Null when the small-object allocator has no block.
  static DbgMenuStaticSjisLabelNode* Create(const char* label) { return new DbgMenuStaticSjisLabelNode(label); }

  void GetLabel(KSTX::KSWString& label) override;

  const char* GetLabelText() const { return label_; }

private:
  const char* label_;
};

} // namespace NS_PYRN
