#pragma once
// The PC-only options of the game data: the display values the renderer reads
// every frame and the 38 keyboard bindings the pad config maps. The game data
// manager of the save code owns the record and keeps it equal to the option
// ini file; until it exists the program answers one record of defaults, so
// that its readers never meet an absent record.
//
// A binding is a 22-bit value: the Windows virtual-key code in bits 0 to 15
// and the modifier bits 16 to 21. It is stored in a 4-byte slot: the key
// code, then a modifier byte (bit 0 left Ctrl, 1 right Ctrl, 2 left Shift,
// 3 right Shift, 4 left Alt, 5 right Alt; bits 6 and 7 stay as they were),
// then a spare byte.
//
// Main thread only, like the game data.
#include <cstdint>

namespace NS_PYRN {

constexpr int32_t kPcKeyConfigCount = 38;

// One keyboard binding slot, in the form the pad config uses too.
struct PcKeyConfigEntry {
  uint16_t key = 0;
  uint8_t modifiers = 0;
  uint8_t spare = 0;
};
static_assert(sizeof(PcKeyConfigEntry) == 4);

// Option kinds of GetPcOption and SetPcOption.
enum PcOptionKind : int32_t {
  kPcOptionWindowMode = 0,
  kPcOptionWindowLeft,
  kPcOptionWindowTop,
  kPcOptionWindowWidth,
  kPcOptionWindowHeight,
  kPcOptionFullScreenWidth,
  kPcOptionFullScreenHeight,
  kPcOptionColorDepth,
  kPcOptionSurfaceFormat,
  kPcOptionRefreshRate,
  kPcOptionBlur,
  kPcOptionAntialiasing,
  kPcOptionDepthOfField,
  kPcOptionAmbientOcclusion,
  kPcOptionVerticalSync,
};

class PcOptionData {
public:
  // Every value and binding takes its default.
  PcOptionData() { LoadDefaults(); }
  virtual ~PcOptionData() = default;

  // The defaults of the option ini file; the display size is the screen's
  // (1280 x 720 without a screen).
  void LoadDefaults();
  void ResetPcOptionsToDefault() { LoadDefaults(); }

  // Kinds 0 to 14; any other kind answers 0 or changes nothing. The boolean
  // kinds store value != 0.
  int32_t GetPcOption(int32_t kind) const;
  void SetPcOption(int32_t kind, int32_t value);

  // The 38 bindings in ini order (groups of 8, 5, 4, 8, 3 and 10).
  const PcKeyConfigEntry* GetKeyConfig(int32_t* count) const {
    if (count != nullptr) *count = kPcKeyConfigCount;
    return bindings_;
  }
  PcKeyConfigEntry* GetKeyConfig(int32_t* count) {
    if (count != nullptr) *count = kPcKeyConfigCount;
    return bindings_;
  }
  // The 22-bit value of binding `index` (0 to 37); 0 outside.
  uint32_t GetBindingValue(int32_t index) const;
  // Nothing outside 0 to 37; bits above 21 are dropped.
  void SetBindingValue(int32_t index, uint32_t value);

  // The ini defaults of the bindings, in ini order.
  static uint32_t DefaultBindingValue(int32_t index);

private:
  uint8_t reserved_[18] = {};
  PcKeyConfigEntry bindings_[kPcKeyConfigCount] = {};
  uint8_t bindingTail_[8] = {};
  int32_t display_[10] = {};
  bool blur_ = false;
  int32_t antialiasing_ = 0;
  bool depthOfField_ = false;
  bool ambientOcclusion_ = false;
  bool verticalSync_ = false;
};

// The PC option record of the game data: the owner's once it sets a source,
// else the program's record of defaults. Never null.
PcOptionData* GetPcOptionData();
// The game data manager sets its accessor when it starts and null when it
// ends.
void SetPcOptionDataSource(PcOptionData* (*source)());

} // namespace NS_PYRN
