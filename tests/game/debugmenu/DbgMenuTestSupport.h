#pragma once
// What the debug-menu tests share: a printer that records the lines items
// print, UTF-8 views of wide text for readable failures, and the count of
// live blocks in the shared small-object allocator.
#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/text/KSFormat.h"
#include "game/debugmenu/DbgMenuDraw.h"
#include "game/debugmenu/DbgMenuMemory.h"

namespace dbgmenu_test {

inline std::string Utf8(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    const uint32_t u = c;
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// Each PrintLine is one entry; a null text is recorded as an empty optional.
class RecordingDraw final : public NS_PYRN::DbgMenuDraw {
public:
  std::vector<std::optional<std::u16string>> lines;

  // The only line printed so far, in UTF-8 ("<none printed>" otherwise).
  std::string OnlyLine() const {
    if (lines.size() != 1 || !lines[0]) return "<" + std::to_string(lines.size()) + " lines>";
    return Utf8(*lines[0]);
  }

  uint64_t QueryState() override { return 0; }
  void UpdateBlink(float) override {}
  void UpdateWindow(NS_PYRN::DbgMenuCtrl*) override {}
  void BeginDraw() override {}
  void SetFont(int32_t) override {}
  void ResetFont() override {}
  void DrawWindow() override {}
  void DrawCursor() override {}
  void DrawScrollMarks(bool, bool) override {}
  void DrawScrollBar(int32_t, int32_t, int32_t) override {}
  void PrintTitle(const char16_t*, ...) override {}
  void DrawTextAt(int32_t, int32_t, const char16_t*) override {}
  void PrintLine(const char16_t* text) override {
    if (text)
      lines.emplace_back(std::u16string(text));
    else
      lines.emplace_back(std::nullopt);
  }
  void PrintV(const char16_t* format, va_list arguments) override {
    char16_t buffer[512];
    KSVSNWPrintf(buffer, sizeof buffer / sizeof buffer[0], format, arguments);
    PrintLine(buffer);
  }
  void PrintF(const char16_t* format, ...) override {
    va_list arguments;
    va_start(arguments, format);
    PrintV(format, arguments);
    va_end(arguments);
  }
  int32_t GetVisibleRows() override { return 16; }
};

inline size_t LiveSmallObjects() { return NS_PYRN::GetDbgMenuSmallObjectAllocator()->GetAllocatedBlockCount(true); }

} // namespace dbgmenu_test
