#pragma once
// The "SYSTEM" node of the debug menu, under which the system's managers
// hang their pages. It exists only when the debug menu has a root, which the
// shipped game never makes, so it is null there and no page is built; a
// debug set-up or a test program installs one.
#include "game/debugmenu/DbgMenuItemNode.h"

namespace NS_PYRN {

DbgMenuItemNode* GetSystemDbgMenuNode();
// The caller keeps ownership of the node; null removes it.
void SetSystemDbgMenuNode(DbgMenuItemNode* node);

} // namespace NS_PYRN
