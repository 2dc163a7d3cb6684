#pragma once
// A line of text the item keeps a copy of (on the debug heap), for texts
// made at run time.
#include "engine/runtime/text/KSBasicString.h"
#include "game/debugmenu/DbgMenuItem.h"

namespace NS_PYRN {

class DbgMenuLabel : public DbgMenuItem {
public:
  // Empty text.
  DbgMenuLabel();
  // A null text makes an empty line.
  explicit DbgMenuLabel(const char16_t* text);

  // Null when the small-object allocator has no block.
  static DbgMenuLabel* Create(const char16_t* text) { return new DbgMenuLabel(text); }

  void Print(DbgMenuDraw& draw) override;

  const KSTX::KSWString& GetText() const { return text_; }

protected:
  KSTX::KSWString& Text() { return text_; }

private:
  KSTX::KSWString text_;
};

} // namespace NS_PYRN
