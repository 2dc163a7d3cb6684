#pragma once
// An item bound to two member functions of its owner instead of a variable:
// one reacts to the menu input, one prints the item's line; each is called
// with the argument fixed when the item was made (a row or command number),
// so one pair of functions serves a whole page. The owner must outlive the
// item: owners detach their page before they go away.
#include "game/debugmenu/DbgMenuDraw.h"
#include "game/debugmenu/DbgMenuItem.h"

namespace NS_PYRN {

template <class Owner, class T> class DbgMenuKyCbItem : public DbgMenuItem {
public:
  // The input callback's node is only used by the replacing form of the item.
  using InputCallback = DbgMenuNode* (Owner::*)(DbgMenuCtrl& ctrl, T argument);
  using PrintCallback = void (Owner::*)(DbgMenuDraw& draw, T argument);

  // Either callback may be null.
  DbgMenuKyCbItem(Owner* owner, InputCallback input, PrintCallback print, T argument)
      : owner_(owner), input_(input), print_(print), argument_(argument) {}

  // Null when the small-object allocator has no block.
  static DbgMenuKyCbItem* Create(Owner* owner, InputCallback input, PrintCallback print, T argument) {
    return new DbgMenuKyCbItem(owner, input, print, argument);
  }

  void OnInput(DbgMenuCtrl& ctrl) override { CallInput(ctrl); }
  void Print(DbgMenuDraw& draw) override {
    if (owner_ && print_)
      (owner_->*print_)(draw, argument_);
    else
      draw.PrintLine(u"(none)");
  }

  Owner* GetOwner() const { return owner_; }
  const T& GetArgument() const { return argument_; }

protected:
  // The input callback's node; null without a callback.
  DbgMenuNode* CallInput(DbgMenuCtrl& ctrl) { return owner_ && input_ ? (owner_->*input_)(ctrl, argument_) : nullptr; }

private:
  Owner* owner_;
  InputCallback input_;
  PrintCallback print_;
  T argument_;
};

} // namespace NS_PYRN
