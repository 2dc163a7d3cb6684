#include "game/debugmenu/control/DbgMenuPositionCache.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using NS_PYRN::DbgMenuPositionCache;

// Distinct addresses to key by.
char g_nodes[80];

TEST(DbgMenuPositionCache, StoresAndUpdatesByBothKeys) {
  DbgMenuPositionCache cache;
  ASSERT_EQ(cache.GetEntryCount(), 64);
  EXPECT_EQ(cache.Get(&g_nodes[0], 0), -1);
  EXPECT_EQ(cache.Get(nullptr, 0), -1) << "unused entries are not keys";
  cache.Set(&g_nodes[0], 0, 5);
  cache.Set(&g_nodes[0], 1, -7);
  cache.Set(&g_nodes[1], 0, 0x12345);
  EXPECT_EQ(cache.Get(&g_nodes[0], 0), 5);
  EXPECT_EQ(cache.Get(&g_nodes[0], 1), -7);
  EXPECT_EQ(cache.Get(&g_nodes[1], 0), 0x2345) << "16 bits are kept";
  EXPECT_EQ(cache.Get(&g_nodes[1], 1), -1);
  cache.Set(&g_nodes[0], 0, 9);
  EXPECT_EQ(cache.Get(&g_nodes[0], 0), 9);
  EXPECT_EQ(cache.Find(&g_nodes[0], 0), cache.Find(&g_nodes[0], 0));
  cache.Set(nullptr, 0, 3);
  EXPECT_EQ(cache.Get(nullptr, 0), -1);
}

TEST(DbgMenuPositionCache, TheSixtyFifthKeyDropsTheLeastRecentlyStored) {
  DbgMenuPositionCache cache;
  for (int32_t i = 0; i < 65; ++i)
    cache.Set(&g_nodes[i], 2, i);
  EXPECT_EQ(cache.Get(&g_nodes[0], 2), -1);
  for (int32_t i = 1; i < 65; ++i)
    EXPECT_EQ(cache.Get(&g_nodes[i], 2), i) << i;
}

TEST(DbgMenuPositionCache, StoringAgainMakesAKeyTheMostRecent) {
  DbgMenuPositionCache cache;
  for (int32_t i = 0; i < 64; ++i)
    cache.Set(&g_nodes[i], 0, i);
  // Key 0 is the oldest; touching it (and a key from the middle) saves them,
  // so the next two new keys drop keys 1 and 2 instead.
  cache.Set(&g_nodes[0], 0, 100);
  cache.Set(&g_nodes[30], 0, 130);
  EXPECT_EQ(cache.Get(&g_nodes[1], 0), 1) << "re-storing drops nothing";
  cache.Set(&g_nodes[70], 0, 70);
  cache.Set(&g_nodes[71], 0, 71);
  EXPECT_EQ(cache.Get(&g_nodes[0], 0), 100);
  EXPECT_EQ(cache.Get(&g_nodes[30], 0), 130);
  EXPECT_EQ(cache.Get(&g_nodes[1], 0), -1);
  EXPECT_EQ(cache.Get(&g_nodes[2], 0), -1);
  for (int32_t i = 3; i < 64; ++i) {
    if (i != 30) {
      EXPECT_EQ(cache.Get(&g_nodes[i], 0), i) << i;
    }
  }
  // Reading does not change the order: key 3 is still the next to go.
  EXPECT_EQ(cache.Get(&g_nodes[3], 0), 3);
  cache.Set(&g_nodes[72], 0, 72);
  EXPECT_EQ(cache.Get(&g_nodes[3], 0), -1);
}

} // namespace
