#pragma once
// A node labelled with a text it only points to (literals).
#include "game/debugmenu/DbgMenuItemNode.h"

namespace NS_PYRN {

class DbgMenuStaticLabelNode : public DbgMenuItemNode {
public:
  explicit DbgMenuStaticLabelNode(const char16_t* label) : label_(label) {}

  // Null when the small-object allocator has no block.
  static DbgMenuStaticLabelNode* Create(const char16_t* label) { return new DbgMenuStaticLabelNode(label); }

  void GetLabel(KSTX::KSWString& label) override;

  const char16_t* GetLabelText() const { return label_; }

private:
  const char16_t* label_;
};

} // namespace NS_PYRN
