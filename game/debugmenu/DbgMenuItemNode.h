#pragma once
// A node with an ordered list of child items, some of which it owns: an
// owned child is deleted when it leaves the list or the node goes away, an
// unowned one is only let go. The list lives on the debug heap.
#include <cstddef>
#include <cstdint>

#include "engine/runtime/container/KSVector.h"
#include "game/debugmenu/DbgMenuNode.h"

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

  // Builders of text lines as owned children; null when no item could be made.
  DbgMenuStaticLabel* AddStaticLabel(const char16_t* text);
  DbgMenuLabel* AddLabel(const char16_t* text);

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
