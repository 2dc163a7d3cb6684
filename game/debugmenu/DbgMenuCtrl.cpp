// Implements DbgMenuCtrl: one view's menu control.
#include "game/debugmenu/DbgMenuCtrl.h"

namespace NS_PYRN {

void DbgMenuCtrl::SetView(int32_t index) {
  viewIndex_ = index < 0 ? 0 : index > 31 ? 31 : index;
  viewMask_ = 1u << viewIndex_;
}

} // namespace NS_PYRN
