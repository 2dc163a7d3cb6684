// Implements DbgMenuNode: an entry that opens (a page) and has a label.
#include "game/debugmenu/DbgMenuNode.h"

namespace NS_PYRN {

void DbgMenuNode::CopyViewState(uint32_t toView, uint32_t fromView) {
  DbgMenuItem::CopyViewState(toView, fromView);
  if (toView >= kDbgMenuViewCount || fromView >= kDbgMenuViewCount) return;
  positions_[toView] = positions_[fromView];
}

void DbgMenuNode::Open(uint32_t viewMask) { SetStateBits((viewMask & kDbgMenuAllViews) << 4); }

void DbgMenuNode::Close(uint32_t viewMask) { ClearStateBits((viewMask & kDbgMenuAllViews) << 4); }

uint32_t DbgMenuNode::GetOpenViews() { return (GetState() >> 4) & kDbgMenuAllViews; }

bool DbgMenuNode::IsOpen(uint32_t viewMask) { return ((GetState() >> 4) & viewMask & kDbgMenuAllViews) != 0; }

int64_t DbgMenuNode::Notify(uint32_t, DbgMenuCtrl&) { return 0; }
int64_t DbgMenuNode::NotifySecondary(uint32_t, DbgMenuCtrl&) { return 0; }
bool DbgMenuNode::AddChild(DbgMenuItem*, bool) { return false; }
bool DbgMenuNode::RemoveChild(DbgMenuItem*) { return false; }
bool DbgMenuNode::RemoveAllChildren() { return true; }

int32_t DbgMenuNode::GetPosition(uint32_t view) const { return view < kDbgMenuViewCount ? positions_[view] : 0; }

void DbgMenuNode::SetPosition(uint32_t view, int32_t value) {
  if (view < kDbgMenuViewCount) positions_[view] = static_cast<int16_t>(static_cast<uint16_t>(value));
}

void DbgMenuNode::AddPosition(uint32_t view, int32_t delta) {
  if (view < kDbgMenuViewCount)
    positions_[view] = static_cast<int16_t>(
        static_cast<uint16_t>(static_cast<uint32_t>(positions_[view]) + static_cast<uint32_t>(delta)));
}

} // namespace NS_PYRN
