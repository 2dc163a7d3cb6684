#include "game/pad/ActionTable.h"

#include <gtest/gtest.h>

namespace NS_PYRN {
namespace action_table_test {

namespace {

TEST(ActionTableTest, CellsAreConsecutiveAndCleared) {
  ActionTable table;
  InitActionTable(table);
  for (int32_t action = 1; action < kActionCount; ++action)
    EXPECT_EQ(table.cells[static_cast<size_t>(action)], table.cells[static_cast<size_t>(action - 1)] + 1);
  for (uint32_t* cell : table.cells)
    *cell = 0xDEADBEEF;
  ClearActionCells(table);
  for (uint32_t* cell : table.cells)
    EXPECT_EQ(*cell, 0u);
  EXPECT_EQ(table.entries[0].value, 2);
  EXPECT_EQ(table.entries[7].value, -2);
  EXPECT_EQ(table.entries[7].type, kActionTypeAnalog);
  EXPECT_EQ(table.entries[39].value, -1);
  EXPECT_EQ(table.entries[40].value, 1);
  EXPECT_EQ(table.entries[20].type, kActionTypeDigital);
  EXPECT_EQ(table.entries[42].value, 0);
}

TEST(ActionTableTest, PadKeysTranslateByTable) {
  struct Case {
    int32_t key;
    bool analog;
    PadKeyAction expected;
  };
  const Case cases[] = {
      {16, true, {9, 0, 1, 38, 39, 4}},      {21, true, {9, 0, 1, 38, 39, 4}},
      {17, true, {9, 2, 3, 40, 41, 4}},      {20, true, {9, 3, 2, 40, 41, 4}},
      {33, true, {44, 4, 5, 44, 44, 0}},     {32, true, {44, 6, 7, 44, 44, 0}},
      {22, true, {44, 44, 44, 44, 44, 1}},   {152, false, {44, 35, 44, 44, 44, 5}},
      {25, false, {44, 44, 44, 44, 44, 1}},  {24, false, {44, 37, 44, 44, 44, 1}},
      {183, false, {44, 32, 44, 44, 44, 1}}, {84, false, {44, 13, 44, 44, 44, 1}},
      {134, false, {44, 25, 44, 44, 44, 3}}, {16, false, {44, 44, 44, 44, 44, 1}},
      {-1, false, {44, 44, 44, 44, 44, 1}},  {184, false, {44, 44, 44, 44, 44, 1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TranslatePadKey(c.key, c.analog), c.expected) << c.key << " " << c.analog;
}

TEST(ActionTableTest, GlyphTablesDifferInTwoCodes) {
  EXPECT_EQ(GetDirectInputGlyph(24, true), 24);
  EXPECT_EQ(GetDirectInputGlyph(24, false), 3);
  EXPECT_EQ(GetDirectInputGlyph(29, true), 3);
  EXPECT_EQ(GetDirectInputGlyph(29, false), -1);
  for (bool listed : {true, false}) {
    EXPECT_EQ(GetDirectInputGlyph(10, listed), 22);
    EXPECT_EQ(GetDirectInputGlyph(11, listed), 23);
    EXPECT_EQ(GetDirectInputGlyph(16, listed), 13);
    EXPECT_EQ(GetDirectInputGlyph(300, listed), 300);
    for (int32_t absent : {6, 7, 8, 9, 28, 30, 31, -5, 32})
      EXPECT_EQ(GetDirectInputGlyph(absent, listed), -1);
  }
}

} // namespace

} // namespace action_table_test
} // namespace NS_PYRN
