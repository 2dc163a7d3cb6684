// This file implements the mouse manager's debug page: the cursor line, the
// wheel line and one line per button, where confirming a button line
// presses it for a frame and any other input releases it.
#include "engine/runtime/text/KSFormat.h"
#include "game/debugmenu/DbgMenuBuilders.h"
#include "game/debugmenu/DbgMenuCtrl.h"
#include "game/debugmenu/DbgMenuDraw.h"
#include "game/debugmenu/DbgMenuKyCbItem.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "game/pad/PyrnMouseMan.h"

namespace NS_PYRN {

namespace {

using MouseItem = DbgMenuKyCbItem<PyrnMouseManImp, int32_t>;

constexpr int32_t kCursorLine = 0;
constexpr int32_t kWheelLine = 1;
constexpr int32_t kFirstButtonLine = 1000;
constexpr uint32_t kConfirmInput = 0x1000;
constexpr const char16_t* kButtonNames[kMouseButtonCount] = {u"LeftClick", u"RightClick", u""};

} // namespace

void PyrnMouseManImp::BuildPage(DbgMenuNode* parent) {
  if (!parent || pageNode_) return;
  pageNode_ = AddDbgMenuStaticLabelNode(parent, u"PyrnMouseMan");
  if (!pageNode_) return;
  for (const int32_t value : {kCursorLine, kWheelLine, kFirstButtonLine + int32_t{kMouseLeft},
                              kFirstButtonLine + int32_t{kMouseRight}, kFirstButtonLine + int32_t{kMouseMiddle}})
    pageNode_->AdoptChild(
        MouseItem::Create(this, &PyrnMouseManImp::OnPageInput, &PyrnMouseManImp::PrintPageLine, value));
}

void PyrnMouseManImp::ReleasePage() {
  if (pageNode_) pageNode_->DetachFromParent();
  pageNode_ = nullptr;
}

DbgMenuNode* PyrnMouseManImp::OnPageInput(DbgMenuCtrl& ctrl, int32_t value) {
  const int32_t index = value - kFirstButtonLine;
  if (index < 0 || index >= kMouseButtonCount) return nullptr;
  if (ctrl.GetInput() & kConfirmInput)
    buttons_[index].pressed = 1;
  else
    buttons_[index].released = 1;
  return nullptr;
}

void PyrnMouseManImp::PrintPageLine(DbgMenuDraw& draw, int32_t value) {
  char16_t line[128];
  const int32_t index = value - kFirstButtonLine;
  if (value == kCursorLine) {
    KSSNWPrintf(line, 128, u"Cursor Pos:%d %d", position_.x, position_.y);
  } else if (value == kWheelLine) {
    KSSNWPrintf(line, 128, u"Mouse Wheel:%d Prev Mouse Wheel:%d", GetWheel(), prevWheel_);
  } else if (index >= 0 && index < kMouseButtonCount) {
    const PyrnMouseButton& button = buttons_[index];
    KSSNWPrintf(line, 128, u"%s Down:%d HoldDown:%d Up:%d HoldDownTime:%.1f", kButtonNames[index],
                static_cast<int32_t>(button.pressed), static_cast<int32_t>(button.held),
                static_cast<int32_t>(button.released), static_cast<double>(button.holdTime));
  } else {
    return;
  }
  draw.PrintLine(line);
}

} // namespace NS_PYRN
