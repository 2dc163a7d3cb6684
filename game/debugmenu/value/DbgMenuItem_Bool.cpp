// Implements the boolean style table and the boolean editing rule.
#include "game/debugmenu/value/DbgMenuItem_Bool.h"

#include <cstring>

#include "game/debugmenu/DbgMenuCtrl.h"
#include "game/debugmenu/DbgMenuDraw.h"

namespace NS_PYRN {

namespace {

struct BoolTexts {
  const char16_t* whenTrue;
  const char16_t* whenFalse;
};

constexpr BoolTexts kStyles[kDbgMenuBoolStyleCount] = {
    {u"Yes", u"No"},
    {u"yes", u"no"},
    {u"YES", u"NO"},
    {u"(Yes)はい", u"(No)いいえ"},
    {u"On", u"Off"},
    {u"on", u"off"},
    {u"ON", u"OFF"},
    {u"(ON)オン", u"(Off)オフ"},
    {u"True", u"False"},
    {u"true", u"false"},
    {u"TRUE", u"FALSE"},
    {u"(Proposition)真", u"(Proposition)偽"},
    {u"Enable", u"Disable"},
    {u"enable", u"disable"},
    {u"ENABLE", u"DISABLE"},
    {u"(Valid)有効", u"(Off)無効"},
    {u"o", u"x"},
    {u"o", u"x"},
    {u"o", u"x"},
    {u"\u25CB", u"\u00D7"},
    {u"1", u"0"},
    {u"1", u"0"},
    {u"1", u"0"},
    {u"(1)\uFF11", u"(zero)\uFF10"},
    {u"Do", u"DoNot"},
    {u"(specifications)する", u"(Not permitted)しない"},
    {u"Exists", u"DoesNot Exist"},
    {u"(Indo-European copula)ある", u"(None)ない"},
    {u"Use", u"DoNot Use"},
    {u"(use)使う", u"(do not use)使わない"},
};

} // namespace

const char16_t* GetDbgMenuBoolStyleText(uint32_t style, bool value) {
  if (style >= kDbgMenuBoolStyleCount) return u"";
  return value ? kStyles[style].whenTrue : kStyles[style].whenFalse;
}

DbgMenuItem_Bool::DbgMenuItem_Bool(uint8_t displayStyle, bool* target, bool toggleMode)
    : toggleMode_(toggleMode), displayStyle_(displayStyle), target_(target) {
  resetValue_ = ReadTarget();
}

bool DbgMenuItem_Bool::ReadTarget() const {
  if (!target_) return false;
  uint8_t byte;
  std::memcpy(&byte, target_, 1);
  return byte != 0;
}

void DbgMenuItem_Bool::OnInput(DbgMenuCtrl& ctrl) {
  if (!target_) return;
  const uint32_t input = ctrl.GetInput();
  uint8_t result;
  if (input & kDbgMenuInputReset) {
    result = resetValue_ ? 1 : 0;
  } else {
    const bool up = (input & kDbgMenuInputStepUp) != 0;
    const bool down = (input & kDbgMenuInputStepDown) != 0;
    if (up == down) return;
    result = toggleMode_ ? !ReadTarget() : up;
  }
  std::memcpy(target_, &result, 1);
}

const char16_t* DbgMenuItem_Bool::GetValueText() { return GetDbgMenuBoolStyleText(displayStyle_, ReadTarget()); }

void DbgMenuItem_Bool::PrintWithLabel(DbgMenuDraw& draw, const char16_t* label) {
  if (!target_) {
    draw.PrintLine(u"(none)");
    return;
  }
  const char16_t* text = GetValueText();
  draw.PrintF(label ? label : u"", text ? text : u"");
}

} // namespace NS_PYRN
