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

inline size_t LiveDebugHeapBlocks() { return NS_PYRN::GetDbgMenuHeap()->GetAllocatedBlockCount(); }

// Takes every block of every size class of the small-object allocator and
// then everything the debug heap has left, for as long as it lives: no
// debug-menu object and no label can be made meanwhile.
class ExhaustedDbgMenuMemory {
public:
  ExhaustedDbgMenuMemory() {
    NS_PYRN::DbgMenuSmallObjectAllocator* smallObjects = NS_PYRN::GetDbgMenuSmallObjectAllocator();
    for (size_t size = 8; size <= 128; size += 8) {
      while (void* block = smallObjects->Allocate(size, 8))
        smallBlocks_.push_back({block, size});
    }
    KSKR::KSAllocator* heap = NS_PYRN::GetDbgMenuHeap();
    for (size_t size = size_t{1} << 21; size >= 1; size /= 2) {
      while (void* block = heap->Allocate(size))
        heapBlocks_.push_back(block);
    }
  }
  ~ExhaustedDbgMenuMemory() {
    KSKR::KSAllocator* heap = NS_PYRN::GetDbgMenuHeap();
    for (void* block : heapBlocks_)
      heap->Free(block);
    NS_PYRN::DbgMenuSmallObjectAllocator* smallObjects = NS_PYRN::GetDbgMenuSmallObjectAllocator();
    for (const SmallBlock& block : smallBlocks_)
      smallObjects->Free(block.block, block.size, 8);
    smallObjects->ReleaseEmptyChunks();
  }
  ExhaustedDbgMenuMemory(const ExhaustedDbgMenuMemory&) = delete;
  ExhaustedDbgMenuMemory& operator=(const ExhaustedDbgMenuMemory&) = delete;

private:
  struct SmallBlock {
    void* block;
    size_t size;
  };
  std::vector<SmallBlock> smallBlocks_;
  std::vector<void*> heapBlocks_;
};

} // namespace dbgmenu_test
