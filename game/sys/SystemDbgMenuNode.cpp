// Implements SystemDbgMenuNode: the "SYSTEM" node of the debug menu, under.
#include "game/sys/SystemDbgMenuNode.h"

namespace NS_PYRN {

namespace {
DbgMenuItemNode* g_systemDbgMenuNode = nullptr;
} // namespace

DbgMenuItemNode* GetSystemDbgMenuNode() { return g_systemDbgMenuNode; }

void SetSystemDbgMenuNode(DbgMenuItemNode* node) { g_systemDbgMenuNode = node; }

} // namespace NS_PYRN
