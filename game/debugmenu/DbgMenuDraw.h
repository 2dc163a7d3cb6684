#pragma once
// The printer of one view: draws the window, the title lines, the list lines,
// the cursor and the scroll indicators. Items print through PrintLine and
// PrintF; the drawing itself is the concrete printer's.
#include <cstdarg>
#include <cstdint>

namespace NS_PYRN {

class DbgMenuCtrl;
class DbgMenuPositionCache;

class DbgMenuDraw {
public:
  DbgMenuDraw() = default;
  virtual ~DbgMenuDraw() = default;
  DbgMenuDraw(const DbgMenuDraw&) = delete;
  DbgMenuDraw& operator=(const DbgMenuDraw&) = delete;

  virtual uint64_t QueryState() = 0;
  virtual void UpdateBlink(float frameSeconds) = 0;
  // Nothing happens for a null control.
  virtual void UpdateWindow(DbgMenuCtrl* ctrl) = 0;
  virtual void BeginDraw() = 0;
  virtual void SetFont(int32_t font) = 0;
  virtual void ResetFont() = 0;
  virtual void DrawWindow() = 0;
  virtual void DrawCursor() = 0;
  virtual void DrawScrollMarks(bool up, bool down) = 0;
  virtual void DrawScrollBar(int32_t total, int32_t first, int32_t visible) = 0;
  virtual void PrintTitle(const char16_t* format, ...) = 0;
  // A null text draws nothing.
  virtual void DrawTextAt(int32_t column, int32_t row, const char16_t* text) = 0;
  // The text on the current row, then the next row (also for a null text).
  virtual void PrintLine(const char16_t* text) = 0;
  virtual void PrintV(const char16_t* format, va_list arguments) = 0;
  virtual void PrintF(const char16_t* format, ...) = 0;
  virtual int32_t GetVisibleRows() = 0;

  DbgMenuPositionCache* GetPositionCache() const { return positionCache_; }
  void SetPositionCache(DbgMenuPositionCache* cache) { positionCache_ = cache; }
  int32_t GetViewIndex() const { return viewIndex_; }
  uint32_t GetViewMask() const { return viewMask_; }
  // The index is held to 0..31; the mask is its bit.
  void SetView(int32_t index) {
    viewIndex_ = index < 0 ? 0 : index > 31 ? 31 : index;
    viewMask_ = 1u << viewIndex_;
  }
  // The view with the focus: active colours, scroll bar, every title line.
  bool IsActive() const { return active_; }
  void SetActive(bool active) { active_ = active; }

private:
  DbgMenuPositionCache* positionCache_ = nullptr;
  int32_t viewIndex_ = 0;
  uint32_t viewMask_ = 0;
  bool active_ = false;
};

} // namespace NS_PYRN
