#pragma once
// The base of every item that shows one bool as a pair of texts. A display
// style picks the pair: 0 to 29 from a fixed table, 30 for two texts the item
// supplies itself. Editing is the same for every boolean editor: step up and
// down set true and false, or both invert the value in toggle mode, and the
// reset input restores the value the bool had when the item was made.
//
// The bool is read as a byte, so a byte other than 0 or 1 that a data file
// left there shows as true and inverts to false. The target is not owned; a
// null target prints "(none)" and ignores input.
#include <cstdint>

#include "game/debugmenu/DbgMenuItem.h"

namespace NS_PYRN {

inline constexpr uint8_t kDbgMenuBoolStyleCount = 30;
// The style whose texts the custom items supply.
inline constexpr uint8_t kDbgMenuBoolStyleCustom = 30;

// The constant text of the style's pair; the empty text for the custom style
// and every style above it.
const char16_t* GetDbgMenuBoolStyleText(uint32_t style, bool value);

class DbgMenuItem_Bool : public DbgMenuItem {
public:
  DbgMenuItem_Bool(uint8_t displayStyle, bool* target, bool toggleMode);

  void OnInput(DbgMenuCtrl& ctrl) override;
  void Print(DbgMenuDraw& draw) override = 0;
  // The text for the current value; constant, never copied.
  virtual const char16_t* GetValueText();

  uint8_t GetDisplayStyle() const { return displayStyle_; }
  bool GetResetValue() const { return resetValue_; }
  bool IsToggleMode() const { return toggleMode_; }
  bool* GetTarget() const { return target_; }

protected:
  // Any byte other than 0 is true.
  bool ReadTarget() const;
  // The label as the format and the value text as its one argument.
  void PrintWithLabel(DbgMenuDraw& draw, const char16_t* label);

private:
  bool resetValue_;
  bool toggleMode_;
  uint8_t displayStyle_;
  bool* target_;
};

} // namespace NS_PYRN
