// Implements DbgMenuStaticNoLabelNode: a static label after a number: "<number>:<label>".
#include "game/debugmenu/DbgMenuStaticNoLabelNode.h"

namespace NS_PYRN {

void DbgMenuStaticNoLabelNode::GetLabel(KSTX::KSWString& label) { label.Format(u"%d:%s", number_, GetLabelText()); }

} // namespace NS_PYRN
