#pragma once
// A node with an ordered list of child items, some of which it owns: an
// owned child is deleted when it leaves the list or the node goes away, an
// unowned one is only let go. The list lives on the debug heap.
#include <cstddef>
#include <cstdint>

#include "engine/runtime/container/KSVector.h"
#include "game/debugmenu/DbgMenuNode.h"
#include "game/debugmenu/value/DbgMenuValueBuilderList.h"

namespace NS_PYRN {

class DbgMenuLabel;
class DbgMenuStaticLabel;

class DbgMenuItemNode : public DbgMenuNode {
public:
  // The debug heap must hold containers, otherwise the program stops.
  DbgMenuItemNode();
  // Deletes the owned children, deepest first, and lets the others go.
  ~DbgMenuItemNode() override;

  // Then the same for every child, last child first.
  void CopyViewState(uint32_t toView, uint32_t fromView) override;
  void OnInput(DbgMenuCtrl& ctrl) override;
  void Print(DbgMenuDraw& draw) override;

  // Appends the item. False, with nothing changed, for null, for an item
  // that already has a parent, and for this node or one of its ancestors.
  bool AddChild(DbgMenuItem* item, bool owned) override;
  // Takes the item out (deleting it when owned); the entry that takes its
  // place, or the new last one, inherits its selected views. False when the
  // item is not in this node's list.
  bool RemoveChild(DbgMenuItem* item) override;
  // Every child, last first; selections are not passed on. Always true.
  bool RemoveAllChildren() override;

  size_t GetChildCount() const { return children_.size(); }
  // Null past the end.
  DbgMenuItem* GetChild(size_t index) const { return index < children_.size() ? children_[index] : nullptr; }

  // Appends a freshly made item as an owned child and returns it; a null
  // item gives null, and an item the node refuses is deleted, so a builder
  // never loses one.
  template <class Item> Item* AdoptChild(Item* item) {
    if (!item) return nullptr;
    if (AddChild(item, true)) return item;
    delete item;
    return nullptr;
  }

  // Builders of text lines as owned children; null when no item could be made.
  DbgMenuStaticLabel* AddStaticLabel(const char16_t* text);
  DbgMenuLabel* AddLabel(const char16_t* text);

  // Builders of value items as owned children, one per item class (the
  // names are listed in DbgMenuValueBuilderList.h); each hands its arguments
  // to the item's Create and returns the item, or null when no block was
  // left (nothing is appended then).
  NS_PYRN_DBGMENU_BOOL_STYLES(NS_PYRN_DBGMENU_DECLARE_BOOL)
  DbgMenuTweaker_Bool_Custom* AddBoolTweakerCustom(const char16_t* label, const char16_t* trueText,
                                                   const char16_t* falseText, bool* target, bool toggleMode);
  DbgMenuTemplateTweaker_Bool_Custom* AddBoolTemplateTweakerCustom(const DbgMenuTemplateTweakerParam_Bool* parameters,
                                                                   bool* target);
  DbgMenuValLabel_Bool_Custom* AddBoolValLabelCustom(const char16_t* label, const char16_t* trueText,
                                                     const char16_t* falseText, bool* target);
  DbgMenuStaticValLabel_Bool_Custom* AddBoolStaticValLabelCustom(const char16_t* label, const char16_t* trueText,
                                                                 const char16_t* falseText, bool* target);
  NS_PYRN_DBGMENU_VEC4_COMPONENTS(NS_PYRN_DBGMENU_DECLARE_VEC4)

private:
  friend class DbgMenuItem;

  // A child being destroyed while still listed.
  void ForgetChild(DbgMenuItem* item);
  // Takes the child at the index out of the list and passes its selected
  // views on; returns it with its parent link cleared.
  DbgMenuItem* Unlink(size_t index);
  bool IsSelfOrAncestor(const DbgMenuItem* item) const;

  KSUT::KSVector<DbgMenuItem*> children_;
};

// The node's AddChild, or false without a node.
bool AddDbgMenuChild(DbgMenuItem* item, DbgMenuNode* node, bool owned);

} // namespace NS_PYRN
