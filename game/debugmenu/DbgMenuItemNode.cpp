// Implements DbgMenuItemNode: a node with an ordered list of child items, some of which it owns.
#include "game/debugmenu/DbgMenuItemNode.h"

#include <algorithm>

#include "game/debugmenu/DbgMenuLabel.h"
#include "game/debugmenu/DbgMenuMemory.h"
#include "game/debugmenu/DbgMenuStaticLabel.h"

namespace NS_PYRN {

DbgMenuItemNode::DbgMenuItemNode() : children_(GetDbgMenuHeap()) {}

DbgMenuItemNode::~DbgMenuItemNode() { DbgMenuItemNode::RemoveAllChildren(); }

void DbgMenuItemNode::CopyViewState(uint32_t toView, uint32_t fromView) {
  DbgMenuNode::CopyViewState(toView, fromView);
  for (size_t i = children_.size(); i-- > 0;)
    children_[i]->CopyViewState(toView, fromView);
}

void DbgMenuItemNode::OnInput(DbgMenuCtrl&) {}
void DbgMenuItemNode::Print(DbgMenuDraw&) {}

bool DbgMenuItemNode::IsSelfOrAncestor(const DbgMenuItem* item) const {
  for (const DbgMenuItemNode* node = this; node; node = node->GetParent())
    if (static_cast<const DbgMenuItem*>(node) == item) return true;
  return false;
}

bool DbgMenuItemNode::AddChild(DbgMenuItem* item, bool owned) {
  if (!item || item->parent_ || IsSelfOrAncestor(item)) return false;
  // The list grows first: when the debug heap is full inside an allocation
  // transaction the item is left exactly as it was.
  children_.push_back(item);
  item->parent_ = this;
  if (owned)
    item->state_ |= kOwnedBit;
  else
    item->state_ &= ~kOwnedBit;
  return true;
}

DbgMenuItem* DbgMenuItemNode::Unlink(size_t index) {
  DbgMenuItem* item = children_[index];
  const uint32_t selected = item->state_ & kSelectedBits;
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
  item->parent_ = nullptr;
  // A view whose selected entry went away keeps one in the same place.
  if (!children_.empty()) children_[std::min(index, children_.size() - 1)]->state_ |= selected;
  return item;
}

bool DbgMenuItemNode::RemoveChild(DbgMenuItem* item) {
  if (!item || item->parent_ != this) return false;
  const auto found = std::find(children_.begin(), children_.end(), item);
  if (found == children_.end()) return false;
  Unlink(static_cast<size_t>(found - children_.begin()));
  if (item->IsOwned()) delete item;
  return true;
}

void DbgMenuItemNode::ForgetChild(DbgMenuItem* item) {
  const auto found = std::find(children_.begin(), children_.end(), item);
  if (found != children_.end())
    Unlink(static_cast<size_t>(found - children_.begin()));
  else
    item->parent_ = nullptr;
}

bool DbgMenuItemNode::RemoveAllChildren() {
  // Last first; a child's destruction may take siblings with it, so the
  // list is read afresh every time.
  while (!children_.empty()) {
    DbgMenuItem* item = children_.back();
    children_.pop_back();
    item->parent_ = nullptr;
    if (item->IsOwned()) delete item;
  }
  return true;
}

DbgMenuStaticLabel* DbgMenuItemNode::AddStaticLabel(const char16_t* text) {
  return AdoptChild(DbgMenuStaticLabel::Create(text));
}

DbgMenuLabel* DbgMenuItemNode::AddLabel(const char16_t* text) { return AdoptChild(DbgMenuLabel::Create(text)); }

bool AddDbgMenuChild(DbgMenuItem* item, DbgMenuNode* node, bool owned) {
  return node ? node->AddChild(item, owned) : false;
}

} // namespace NS_PYRN
