#include "game/debugmenu/value/DbgMenuListBox.h"

#include "tests/game/debugmenu/DbgMenuTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace dbg_menu_list_box_test {

namespace {

using namespace NS_PYRN;
using dbgmenu_test::RecordingDraw;

std::string PrintOf(DbgMenuItem& item) {
  RecordingDraw draw;
  item.Print(draw);
  return draw.OnlyLine();
}

void Input(DbgMenuItem& item, uint32_t input) {
  DbgMenuCtrl ctrl;
  ctrl.SetInput(input);
  item.OnInput(ctrl);
}

using IntBox = DbgMenuListBox<int32_t>;
const IntBox::Entry kLevels[] = {{u"Off", 0}, {u"Low", 1}, {u"High", 2}};

TEST(DbgMenuListBox, StepsThroughTheTableAndWritesTheValue) {
  int32_t level = 1;
  IntBox box(u"Level: %s", &level, kLevels, 3, true);
  EXPECT_EQ(PrintOf(box), "Level: Low");
  Input(box, kDbgMenuInputStepUp);
  EXPECT_EQ(level, 2);
  Input(box, kDbgMenuInputStepUp);
  EXPECT_EQ(level, 2) << "no wrap without the wrap bit";
  Input(box, kDbgMenuInputStepUp | kDbgMenuInputWrapUp);
  EXPECT_EQ(level, 0);
  Input(box, kDbgMenuInputReset);
  EXPECT_EQ(level, 1);
  EXPECT_EQ(PrintOf(box), "Level: Low");
}

TEST(DbgMenuListBox, AValueNotInTheTableShowsErrorUntilTheFirstStep) {
  for (uint32_t direction : {kDbgMenuInputStepUp, kDbgMenuInputStepDown}) {
    int32_t level = 7;
    IntBox box(u"Level: %s", &level, kLevels, 3, false);
    EXPECT_EQ(PrintOf(box), "Level: <ERROR>");
    Input(box, 0);
    EXPECT_EQ(level, 7) << "no step, no write";
    Input(box, direction);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(PrintOf(box), "Level: Off");
  }
}

TEST(DbgMenuListBox, SelectValueShowsTheOwnersValueWithoutWriting) {
  int32_t level = 0;
  IntBox box(u"%s", &level, kLevels, 3, false);
  level = 2;
  EXPECT_EQ(PrintOf(box), "Off");
  box.SelectValue(&level);
  EXPECT_EQ(PrintOf(box), "High");
  const int32_t missing = 9;
  box.SelectValue(&missing);
  EXPECT_EQ(PrintOf(box), "<ERROR>");
  EXPECT_EQ(level, 2);
}

TEST(DbgMenuListBox, SmallAndEmptyTablesStayInBounds) {
  enum class Mode : uint8_t { A = 3, B = 4 };
  const DbgMenuListBox<Mode>::Entry single[] = {{u"B", Mode::B}};
  Mode mode = Mode::A;
  DbgMenuListBox<Mode> one(u"%s", &mode, single, 1, true);
  Input(one, kDbgMenuInputStepUp | kDbgMenuInputWrapUp);
  EXPECT_EQ(mode, Mode::B);
  Input(one, kDbgMenuInputStepDown | kDbgMenuInputWrapDown);
  EXPECT_EQ(mode, Mode::B);

  // No table, a negative count, a table with a null name, a null variable:
  // nothing is read outside the table and nothing is written.
  int32_t value = 1;
  IntBox none(u"%s", &value, nullptr, 3, true);
  IntBox negative(u"%s", &value, kLevels, -5, true);
  for (IntBox* box : {&none, &negative}) {
    for (uint32_t input : {kDbgMenuInputStepUp, kDbgMenuInputStepDown, kDbgMenuInputReset})
      Input(*box, input);
    EXPECT_EQ(PrintOf(*box), "<ERROR>");
  }
  EXPECT_EQ(value, 1);
  const IntBox::Entry unnamed[] = {{nullptr, 1}};
  IntBox nameless(u"[%s]", &value, unnamed, 1, false);
  EXPECT_EQ(PrintOf(nameless), "[]");
  IntBox targetless(u"%s", nullptr, kLevels, 3, false);
  Input(targetless, kDbgMenuInputStepUp);
  EXPECT_EQ(PrintOf(targetless), "Off");
}

} // namespace

} // namespace dbg_menu_list_box_test
