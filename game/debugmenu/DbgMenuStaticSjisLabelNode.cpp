// Implements DbgMenuStaticSjisLabelNode: a node labelled with Shift-JIS text it only points.
#include "game/debugmenu/DbgMenuStaticSjisLabelNode.h"

namespace NS_PYRN {

void DbgMenuStaticSjisLabelNode::GetLabel(KSTX::KSWString& label) {
  label.clear();
  label.InsertConverted(label.size(), label_, KSTX::KSWString::npos, CS_SHIFT_JIS);
}

} // namespace NS_PYRN
