#include "game/debugmenu/DbgMenuStaticLabelNode.h"

namespace NS_PYRN {

void DbgMenuStaticLabelNode::GetLabel(KSTX::KSWString& label) { label = label_; }

} // namespace NS_PYRN
