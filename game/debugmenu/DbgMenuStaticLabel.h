#pragma once
// A line of text the item only points to: the text must outlive the item
// (literals). A null text prints nothing but still takes its line.
#include "game/debugmenu/DbgMenuItem.h"

namespace NS_PYRN {

class DbgMenuStaticLabel : public DbgMenuItem {
public:
  DbgMenuStaticLabel() = default;
  explicit DbgMenuStaticLabel(const char16_t* text) : text_(text) {}

  // Null when the small-object allocator has no block.
  static DbgMenuStaticLabel* Create(const char16_t* text) { return new DbgMenuStaticLabel(text); }

  void Print(DbgMenuDraw& draw) override;

  const char16_t* GetText() const { return text_; }

private:
  const char16_t* text_ = nullptr;
};

} // namespace NS_PYRN
