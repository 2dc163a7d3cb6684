#pragma once
// The debug menu's per-pad machinery: for each of four pad ports a controller
// that turns pad input into menu movement and a drawer, all sharing one table
// of remembered list positions. The menu tree hangs from a root that
// GetDbgMenuRootNode provides; it provides none, so the menu stays dormant:
// no "SYSTEM" node, no pages, and the per-frame update is empty. Drawers join
// the sets once the graphics side offers one; until then a set holds its
// controller alone, a state the set-up already allows for failed drawers.
// Main thread only.
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"

namespace NS_PYRN {

class DbgMenuCtrl;
class DbgMenuDraw;
class DbgMenuNode;
class DbgMenuPositionCache;

using DbgMenuRecentTable = DbgMenuPositionCache;

struct DbgMenuSet {
  int32_t port;
  DbgMenuSet* prev;
  DbgMenuSet* next;
  DbgMenuCtrl* controller;
  DbgMenuDraw* drawer;
};

class DbgMenuMan {
public:
  DbgMenuMan() = default;
  virtual ~DbgMenuMan();
  DbgMenuMan(const DbgMenuMan&) = delete;
  DbgMenuMan& operator=(const DbgMenuMan&) = delete;

  // Makes the table and the sets of ports 0 to 3 on the heap (the debug heap
  // when null). Runs once: a second call would orphan the first table and
  // double every port.
  void Setup(KSKR::KSAllocator* heap = nullptr);

  DbgMenuRecentTable* recentTable = nullptr;
  // Port 0's set.
  DbgMenuSet* primarySets = nullptr;
  // Ports 3, 2, 1 from the head.
  DbgMenuSet* extraSets = nullptr;

private:
  DbgMenuSet* MakeSet(int32_t port);
  void EmptyList(DbgMenuSet*& head);

  KSKR::KSAllocator* heap_ = nullptr;
};

extern DbgMenuMan* g_DbgMenuMan;

void CreateDbgMenuMan();
void SetupDbgMenuMan();
void DestroyDbgMenuMan();
void UpdateDbgMenuMan();
// The node under which managers build their pages: there is none.
DbgMenuNode* GetDbgMenuRootNode();

} // namespace NS_PYRN
