#pragma once
// The callback items beside DbgMenuKyCbItem: items and nodes bound to member
// functions of their owner instead of a variable, each called with the
// argument (or two) fixed when the item was made, so one set of functions
// serves a whole page. Owners must outlive their items (they detach their
// page before they go away); any callback may be null, and an absent one
// does nothing, answers null or 0, or prints "(none)".
#include <cstdint>
#include <utility>

#include "engine/runtime/text/KSBasicString.h"
#include "game/debugmenu/DbgMenuCtrl.h"
#include "game/debugmenu/DbgMenuDraw.h"
#include "game/debugmenu/DbgMenuItem.h"
#include "game/debugmenu/DbgMenuKyCbItem.h"
#include "game/debugmenu/DbgMenuLabel.h"
#include "game/debugmenu/DbgMenuLabelNode.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "game/debugmenu/DbgMenuStaticSjisLabelNode.h"

namespace NS_PYRN {

// What a callback node asks its owner for, built on the stack for one call.
struct DbgMenuCbRequest {
  static constexpr uint32_t kNotify = 0;
  static constexpr uint32_t kNotifySecondary = 1;
  // The owner appends to the node's label.
  static constexpr uint32_t kLabel = 2;

  uint32_t kind;
  // The notification's code (kinds 0 and 1).
  uint32_t code;
  // The menu control (kinds 0 and 1) or the label string (kind 2).
  void* pointer;

  DbgMenuCtrl* GetCtrl() const { return kind == kLabel ? nullptr : static_cast<DbgMenuCtrl*>(pointer); }
  KSTX::KSWString* GetLabel() const { return kind == kLabel ? static_cast<KSTX::KSWString*>(pointer) : nullptr; }
};

template <class Owner, class T1, class T2> class DbgMenuKyCbItem2 : public DbgMenuItem {
public:
  using InputCallback = DbgMenuNode* (Owner::*)(DbgMenuCtrl& ctrl, T1 first, T2 second);
  using PrintCallback = void (Owner::*)(DbgMenuDraw& draw, T1 first, T2 second);

  DbgMenuKyCbItem2(Owner* owner, InputCallback input, PrintCallback print, T1 first, T2 second)
      : owner_(owner), input_(input), print_(print), first_(first), second_(second) {}

  // Null when the small-object allocator has no block.
  static DbgMenuKyCbItem2* Create(Owner* owner, InputCallback input, PrintCallback print, T1 first, T2 second) {
    return new DbgMenuKyCbItem2(owner, input, print, first, second);
  }

  void OnInput(DbgMenuCtrl& ctrl) override {
    if (owner_ && input_) (owner_->*input_)(ctrl, first_, second_);
  }
  void Print(DbgMenuDraw& draw) override {
    if (owner_ && print_)
      (owner_->*print_)(draw, first_, second_);
    else
      draw.PrintLine(u"(none)");
  }

private:
  Owner* owner_;
  InputCallback input_;
  PrintCallback print_;
  T1 first_;
  T2 second_;
};

// The input callback's node is shown in the item's place: owners build a
// page on decide and return it (or one built earlier), null otherwise.
template <class Owner, class T> class DbgMenuKyReplaceCbItem : public DbgMenuKyCbItem<Owner, T> {
public:
  using Base = DbgMenuKyCbItem<Owner, T>;
  using Base::Base;

  static DbgMenuKyReplaceCbItem* Create(Owner* owner, typename Base::InputCallback input,
                                        typename Base::PrintCallback print, T argument) {
    return new DbgMenuKyReplaceCbItem(owner, input, print, argument);
  }

  DbgMenuNode* GetReplacement(DbgMenuCtrl& ctrl) override { return this->CallInput(ctrl); }
};

// A line of text whose owner acts when it is decided on.
template <class Owner, class T> class DbgMenuCbLabel : public DbgMenuLabel {
public:
  using DecideCallback = void (Owner::*)(T argument);

  DbgMenuCbLabel(const char16_t* text, Owner* owner, DecideCallback decide, T argument)
      : DbgMenuLabel(text), owner_(owner), decide_(decide), argument_(argument) {}

  static DbgMenuCbLabel* Create(const char16_t* text, Owner* owner, DecideCallback decide, T argument) {
    return new DbgMenuCbLabel(text, owner, decide, argument);
  }

  void OnInput(DbgMenuCtrl& ctrl) override {
    if ((ctrl.GetInput() & kDbgMenuInputDecide) && owner_ && decide_) (owner_->*decide_)(argument_);
  }

private:
  Owner* owner_;
  DecideCallback decide_;
  T argument_;
};

// A label node whose owner appends to the label and hears the node's two
// notifications. Base is the label node it extends.
template <class Base, class Owner, class T> class DbgMenuKyCbExNode : public Base {
public:
  using NodeCallback = int64_t (Owner::*)(DbgMenuCbRequest* request, T argument);

  template <class Label>
  DbgMenuKyCbExNode(Label label, Owner* owner, NodeCallback callback, T argument)
      : Base(label), owner_(owner), callback_(callback), argument_(argument) {}

  // Null when the small-object allocator has no block.
  template <class Label>
  static DbgMenuKyCbExNode* Create(Label label, Owner* owner, NodeCallback callback, T argument) {
    return new DbgMenuKyCbExNode(label, owner, callback, argument);
  }

  void GetLabel(KSTX::KSWString& label) override {
    Base::GetLabel(label);
    Call(DbgMenuCbRequest::kLabel, 0, &label);
  }
  int64_t Notify(uint32_t code, DbgMenuCtrl& ctrl) override { return Call(DbgMenuCbRequest::kNotify, code, &ctrl); }
  int64_t NotifySecondary(uint32_t code, DbgMenuCtrl& ctrl) override {
    return Call(DbgMenuCbRequest::kNotifySecondary, code, &ctrl);
  }

private:
  int64_t Call(uint32_t kind, uint32_t code, void* pointer) {
    if (!owner_ || !callback_) return 0;
    DbgMenuCbRequest request{kind, code, pointer};
    return (owner_->*callback_)(&request, argument_);
  }

  Owner* owner_;
  NodeCallback callback_;
  T argument_;
};

template <class Owner, class T>
using DbgMenuKyCbExStaticLabelNode = DbgMenuKyCbExNode<DbgMenuStaticLabelNode, Owner, T>;
template <class Owner, class T> using DbgMenuKyCbExLabelNode = DbgMenuKyCbExNode<DbgMenuLabelNode, Owner, T>;
template <class Owner, class T>
using DbgMenuKyCbExStaticSjisLabelNode = DbgMenuKyCbExNode<DbgMenuStaticSjisLabelNode, Owner, T>;

} // namespace NS_PYRN
