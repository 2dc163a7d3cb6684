#pragma once
// An entry that opens (a page) and has a label, with one list position per
// view for the menu control.
#include <cstdint>

#include "engine/runtime/text/KSBasicString.h"
#include "game/debugmenu/DbgMenuItem.h"

namespace NS_PYRN {

class DbgMenuNode : public DbgMenuItem {
public:
  DbgMenuNode() = default;

  // Also copies the position of view `from` into view `to`.
  void CopyViewState(uint32_t toView, uint32_t fromView) override;
  void OnInput(DbgMenuCtrl& ctrl) override = 0;
  void Print(DbgMenuDraw& draw) override = 0;
  void Open(uint32_t viewMask) override;
  void Close(uint32_t viewMask) override;
  uint32_t GetOpenViews() override;
  bool IsOpen(uint32_t viewMask) override;

  // Replaces the string's text with the node's label.
  virtual void GetLabel(KSTX::KSWString& label) = 0;
  // Two notifications the menu control sends with a code; a plain node
  // ignores both.
  virtual int64_t Notify(uint32_t code, DbgMenuCtrl& ctrl);
  virtual int64_t NotifySecondary(uint32_t code, DbgMenuCtrl& ctrl);
  // A node without a list takes no children.
  virtual bool AddChild(DbgMenuItem* item, bool owned);
  virtual bool RemoveChild(DbgMenuItem* item);
  virtual bool RemoveAllChildren();

  // 0 for a view number above 3.
  int32_t GetPosition(uint32_t view) const;
  // Keep the low 16 bits; a view number above 3 is ignored.
  void SetPosition(uint32_t view, int32_t value);
  void AddPosition(uint32_t view, int32_t delta);

private:
  int16_t positions_[kDbgMenuViewCount] = {};
};

} // namespace NS_PYRN
