// The debug menu's value items: building and deleting a page grows linearly
// with its size, and printing a page costs little more than formatting its
// lines with the engine printf directly.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdint>
#include <vector>

#include "engine/runtime/text/KSFormat.h"
#include "game/debugmenu/DbgMenuDraw.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "game/debugmenu/value/DbgMenuValueItems.h"

namespace {

using namespace NS_PYRN;

// Keeps every printed line in a fixed table of lines, as a test printer
// would, without allocating.
class RecordingDraw final : public DbgMenuDraw {
public:
  static constexpr int kLines = 128;
  static constexpr int kWidth = 128;

  void Rewind() { row_ = 0; }
  const char16_t* Line(int row) const { return lines_[row]; }

  uint64_t QueryState() override { return 0; }
  void UpdateBlink(float) override {}
  void UpdateWindow(DbgMenuCtrl*) override {}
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
    char16_t* line = lines_[row_++ % kLines];
    int i = 0;
    for (; text && text[i] && i < kWidth - 1; ++i)
      line[i] = text[i];
    line[i] = 0;
  }
  void PrintV(const char16_t* format, va_list arguments) override {
    KSVSNWPrintf(lines_[row_++ % kLines], kWidth, format, arguments);
  }
  void PrintF(const char16_t* format, ...) override {
    va_list arguments;
    va_start(arguments, format);
    PrintV(format, arguments);
    va_end(arguments);
  }
  int32_t GetVisibleRows() override { return kLines; }

private:
  char16_t lines_[kLines][kWidth] = {};
  int row_ = 0;
};

constexpr int kPrinted = 100;
int32_t g_counts[kPrinted];
float g_speeds[kPrinted];

void BM_BuildAndDeletePage(benchmark::State& state) {
  const int64_t count = state.range(0);
  std::vector<int32_t> values(static_cast<size_t>(count));
  for (auto _ : state) {
    DbgMenuStaticLabelNode page(u"PAGE");
    for (int64_t i = 0; i < count; ++i)
      page.AdoptChild(DbgMenuTweaker<int32_t>::Create(u"%d", &values[static_cast<size_t>(i)], 0, 99, 1, false, 1.0f));
    if (page.GetChildCount() != static_cast<size_t>(count)) state.SkipWithError("the page did not fill");
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BuildAndDeletePage)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Half the lines an int with its label, half a float.
void BM_PrintValueItems(benchmark::State& state) {
  DbgMenuStaticLabelNode page(u"PAGE");
  for (int i = 0; i < kPrinted; ++i) {
    g_counts[i] = i * 37;
    g_speeds[i] = static_cast<float>(i) * 0.25f;
    if (i % 2)
      page.AdoptChild(DbgMenuStaticValLabel<float>::Create(u"Input Idle: %0.2f", &g_speeds[i]));
    else
      page.AdoptChild(DbgMenuStaticValLabel<int32_t>::Create(u"Bone Index %d", &g_counts[i]));
  }
  RecordingDraw draw;
  for (auto _ : state) {
    draw.Rewind();
    for (size_t i = 0; i < page.GetChildCount(); ++i)
      page.GetChild(i)->Print(draw);
    benchmark::DoNotOptimize(draw.Line(0));
  }
}
BENCHMARK(BM_PrintValueItems);

int32_t FormatLine(char16_t* buffer, const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int32_t length = KSVSNWPrintf(buffer, RecordingDraw::kWidth, format, arguments);
  va_end(arguments);
  return length;
}

// The same lines through the engine printf's va_list form, which the
// recording printer also uses.
void BM_FormatLinesDirectly(benchmark::State& state) {
  static char16_t lines[kPrinted][RecordingDraw::kWidth];
  for (int i = 0; i < kPrinted; ++i) {
    g_counts[i] = i * 37;
    g_speeds[i] = static_cast<float>(i) * 0.25f;
  }
  for (auto _ : state) {
    for (int i = 0; i < kPrinted; ++i) {
      if (i % 2)
        FormatLine(lines[i], u"Input Idle: %0.2f", static_cast<double>(g_speeds[i]));
      else
        FormatLine(lines[i], u"Bone Index %d", g_counts[i]);
    }
    benchmark::DoNotOptimize(lines[0]);
  }
}
BENCHMARK(BM_FormatLinesDirectly);

// The same lines through the type-checked variadic form.
void BM_FormatLinesDirectlyChecked(benchmark::State& state) {
  static char16_t lines[kPrinted][RecordingDraw::kWidth];
  for (auto _ : state) {
    for (int i = 0; i < kPrinted; ++i) {
      if (i % 2)
        KSSNWPrintf(lines[i], RecordingDraw::kWidth, u"Input Idle: %0.2f", g_speeds[i]);
      else
        KSSNWPrintf(lines[i], RecordingDraw::kWidth, u"Bone Index %d", g_counts[i]);
    }
    benchmark::DoNotOptimize(lines[0]);
  }
}
BENCHMARK(BM_FormatLinesDirectlyChecked);

} // namespace
