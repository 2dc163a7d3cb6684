#include "game/debugmenu/value/DbgMenuVec4Items.h"

#include "game/debugmenu/DbgMenuItemNode.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "tests/game/debugmenu/DbgMenuTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace dbg_menu_vec4_item_test {

namespace {

using namespace NS_PYRN;
using dbgmenu_test::RecordingDraw;
using KSMT::KS_VECTOR4AL;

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

// Between construction and the step the game moves the other components;
// the store must write back what they hold now.
TEST(DbgMenuVec4Items, AStepRewritesTheWholeVectorWithTheOtherComponentsAsTheyAre) {
  alignas(16) KS_VECTOR4AL vector{1.0f, 0.95f, 3.0f, 4.0f};
  DbgMenuStaticLabelNode page(u"PAGE");
  DbgMenuItem* y = page.AddVec4TweakerY(u"y %.2f", &vector, 0.0f, 1.0f, 0.1f, false, 1.0f);
  ASSERT_NE(y, nullptr);
  vector.x = 7.0f;
  vector.w = 8.0f;
  Input(*y, kDbgMenuInputStepUp);
  EXPECT_EQ(vector.x, 7.0f);
  EXPECT_EQ(vector.y, 1.0f);
  EXPECT_EQ(vector.z, 3.0f);
  EXPECT_EQ(vector.w, 8.0f);
}

TEST(DbgMenuVec4Items, ResetWritesOnlyItsComponentsValueAtConstruction) {
  alignas(16) KS_VECTOR4AL vector{1.0f, 2.0f, 3.0f, 4.0f};
  static const DbgMenuTemplateTweakerParam<float> record(u"%f", -10.0f, 10.0f, 1.0f, false, 1.0f);
  DbgMenuTweaker_Vec4AL_Z z(u"%f", &vector, -10.0f, 10.0f, 1.0f, false, 1.0f);
  DbgMenuTemplateTweaker_Vec4AL_W w(&record, &vector);
  vector = KS_VECTOR4AL{5.0f, 6.0f, 7.0f, 9.0f};
  Input(z, kDbgMenuInputReset);
  EXPECT_EQ(vector.x, 5.0f);
  EXPECT_EQ(vector.y, 6.0f);
  EXPECT_EQ(vector.z, 3.0f);
  EXPECT_EQ(vector.w, 9.0f);
  Input(w, kDbgMenuInputStepDown);
  EXPECT_EQ(vector.w, 8.0f);
  Input(w, kDbgMenuInputReset);
  EXPECT_EQ(vector.w, 4.0f);
  EXPECT_EQ(vector.z, 3.0f);
}

TEST(DbgMenuVec4Items, EachClassPrintsItsOwnComponent) {
  alignas(16) KS_VECTOR4AL vector{0.25f, 2.0f, 3.0f, 4.5f};
  static const DbgMenuTemplateTweakerParam<float> record(u"t %g", 0.0f, 1.0f, 0.1f, false, 100.0f);
  DbgMenuStaticLabelNode page(u"PAGE");
  struct Case {
    DbgMenuItem* item;
    const char* expected;
  };
  const Case cases[] = {
      {page.AddVec4TweakerX(u"x %g", &vector, 0, 1, 0.1f, false, 100.0f), "x 25"},
      {page.AddVec4TemplateTweakerX(&record, &vector), "t 25"},
      {page.AddVec4TemplateTweakerY(&record, &vector), "t 200"},
      {page.AddVec4ValLabelW(u"w %g", &vector), "w 4.5"},
      {page.AddVec4ValLabelZ(u"z %g", &vector), "z 3"},
      {page.AddVec4StaticValLabelX(u"x %g", &vector), "x 0.25"},
      {page.AddVec4StaticValLabelY(u"y %g", &vector), "y 2"},
      {page.AddVec4TweakerW(u"w %g", &vector, 0, 9, 1, false, 1.0f), "w 4.5"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.item, nullptr) << c.expected;
    EXPECT_EQ(PrintOf(*c.item), c.expected);
  }
}

TEST(DbgMenuVec4Items, ReadOnlyComponentsIgnoreEveryInput) {
  alignas(16) KS_VECTOR4AL vector{1.0f, 2.0f, 3.0f, 4.0f};
  DbgMenuValLabel_Vec4AL_X copied(u"%f", &vector);
  DbgMenuStaticValLabel_Vec4AL_W referenced(u"%f", &vector);
  vector.x = 9.0f;
  for (uint32_t input : {kDbgMenuInputStepUp, kDbgMenuInputStepDown, kDbgMenuInputReset}) {
    Input(copied, input);
    Input(referenced, input);
  }
  EXPECT_EQ(vector.x, 9.0f);
  EXPECT_EQ(vector.w, 4.0f);
}

TEST(DbgMenuVec4Items, ANullVectorPrintsNoneAndIgnoresInput) {
  DbgMenuTweaker_Vec4AL_X item(u"%f", nullptr, 0, 1, 0.1f, false, 1.0f);
  Input(item, kDbgMenuInputStepUp);
  EXPECT_EQ(PrintOf(item), "(none)");
}

} // namespace

} // namespace dbg_menu_vec4_item_test
