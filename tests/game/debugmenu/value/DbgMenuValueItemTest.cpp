#include "game/debugmenu/value/DbgMenuValueItems.h"

#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "tests/game/debugmenu/DbgMenuTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

// Every value type the game's pages use, each family in full.
namespace NS_PYRN {
template class DbgMenuTweaker<int32_t>;
template class DbgMenuTweaker<float>;
template class DbgMenuTweaker<uint32_t>;
template class DbgMenuTweaker<signed char>;
template class DbgMenuTweaker<unsigned char>;
template class DbgMenuTweaker<int16_t>;
template class DbgMenuTweaker<uint16_t>;
template class DbgMenuTweaker<long long>;
template class DbgMenuTemplateTweaker<int32_t>;
template class DbgMenuTemplateTweaker<float>;
template class DbgMenuTemplateTweaker<uint32_t>;
template class DbgMenuTemplateTweaker<signed char>;
template class DbgMenuTemplateTweaker<unsigned char>;
template class DbgMenuTemplateTweaker<int16_t>;
template class DbgMenuTemplateTweaker<uint16_t>;
template class DbgMenuValLabel<bool>;
template class DbgMenuValLabel<int32_t>;
template class DbgMenuValLabel<float>;
template class DbgMenuValLabel<uint32_t>;
template class DbgMenuValLabel<signed char>;
template class DbgMenuValLabel<unsigned char>;
template class DbgMenuValLabel<int16_t>;
template class DbgMenuValLabel<KSTX::KSWString*>;
template class DbgMenuStaticValLabel<bool>;
template class DbgMenuStaticValLabel<int32_t>;
template class DbgMenuStaticValLabel<float>;
template class DbgMenuStaticValLabel<uint32_t>;
template class DbgMenuStaticValLabel<const uint32_t>;
template class DbgMenuStaticValLabel<signed char>;
template class DbgMenuStaticValLabel<unsigned char>;
template class DbgMenuStaticValLabel<int16_t>;
} // namespace NS_PYRN

namespace dbg_menu_value_item_test {

namespace {

using namespace NS_PYRN;
using dbgmenu_test::LiveSmallObjects;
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

TEST(DbgMenuValueItems, TweakerStepsThroughTheMenuRule) {
  int32_t value = 1000;
  DbgMenuTweaker<int32_t> item(u"Bone Index %d", &value, -1, 1000, 1, true, 1.0f);
  Input(item, kDbgMenuInputStepUp);
  EXPECT_EQ(value, 1000);
  Input(item, kDbgMenuInputStepUp | kDbgMenuInputWrapUp);
  EXPECT_EQ(value, -1);
  Input(item, kDbgMenuInputStepUp | kDbgMenuInputFast | kDbgMenuInputFactor100);
  EXPECT_EQ(value, 99);
  Input(item, kDbgMenuInputReset | kDbgMenuInputStepUp);
  EXPECT_EQ(value, 1000) << "reset writes the value at construction";
  EXPECT_EQ(PrintOf(item), "Bone Index 1000");

  uint8_t small = 10;
  DbgMenuTweaker<uint8_t> fast(u"%u", &small, 0, 255, 1, false, 1.0f);
  Input(fast, kDbgMenuInputStepUp | kDbgMenuInputFast | kDbgMenuInputFactor100 | kDbgMenuInputFactor10);
  EXPECT_EQ(small, 255);

  int64_t wide = std::numeric_limits<int64_t>::max() - 1;
  DbgMenuTweaker<int64_t> wideItem(u"%lld", &wide, 0, std::numeric_limits<int64_t>::max(), 5, false, 1.0f);
  Input(wideItem, kDbgMenuInputStepUp);
  EXPECT_EQ(wide, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(PrintOf(wideItem), "9223372036854775807");
}

TEST(DbgMenuValueItems, TemplateTweakerTakesItsLimitsFromTheRecord) {
  static const DbgMenuTemplateTweakerParam<float> parameters(u"Angle %.1f", -180.0f, 180.0f, 2.0f, true, 1.0f);
  float first = 179.0f;
  float second = -180.0f;
  DbgMenuTemplateTweaker<float> a(&parameters, &first);
  DbgMenuTemplateTweaker<float> b(&parameters, &second);
  Input(a, kDbgMenuInputStepUp);
  EXPECT_EQ(first, 180.0f);
  Input(a, kDbgMenuInputStepUp | kDbgMenuInputWrapUp);
  EXPECT_EQ(first, -180.0f);
  Input(b, kDbgMenuInputStepDown | kDbgMenuInputWrapDown);
  EXPECT_EQ(second, 180.0f);
  Input(b, kDbgMenuInputReset);
  EXPECT_EQ(second, -180.0f) << "each item keeps its own reset value";
  EXPECT_EQ(PrintOf(a), "Angle -180.0");
}

TEST(DbgMenuValueItems, DisplayScaleAndItsSaturation) {
  struct Case {
    const char* what;
    std::string printed;
    std::string expected;
  };
  int32_t three = 3;
  int32_t big = std::numeric_limits<int32_t>::max();
  uint32_t ten = 10;
  int16_t shortValue = 20000;
  float quarter = 0.25f;
  int64_t wide = std::numeric_limits<int64_t>::max();
  DbgMenuTweaker<int32_t> half(u"%d", &three, 0, 10, 1, false, 0.5f);
  DbgMenuTweaker<int32_t> raw(u"%d", &big, 0, big, 1, false, 1.0f);
  DbgMenuTweaker<int32_t> overflow(u"%d", &big, 0, big, 1, false, 4.0f);
  DbgMenuTweaker<int32_t> notANumber(u"%d", &three, 0, 10, 1, false, std::nanf(""));
  DbgMenuTweaker<uint32_t> negative(u"%u", &ten, 0, 10, 1, false, -1.0f);
  DbgMenuTweaker<int16_t> shortOverflow(u"%d", &shortValue, 0, 30000, 1, false, 2.0f);
  DbgMenuTweaker<float> doubled(u"%g", &quarter, 0, 1, 0.1f, false, 2.0f);
  DbgMenuTweaker<int64_t> wideOverflow(u"%lld", &wide, 0, wide, 1, false, 2.0f);
  static const DbgMenuTemplateTweakerParam<int32_t> record(u"%d", 0, 10, 1, false, 0.5f);
  DbgMenuTemplateTweaker<int32_t> templated(&record, &three);
  const Case cases[] = {
      {"int 3 at 0.5", PrintOf(half), "1"},
      {"scale 1 prints the raw value", PrintOf(raw), "2147483647"},
      {"int above its range", PrintOf(overflow), "2147483647"},
      {"NaN scale", PrintOf(notANumber), "0"},
      {"unsigned below zero", PrintOf(negative), "0"},
      {"short above its range", PrintOf(shortOverflow), "32767"},
      {"float doubled", PrintOf(doubled), "0.5"},
      {"64-bit above its range", PrintOf(wideOverflow), "9223372036854775807"},
      {"template record's scale", PrintOf(templated), "1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.printed, c.expected) << c.what;
  EXPECT_EQ(three, 3) << "printing never writes";
}

TEST(DbgMenuValueItems, LabelsShowTheValueNowAndNeverEdit) {
  int32_t number = 5;
  bool flag = true;
  uint8_t flagByte = 2;
  std::memcpy(&flag, &flagByte, 1);
  signed char negative = -3;
  enum class Gesture : int32_t { Wave = 7 };
  const Gesture gesture = Gesture::Wave;
  DbgMenuValLabel<int32_t> copied(u"Count %d", &number);
  DbgMenuStaticValLabel<int32_t> referenced(u"Count %d", &number);
  DbgMenuValLabel<bool> byteLabel(u"Flag %d", &flag);
  DbgMenuStaticValLabel<signed char> signedLabel(u"%d", &negative);
  DbgMenuStaticValLabel<Gesture> enumLabel(u"%d", &gesture);
  number = 6;
  for (DbgMenuItem* item : {static_cast<DbgMenuItem*>(&copied), static_cast<DbgMenuItem*>(&referenced)})
    for (uint32_t input : {kDbgMenuInputStepUp, kDbgMenuInputReset})
      Input(*item, input);
  EXPECT_EQ(number, 6);
  EXPECT_EQ(PrintOf(copied), "Count 6");
  EXPECT_EQ(PrintOf(referenced), "Count 6");
  EXPECT_EQ(PrintOf(byteLabel), "Flag 2") << "a bool prints the byte it holds";
  EXPECT_EQ(PrintOf(signedLabel), "-3");
  EXPECT_EQ(PrintOf(enumLabel), "7");

  // A pointer value prints as the pointer, never as the text it points to.
  const char16_t* text = u"%n";
  DbgMenuValLabel<const char16_t*> pointerLabel(u"%p", &text);
  char16_t expected[32];
  KSSNWPrintf(expected, 32, u"%p", static_cast<const void*>(text));
  EXPECT_EQ(PrintOf(pointerLabel), dbgmenu_test::Utf8(expected));
}

TEST(DbgMenuValueItems, NullTargetsPrintNoneAndIgnoreInput) {
  DbgMenuTweaker<int32_t> tweaker(u"%d", nullptr, 0, 10, 1, true, 1.0f);
  DbgMenuTemplateTweaker<int32_t> noRecord(nullptr, nullptr);
  DbgMenuValLabel<float> label(u"%f", nullptr);
  for (DbgMenuItem* item :
       {static_cast<DbgMenuItem*>(&tweaker), static_cast<DbgMenuItem*>(&noRecord), static_cast<DbgMenuItem*>(&label)}) {
    Input(*item, kDbgMenuInputStepUp);
    Input(*item, kDbgMenuInputReset);
    EXPECT_EQ(PrintOf(*item), "(none)");
  }
}

TEST(DbgMenuValueItems, ItemsLiveInTheSmallObjectAllocatorWithTheirOwnSize) {
  const size_t before = LiveSmallObjects();
  int32_t value = 1;
  {
    DbgMenuStaticLabelNode page(u"PAGE");
    ASSERT_TRUE(page.AddChild(
        DbgMenuTweaker<int32_t>::Create(u"a long label that does not fit inline %d", &value, 0, 9, 1, false, 1.0f),
        true));
    ASSERT_TRUE(page.AddChild(DbgMenuStaticValLabel<int32_t>::Create(u"%d", &value), true));
    EXPECT_EQ(LiveSmallObjects(), before + 2);
  }
  EXPECT_EQ(LiveSmallObjects(), before);
}

} // namespace

} // namespace dbg_menu_value_item_test
