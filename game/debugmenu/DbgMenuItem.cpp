// Implements DbgMenuItem: the debug menu: a tree of items into which every manager hangs a page.
#include "game/debugmenu/DbgMenuItem.h"

#include "game/debugmenu/DbgMenuItemNode.h"
#include "game/debugmenu/DbgMenuMemory.h"

namespace NS_PYRN {

DbgMenuItem::~DbgMenuItem() {
  if (parent_) parent_->ForgetChild(this);
}

void DbgMenuItem::CopyViewState(uint32_t toView, uint32_t fromView) {
  if (toView >= kDbgMenuViewCount || fromView >= kDbgMenuViewCount) return;
  const uint32_t selectedTo = 1u << toView;
  const uint32_t openTo = 0x10u << toView;
  if (state_ & (1u << fromView))
    state_ |= selectedTo;
  else
    state_ &= ~selectedTo;
  if (state_ & (0x10u << fromView))
    state_ |= openTo;
  else
    state_ &= ~openTo;
}

DbgMenuNode* DbgMenuItem::GetReplacement(DbgMenuCtrl&) { return nullptr; }
void DbgMenuItem::OnInput(DbgMenuCtrl&) {}
void DbgMenuItem::Print(DbgMenuDraw&) {}
void DbgMenuItem::Open(uint32_t) {}
void DbgMenuItem::Close(uint32_t) {}
uint32_t DbgMenuItem::GetOpenViews() { return 0; }
bool DbgMenuItem::IsOpen(uint32_t) { return false; }

bool DbgMenuItem::DetachFromParent() { return parent_ ? parent_->RemoveChild(this) : false; }

void* DbgMenuItem::operator new(size_t size) noexcept { return AllocateDbgMenuObject(size); }

void DbgMenuItem::operator delete(void* block, size_t size) noexcept { FreeDbgMenuObject(block, size); }

} // namespace NS_PYRN
