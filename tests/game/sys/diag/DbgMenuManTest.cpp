// Debug-menu manager: the per-port sets in their rings, set-up without a
// manager or twice, allocation failures and destruction of every state.
#include "game/sys/diag/DbgMenuMan.h"

#include "game/debugmenu/DbgMenuCtrl.h"
#include "game/debugmenu/control/DbgMenuPositionCache.h"
#include "game/sys/MemoryDomain.h"
#include "tests/support/TestAllocator.h"

#include <gtest/gtest.h>

#include <vector>

namespace dbg_menu_man_test {

namespace {

using namespace NS_PYRN;

struct SetView {
  int32_t port;
  int32_t view;
  uint32_t mask;
};

std::vector<SetView> Ring(const DbgMenuSet* head) {
  std::vector<SetView> sets;
  const DbgMenuSet* set = head;
  do {
    EXPECT_EQ(set->next->prev, set);
    EXPECT_EQ(set->drawer, nullptr);
    if (!set->controller) {
      sets.push_back({set->port, -1, 0});
    } else {
      sets.push_back({set->port, set->controller->GetViewIndex(), set->controller->GetViewMask()});
    }
    set = set->next;
  } while (set != head && sets.size() < 8);
  return sets;
}

TEST(DbgMenuMan, SetupMakesPortZeroAloneAndPortsThreeTwoOneInTheirRing) {
  TestAllocator heap;
  {
    DbgMenuMan man;
    man.Setup(&heap);
    ASSERT_NE(man.recentTable, nullptr);
    ASSERT_NE(man.primarySets, nullptr);
    ASSERT_NE(man.extraSets, nullptr);
    const auto primary = Ring(man.primarySets);
    ASSERT_EQ(primary.size(), 1u);
    EXPECT_EQ(primary[0].port, 0);
    EXPECT_EQ(primary[0].mask, 1u);
    EXPECT_EQ(man.primarySets->next, man.primarySets);
    const auto extra = Ring(man.extraSets);
    ASSERT_EQ(extra.size(), 3u);
    const int32_t ports[] = {3, 2, 1};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(extra[i].port, ports[i]);
      EXPECT_EQ(extra[i].view, ports[i]);
      EXPECT_EQ(extra[i].mask, 1u << ports[i]);
    }
    EXPECT_EQ(man.extraSets->controller->GetPositionCache(), man.recentTable);
    const size_t blocks = heap.liveBlocks;
    man.Setup(&heap);
    EXPECT_EQ(heap.liveBlocks, blocks) << "a second set-up makes nothing";
    EXPECT_EQ(Ring(man.extraSets).size(), 3u);
  }
  EXPECT_EQ(heap.liveBlocks, 0u);
}

TEST(DbgMenuMan, FailedAllocationsLeaveHolesAndDestructionToleratesThem) {
  for (size_t budget : {size_t{0}, sizeof(DbgMenuSet) + 8, size_t{200}, size_t{400}}) {
    TestAllocator heap;
    heap.budget = budget;
    {
      DbgMenuMan man;
      man.Setup(&heap);
      if (man.primarySets) {
        EXPECT_EQ(man.primarySets->port, 0);
      }
      if (man.extraSets) {
        EXPECT_LE(Ring(man.extraSets).size(), 3u);
      }
      if (budget == 0) {
        EXPECT_EQ(man.recentTable, nullptr);
        EXPECT_EQ(man.primarySets, nullptr);
        EXPECT_EQ(man.extraSets, nullptr);
      }
    }
    EXPECT_EQ(heap.liveBlocks, 0u) << budget;
  }
}

TEST(DbgMenuMan, GlobalLifecycle) {
  DestroyDbgMenuMan();
  SetupDbgMenuMan();
  EXPECT_EQ(g_DbgMenuMan, nullptr);
  CreateDbgMenuMan();
  ASSERT_NE(g_DbgMenuMan, nullptr);
  EXPECT_EQ(g_DbgMenuMan->recentTable, nullptr);
  EXPECT_EQ(g_DbgMenuMan->primarySets, nullptr);
  EXPECT_EQ(GetDbgMenuRootNode(), nullptr);
  // A manager that was never set up frees only itself.
  DestroyDbgMenuMan();
  EXPECT_EQ(g_DbgMenuMan, nullptr);

  CreateDbgMenuMan();
  KSKR::KSAllocator* debug = g_MemoryDomainAllocator[MD_DEBUG];
  const size_t before = debug->GetAllocatedBlockCount();
  SetupDbgMenuMan();
  SetupDbgMenuMan();
  UpdateDbgMenuMan();
  EXPECT_EQ(Ring(g_DbgMenuMan->extraSets).size(), 3u);
  EXPECT_GT(debug->GetAllocatedBlockCount(), before);
  EXPECT_EQ(GetDbgMenuRootNode(), nullptr);
  DestroyDbgMenuMan();
  EXPECT_EQ(debug->GetAllocatedBlockCount(), before);
}

} // namespace

} // namespace dbg_menu_man_test
