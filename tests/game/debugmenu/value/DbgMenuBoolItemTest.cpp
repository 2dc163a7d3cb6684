#include "game/debugmenu/value/DbgMenuBoolItems.h"

#include "game/debugmenu/DbgMenuCtrl.h"
#include "game/debugmenu/DbgMenuItemNode.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "tests/game/debugmenu/DbgMenuTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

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

uint8_t ByteOf(const bool& value) {
  uint8_t byte;
  std::memcpy(&byte, &value, 1);
  return byte;
}

void SetByte(bool& value, uint8_t byte) { std::memcpy(&value, &byte, 1); }

// The builders' names against the texts each style must show, written out
// from the style table independently of the code's list.
struct StyleCase {
  const char* suffix;
  const char* whenTrue;
  const char* whenFalse;
  DbgMenuItem* (*tweaker)(DbgMenuItemNode&, bool*);
  DbgMenuItem* (*templateTweaker)(DbgMenuItemNode&, const DbgMenuTemplateTweakerParam_Bool*, bool*);
  DbgMenuItem* (*valLabel)(DbgMenuItemNode&, bool*);
  DbgMenuItem* (*staticValLabel)(DbgMenuItemNode&, bool*);
};

#define TWEAKER(S) [](DbgMenuItemNode& n, bool* t) -> DbgMenuItem* { return n.AddBoolTweaker##S(u"%s", t, false); }
#define TEMPLATE(S)                                                                                                    \
  [](DbgMenuItemNode& n, const DbgMenuTemplateTweakerParam_Bool* p, bool* t) -> DbgMenuItem* {                         \
    return n.AddBoolTemplateTweaker##S(p, t);                                                                          \
  }
#define LABELS(S)                                                                                                      \
  [](DbgMenuItemNode& n, bool* t) -> DbgMenuItem* { return n.AddBoolValLabel##S(u"%s", t); },                          \
      [](DbgMenuItemNode& n, bool* t) -> DbgMenuItem* { return n.AddBoolStaticValLabel##S(u"%s", t); }
#define ALL(S, T, F)                                                                                                   \
  { #S, T, F, TWEAKER(S), TEMPLATE(S), LABELS(S) }

const StyleCase kStyleCases[] = {
    ALL(YesNo, "Yes", "No"),
    ALL(YesNoLower, "yes", "no"),
    ALL(YesNoUpper, "YES", "NO"),
    ALL(YesNoJapanese, "(Yes)はい", "(No)いいえ"),
    ALL(OnOff, "On", "Off"),
    ALL(OnOffLower, "on", "off"),
    ALL(OnOffUpper, "ON", "OFF"),
    ALL(OnOffJapanese, "(ON)オン", "(Off)オフ"),
    ALL(TrueFalse, "True", "False"),
    ALL(TrueFalseLower, "true", "false"),
    ALL(TrueFalseUpper, "TRUE", "FALSE"),
    ALL(TrueFalseJapanese, "(Proposition)真", "(Proposition)偽"),
    ALL(EnableDisable, "Enable", "Disable"),
    ALL(EnableDisableLower, "enable", "disable"),
    ALL(EnableDisableUpper, "ENABLE", "DISABLE"),
    ALL(EnableDisableJapanese, "(Valid)有効", "(Off)無効"),
    ALL(Ox, "o", "x"),
    ALL(OxAlt, "o", "x"),
    ALL(OxAlt2, "o", "x"),
    ALL(CircleCross, "○", "×"),
    ALL(10, "1", "0"),
    ALL(10Alt, "1", "0"),
    ALL(10Alt2, "1", "0"),
    ALL(Fullwidth10, "(1)１", "(zero)０"),
    {"DoDoNot", "Do", "DoNot", nullptr, nullptr, LABELS(DoDoNot)},
    ALL(DoDoNotJapanese, "(specifications)する", "(Not permitted)しない"),
    {"Exists", "Exists", "DoesNot Exist", TWEAKER(Exists), nullptr, LABELS(Exists)},
    ALL(ExistsJapanese, "(Indo-European copula)ある", "(None)ない"),
    {"Use", "Use", "DoNot Use", TWEAKER(Use), nullptr, LABELS(Use)},
    ALL(UseJapanese, "(use)使う", "(do not use)使わない"),
};

TEST(DbgMenuBoolItems, EveryBuilderShowsItsStylesTexts) {
  const DbgMenuTemplateTweakerParam_Bool parameters(u"%s", false);
  for (const StyleCase& c : kStyleCases) {
    SCOPED_TRACE(c.suffix);
    for (bool value : {true, false}) {
      DbgMenuStaticLabelNode page(u"PAGE");
      bool target = value;
      DbgMenuItem* items[] = {c.tweaker ? c.tweaker(page, &target) : nullptr,
                              c.templateTweaker ? c.templateTweaker(page, &parameters, &target) : nullptr,
                              c.valLabel(page, &target), c.staticValLabel(page, &target)};
      for (DbgMenuItem* item : items) {
        if (!item) continue;
        EXPECT_EQ(item->GetParent(), &page);
        EXPECT_TRUE(item->IsOwned());
        EXPECT_EQ(PrintOf(*item), value ? c.whenTrue : c.whenFalse);
      }
    }
  }
}

// The builder names are the contract: the missing combinations must not
// exist.
template <class Node>
concept HasTweakerDoDoNot = requires(Node& n) {
  n.AddBoolTweakerDoDoNot(u"", nullptr, false);
};
template <class Node>
concept HasTemplateDoDoNot = requires(Node& n) {
  n.AddBoolTemplateTweakerDoDoNot(nullptr, nullptr);
};
template <class Node>
concept HasTemplateExists = requires(Node& n) {
  n.AddBoolTemplateTweakerExists(nullptr, nullptr);
};
template <class Node>
concept HasTemplateUse = requires(Node& n) {
  n.AddBoolTemplateTweakerUse(nullptr, nullptr);
};
template <class Node>
concept HasTweakerOnOff = requires(Node& n) {
  n.AddBoolTweakerOnOff(u"", nullptr, false);
};
static_assert(HasTweakerOnOff<DbgMenuItemNode>, "the check sees builders that exist");
static_assert(!HasTweakerDoDoNot<DbgMenuItemNode> && !HasTemplateDoDoNot<DbgMenuItemNode> &&
                  !HasTemplateExists<DbgMenuItemNode> && !HasTemplateUse<DbgMenuItemNode>,
              "no builder for the combinations the style table leaves out");

// Every template takes every style from 0 to 30.
template <uint8_t... N> constexpr bool EveryStyleInstantiates(std::integer_sequence<uint8_t, N...>) {
  return ((sizeof(DbgMenuTweaker_Bool<N>) > 0 && sizeof(DbgMenuTemplateTweaker_Bool<N>) > 0 &&
           sizeof(DbgMenuValLabel_Bool<N>) > 0 && sizeof(DbgMenuStaticValLabel_Bool<N>) > 0) &&
          ...);
}
static_assert(EveryStyleInstantiates(std::make_integer_sequence<uint8_t, 31>{}));

TEST(DbgMenuBoolItems, SetModeAndToggleModeEditing) {
  struct Case {
    bool toggle;
    uint8_t before;
    uint32_t input;
    uint8_t after;
  };
  const Case cases[] = {
      {false, 0, kDbgMenuInputStepUp, 1},
      {false, 1, kDbgMenuInputStepUp, 1},
      {false, 1, kDbgMenuInputStepDown, 0},
      {false, 0, kDbgMenuInputStepDown, 0},
      {true, 0, kDbgMenuInputStepUp, 1},
      {true, 0, kDbgMenuInputStepDown, 1},
      {true, 1, kDbgMenuInputStepDown, 0},
      {true, 2, kDbgMenuInputStepUp, 0}, // any byte but 0 is true
      {false, 0, kDbgMenuInputStepUp | kDbgMenuInputStepDown, 0},
      {true, 1, 0, 1},
      // Fast-step and wrap bits mean nothing to a bool.
      {false, 0, kDbgMenuInputStepUp | kDbgMenuInputFast | kDbgMenuInputFactor100 | kDbgMenuInputWrapUp, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "toggle " << c.toggle << " before " << int{c.before} << " input " << c.input);
    bool target = false;
    SetByte(target, c.before);
    DbgMenuTweaker_Bool<4> item(u"%s", &target, c.toggle);
    Input(item, c.input);
    EXPECT_EQ(ByteOf(target), c.after);
  }
}

TEST(DbgMenuBoolItems, ResetRestoresTheValueAtConstructionAndWinsOverSteps) {
  bool target = true;
  DbgMenuTweaker_Bool<0> item(u"%s", &target, true);
  target = false;
  EXPECT_EQ(PrintOf(item), "No") << "the line shows the variable now";
  Input(item, kDbgMenuInputStepUp | kDbgMenuInputStepDown | kDbgMenuInputReset);
  EXPECT_TRUE(target);
  target = false;
  Input(item, kDbgMenuInputStepDown | kDbgMenuInputReset);
  EXPECT_TRUE(target);
}

TEST(DbgMenuBoolItems, LabelsNeverEdit) {
  const DbgMenuTemplateTweakerParam_Bool parameters(u"%s", true, u"T", u"F");
  bool target = true;
  DbgMenuValLabel_Bool<4> copied(u"A %s", &target);
  DbgMenuStaticValLabel_Bool<4> referenced(u"B %s", &target);
  DbgMenuValLabel_Bool_Custom custom(u"C %s", u"yes!", u"no!", &target);
  DbgMenuStaticValLabel_Bool_Custom staticCustom(u"D %s", u"yes!", u"no!", &target);
  target = false;
  for (DbgMenuItem* item : {static_cast<DbgMenuItem*>(&copied), static_cast<DbgMenuItem*>(&referenced),
                            static_cast<DbgMenuItem*>(&custom), static_cast<DbgMenuItem*>(&staticCustom)}) {
    for (uint32_t input : {kDbgMenuInputStepUp, kDbgMenuInputStepDown, kDbgMenuInputReset})
      Input(*item, input);
  }
  EXPECT_FALSE(target);
  EXPECT_EQ(PrintOf(copied), "A Off");
  EXPECT_EQ(PrintOf(referenced), "B Off");
  EXPECT_EQ(PrintOf(custom), "C no!");
  EXPECT_EQ(PrintOf(staticCustom), "D no!");
}

TEST(DbgMenuBoolItems, CustomItemsShowTheirOwnTexts) {
  const DbgMenuTemplateTweakerParam_Bool parameters(u"Mode %s", true, u"Fast", u"Slow");
  bool target = false;
  DbgMenuTweaker_Bool_Custom tweaker(u"Mode %s", u"Fast", u"Slow", &target, false);
  DbgMenuTemplateTweaker_Bool_Custom templated(&parameters, &target);
  EXPECT_EQ(PrintOf(tweaker), "Mode Slow");
  EXPECT_EQ(PrintOf(templated), "Mode Slow");
  Input(tweaker, kDbgMenuInputStepUp);
  EXPECT_TRUE(target);
  EXPECT_EQ(PrintOf(templated), "Mode Fast");
  Input(templated, kDbgMenuInputStepUp); // toggle mode from the record
  EXPECT_FALSE(target);

  // A missing custom text, and a custom text holding "%d", show as text.
  DbgMenuTweaker_Bool_Custom missing(u"[%s]", nullptr, u"%d%s%n", &target, false);
  EXPECT_EQ(PrintOf(missing), "[%d%s%n]");
  target = true;
  EXPECT_EQ(PrintOf(missing), "[]");
}

// A style item without the custom override shows nothing for the custom
// style and every style beyond it.
class RawStyleItem : public DbgMenuItem_Bool {
public:
  RawStyleItem(uint8_t style, bool* target) : DbgMenuItem_Bool(style, target, false) {}
  void Print(DbgMenuDraw& draw) override { PrintWithLabel(draw, u"<%s>"); }
};

TEST(DbgMenuBoolItems, CustomStyleAndBeyondShowTheEmptyText) {
  bool target = true;
  for (uint8_t style : {uint8_t{30}, uint8_t{31}, uint8_t{255}}) {
    RawStyleItem item(style, &target);
    EXPECT_EQ(PrintOf(item), "<>") << int{style};
  }
  DbgMenuTweaker_Bool<30> custom(u"<%s>", &target, false);
  EXPECT_EQ(PrintOf(custom), "<>");
}

TEST(DbgMenuBoolItems, ANullTargetPrintsNoneAndIgnoresInput) {
  DbgMenuTweaker_Bool<4> item(u"%s", nullptr, true);
  Input(item, kDbgMenuInputStepUp);
  Input(item, kDbgMenuInputReset);
  EXPECT_EQ(PrintOf(item), "(none)");
  DbgMenuTemplateTweaker_Bool<4> noRecord(nullptr, nullptr);
  EXPECT_EQ(PrintOf(noRecord), "(none)");
}

} // namespace
