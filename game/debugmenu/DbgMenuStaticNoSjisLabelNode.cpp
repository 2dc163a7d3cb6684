// Implements DbgMenuStaticNoSjisLabelNode: the converted label after a number: "<number>:<label>".
#include "game/debugmenu/DbgMenuStaticNoSjisLabelNode.h"

namespace NS_PYRN {

void DbgMenuStaticNoSjisLabelNode::GetLabel(KSTX::KSWString& label) {
  label.Format(u"%d:", number_);
  label.InsertConverted(label.size(), GetLabelText(), KSTX::KSWString::npos, CS_SHIFT_JIS);
}

} // namespace NS_PYRN
