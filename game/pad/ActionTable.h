#pragma once
// The action table the PC device casts fill every frame (one 32-bit cell per
// action, read as an integer for digital actions and as a float for analog
// ones), the translation of virtual pad keys to actions, and the glyph tables
// that show DirectInput codes with pad button glyphs.
#include <array>
#include <cstdint>

#include "game/pad/KeyBinding.h"

namespace NS_PYRN {

constexpr int32_t kActionTypeDigital = 1;
constexpr int32_t kActionTypeAnalog = 2;

struct ActionTableEntry {
  int32_t value;
  int32_t type;
};

struct ActionTable {
  std::array<ActionTableEntry, kActionCount> entries{};
  std::array<uint32_t*, kActionCount> cells{};
};

// The 44 consecutive action cells of the program.
extern uint32_t g_ActionCells[kActionCount];

void InitActionTable(ActionTable& table);
void ClearActionCells(ActionTable& table);

// Modes of a pad-key record.
constexpr int32_t kPadKeyModePlain = 0;
constexpr int32_t kPadKeyModePressed = 1;
constexpr int32_t kPadKeyModeRepeat = 3;
constexpr int32_t kPadKeyModeConditional = 4;
constexpr int32_t kPadKeyModePressedOrTenth = 5;

struct PadKeyAction {
  int32_t conditionAction = kNoAction;
  int32_t primaryAction = kNoAction;
  int32_t secondaryAction = kNoAction;
  int32_t alternateAction1 = kNoAction;
  int32_t alternateAction2 = kNoAction;
  int32_t mode = kPadKeyModePressed;

  friend bool operator==(const PadKeyAction&, const PadKeyAction&) = default;
};

// A key that no table lists gives the fresh record.
PadKeyAction TranslatePadKey(int32_t key, bool analog);

// The glyph index of a DirectInput code (300 gives 300); -1 for a code the
// table has no entry for.
int32_t GetDirectInputGlyph(int32_t code, bool listedModel);

} // namespace NS_PYRN
