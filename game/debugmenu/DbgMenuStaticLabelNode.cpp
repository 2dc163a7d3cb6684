// Implements DbgMenuStaticLabelNode: a node labelled with a text it only points to (literals).
#include "game/debugmenu/DbgMenuStaticLabelNode.h"

namespace NS_PYRN {

void DbgMenuStaticLabelNode::GetLabel(KSTX::KSWString& label) { label = label_; }

} // namespace NS_PYRN
