// This file implements the action table, the pad-key translation and the
// DirectInput glyph tables.
#include "game/pad/ActionTable.h"

#include <algorithm>

namespace NS_PYRN {

uint32_t g_ActionCells[kActionCount] = {};

namespace {

struct DigitalRow {
  int32_t key;
  int32_t action;
  int32_t mode;
};

// Sorted by key for the lookup.
constexpr DigitalRow kDigital[] = {
    {24, 37, 1},  {53, 8, 1},   {54, 8, 1},   {59, 14, 0},  {60, 15, 0},  {61, 16, 0},  {62, 17, 0},  {63, 17, 0},
    {65, 14, 0},  {66, 15, 0},  {67, 16, 0},  {68, 17, 0},  {69, 16, 1},  {74, 21, 1},  {76, 22, 1},  {77, 21, 1},
    {78, 23, 1},  {79, 24, 0},  {80, 22, 1},  {81, 10, 1},  {82, 11, 1},  {83, 12, 1},  {84, 13, 1},  {85, 14, 0},
    {86, 16, 0},  {87, 18, 1},  {88, 25, 0},  {89, 26, 0},  {90, 18, 0},  {91, 19, 0},  {92, 19, 1},  {93, 25, 0},
    {94, 26, 0},  {95, 27, 0},  {96, 28, 0},  {105, 21, 1}, {106, 19, 1}, {107, 18, 1}, {108, 22, 1}, {109, 16, 1},
    {110, 17, 1}, {111, 14, 1}, {112, 15, 1}, {133, 32, 1}, {134, 25, 3}, {135, 26, 3}, {136, 28, 3}, {137, 27, 3},
    {138, 25, 3}, {139, 26, 3}, {140, 28, 3}, {141, 27, 3}, {142, 25, 1}, {143, 26, 1}, {144, 27, 1}, {145, 28, 1},
    {146, 25, 0}, {147, 26, 0}, {148, 27, 0}, {149, 28, 0}, {150, 29, 1}, {151, 30, 1}, {152, 35, 5}, {153, 36, 5},
    {154, 23, 1}, {155, 31, 1}, {156, 37, 1}, {157, 33, 1}, {158, 34, 1}, {159, 31, 1}, {160, 32, 1}, {161, 31, 1},
    {162, 32, 1}, {163, 31, 1}, {164, 32, 1}, {165, 31, 1}, {166, 32, 1}, {167, 32, 1}, {168, 33, 1}, {169, 34, 1},
    {170, 43, 1}, {171, 42, 1}, {172, 33, 3}, {173, 34, 3}, {174, 28, 3}, {175, 27, 3}, {176, 29, 0}, {177, 23, 1},
    {178, 32, 0}, {179, 31, 0}, {180, 29, 1}, {181, 30, 1}, {182, 29, 1}, {183, 32, 1},
};
static_assert(std::is_sorted(std::begin(kDigital), std::end(kDigital),
                             [](const DigitalRow& a, const DigitalRow& b) { return a.key < b.key; }),
              "the digital table is searched by halves");

struct GlyphRow {
  int32_t code;
  int32_t glyph;
};
constexpr GlyphRow kSharedGlyphs[] = {
    {0, 17},  {1, 16},  {2, 19},  {3, 18},  {4, 21}, {5, 20}, {10, 22}, {11, 23}, {12, 4}, {13, 5}, {14, 6}, {15, 7},
    {16, 13}, {17, 12}, {18, 11}, {19, 10}, {20, 8}, {21, 9}, {22, 14}, {23, 15}, {25, 2}, {26, 0}, {27, 1}, {300, 300},
};

} // namespace

void InitActionTable(ActionTable& table) {
  for (int32_t action = 0; action < kActionCount; ++action) {
    ActionTableEntry entry{0, kActionTypeDigital};
    if (action <= 7)
      entry = {action % 2 == 0 ? 2 : -2, kActionTypeAnalog};
    else if (action >= 38 && action <= 41)
      entry = {action % 2 == 0 ? 1 : -1, kActionTypeAnalog};
    table.entries[static_cast<size_t>(action)] = entry;
    table.cells[static_cast<size_t>(action)] = &g_ActionCells[action];
  }
}

void ClearActionCells(ActionTable& table) {
  for (uint32_t* cell : table.cells)
    if (cell != nullptr) *cell = 0;
}

PadKeyAction TranslatePadKey(int32_t key, bool analog) {
  PadKeyAction record;
  if (analog) {
    switch (key) {
    case 16:
    case 21:
      return {9, 0, 1, 38, 39, kPadKeyModeConditional};
    case 17:
      return {9, 2, 3, 40, 41, kPadKeyModeConditional};
    case 20:
      return {9, 3, 2, 40, 41, kPadKeyModeConditional};
    case 18:
    case 32:
      return {kNoAction, 6, 7, kNoAction, kNoAction, kPadKeyModePlain};
    case 19:
    case 33:
      return {kNoAction, 4, 5, kNoAction, kNoAction, kPadKeyModePlain};
    default:
      return record;
    }
  }
  const auto* end = std::end(kDigital);
  const auto* found =
      std::lower_bound(std::begin(kDigital), end, key, [](const DigitalRow& row, int32_t k) { return row.key < k; });
  if (found == end || found->key != key) return record;
  record.primaryAction = found->action;
  record.mode = found->mode;
  return record;
}

int32_t GetDirectInputGlyph(int32_t code, bool listedModel) {
  if (code == 24) return listedModel ? 24 : 3;
  if (code == 29) return listedModel ? 3 : -1;
  for (const GlyphRow& row : kSharedGlyphs)
    if (row.code == code) return row.glyph;
  return -1;
}

} // namespace NS_PYRN
