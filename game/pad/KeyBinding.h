#pragma once
// The vocabulary the PC key bindings share: the 44 game actions and their
// file names, the input codes of each binding-set kind, one action's binding
// and one device's binding set, the built-in default tables and the
// conversion between the file's keyboard scan codes and the virtual keys the
// program holds in memory.
//
// Keys of a keyboard-and-mouse set are virtual keys (1-255) in memory and
// keyboard scan codes (bit 7: the extended prefix) in the file; mouse codes
// are 256 plus the mouse key (256-269) in both. 300 is "no input" everywhere.
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace NS_PYRN {

constexpr int32_t kActionCount = 44;
// The empty action of records that need one.
constexpr int32_t kNoAction = 44;
constexpr int32_t kNoInput = 300;
constexpr int32_t kMouseCodeBase = 256;
constexpr int32_t kMouseKeyCount = 14;

// Binding-set kinds.
constexpr int32_t kBindingKindKeyboardMouse = 0;
constexpr int32_t kBindingKindXInput = 1;
constexpr int32_t kBindingKindDirectInput = 2;

// Device kinds of the PC input devices.
constexpr int32_t kDeviceKindMouse = 1;
constexpr int32_t kDeviceKindKeyboard = 2;
constexpr int32_t kDeviceKindXInput = 3;
constexpr int32_t kDeviceKindDirectInput = 4;

// The action's name, its key in the key-binding file; null outside 0..43.
const char* GetActionName(int32_t action);
// The actions in the order the default tables and the file list them:
// 0, 1, 2, 3, 9, 4 ... 8, 10 ... 43.
const std::array<int32_t, kActionCount>& GetActionRowOrder();

struct QBinding {
  int32_t primary = kNoInput;
  int32_t modifier = kNoInput;

  friend bool operator==(const QBinding& a, const QBinding& b) = default;
  // Ordering by the primary code alone.
  bool PrimaryLess(const QBinding& other) const { return primary < other.primary; }
  bool PrimaryGreaterOrEqual(const QBinding& other) const { return primary >= other.primary; }
};

constexpr QBinding kUnboundBinding{};

struct QBindingInfo {
  QBindingInfo() { conflictWhenUnbound.set(); }

  std::array<QBinding, kActionCount> bindings{};
  std::array<QBinding, kActionCount> defaultBindings{};
  std::array<QBinding, kActionCount> workingBindings{};
  std::bitset<kActionCount> conflictWhenUnbound;
  std::bitset<kActionCount> disabled;
  int32_t kind = kBindingKindKeyboardMouse;
  std::string sectionName;
  std::string productGuid;
  std::string displayName;
  uint32_t displayTextId = 0;
  std::vector<int32_t> conflictsBefore;
  std::vector<int32_t> conflictsAfter;
  std::vector<std::pair<int32_t, int32_t>> sharedPairs;
  bool hasConflict = false;
};

// The listed DirectInput models' product GUID texts.
extern const char* const ListedModelProductGuids[2];
bool IsListedModelProductGuid(const std::string& productGuid);

// One row of a default table: the code as the file stores it (scan codes for
// keyboard keys), the modifier (300 for none) and the conflictWhenUnbound bit.
struct DefaultBindingRow {
  int32_t primary;
  int32_t modifier;
  bool conflictWhenUnbound;
};
enum class DefaultTable : int32_t { KeyboardMouse, KeyboardMouseAlt, XInput, DirectInput };
// The default of the action (0..43) in the table.
DefaultBindingRow GetDefaultBinding(DefaultTable table, int32_t action);

// File form to memory form: codes of 256 or more are kept; the fixed keys map
// to their side-specific virtual keys; any other scan code goes through the US
// layout of the input stand-in's key table (0 when no key sits there).
// Negative codes are kept: they name no input of any device.
int32_t ScanCodeToVirtualKey(int32_t code);
// Memory form to file form: 16, 17, 18 and 300 give 300, codes of 256 or more
// are kept, the fixed keys map back, any other key goes through the layout (0
// when it has no position). Negative codes are kept.
int32_t VirtualKeyToScanCode(int32_t code);

} // namespace NS_PYRN
