// Remote command argument texts and the inert command service.
#include "game/sys/rmi/RmiArguments.h"
#include "game/sys/rmi/RmiCommand.h"

#include "tests/game/debugmenu/DbgMenuTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace NS_PYRN;
using dbgmenu_test::Utf8;
using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs Parse(const char16_t* text) {
  RmiArgumentMap map;
  ParseRmiArguments(map, text);
  Pairs pairs;
  for (const auto& [key, value] : map)
    pairs.emplace_back(Utf8({key.data(), key.size()}), Utf8({value.data(), value.size()}));
  return pairs;
}

TEST(RmiArguments, ParsesTheItemForms) {
  struct Case {
    const char16_t* text;
    Pairs expected;
  };
  const Case cases[] = {
      {u"", {}},
      {u";", {}},
      {u";;;", {}},
      {u"a=1;a=2", {{"a", "1"}}},
      {u"MapName=m10_01_00_00", {{"MapName", "m10_01_00_00"}}},
      {u"flag", {{"flag", "flag"}}},
      {u"=x", {{"", "x"}}},
      {u"k=", {{"k", ""}}},
      {u"k=a=b", {{"k", "a=b"}}},
      {u";x=1;;y=2;", {{"x", "1"}, {"y", "2"}}},
      {u";;x=1;;", {{"x", "1"}}},
      {u" a = b ", {{" a ", " b "}}},
      {u"b=1;B=2;a=3;ab=4", {{"B", "2"}, {"a", "3"}, {"ab", "4"}, {"b", "1"}}},
      {u"\uFF21=1;z=2", {{"z", "2"}, {"\xEF\xBC\xA1", "1"}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Parse(c.text), c.expected) << Utf8(c.text);
}

TEST(RmiArguments, ParseReplacesWhatTheMapHeldAndLookupsFallBack) {
  RmiArgumentMap map;
  ParseRmiArguments(map, u"old=1");
  ParseRmiArguments(map, u"MapName=m12;Dump");
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(std::u16string(GetArgString(map, u"MapName", u"none")), u"m12");
  EXPECT_EQ(std::u16string(GetArgString(map, u"Dump", u"none")), u"Dump");
  EXPECT_EQ(std::u16string(GetArgString(map, u"old", u"none")), u"none");
  EXPECT_EQ(std::u16string(GetArgString(map, u"mapname", u"none")), u"none");
}

TEST(RmiArguments, LookupIsExactAndFallsBackToTheDefaultPointer) {
  RmiArgumentMap map;
  ParseRmiArguments(map, u"ListNo=3;List=9;ListNo2=4");
  const char16_t* const fallback = u"none";
  const struct {
    const char16_t* name;
    const char16_t* expected; // null: the default pointer itself
  } cases[] = {{u"ListNo", u"3"},   {u"List", u"9"},       {u"ListNo2", u"4"}, {u"listno", nullptr},
               {u"ListN", nullptr}, {u"ListNo3", nullptr}, {u"", nullptr},     {nullptr, nullptr}};
  for (const auto& c : cases) {
    const char16_t* text = nullptr;
    EXPECT_EQ(GetArgString(map, &text, c.name, fallback), &text);
    if (c.expected) {
      ASSERT_NE(text, fallback);
      EXPECT_EQ(std::u16string(text), c.expected);
      EXPECT_EQ(text, map.find(RmiArgString(c.name))->second.c_str()); // the map's own text
    } else {
      EXPECT_EQ(text, fallback);
    }
  }
  RmiArgumentMap empty;
  EXPECT_EQ(GetArgString(empty, u"ListNo", fallback), fallback);
}

TEST(RmiArguments, AMegabyteTextParses) {
  std::u16string text;
  while (text.size() < (1u << 20))
    text += u"key" + std::u16string(1, u'a' + text.size() % 26) + u"=v;";
  RmiArgumentMap map;
  ParseRmiArguments(map, text.c_str());
  EXPECT_EQ(map.size(), 26u);
}

int g_handlerCalls = 0;
bool CountingHandler(void*, const RmiArgumentMap&) {
  ++g_handlerCalls;
  return true;
}

TEST(RmiCommand, RegistrationKeepsNothingAndInvocationRunsNothing) {
  g_handlerCalls = 0;
  EXPECT_TRUE(RegisterRmiCommand(u"MhLoggerMan::RequestReload", &CountingHandler, nullptr));
  EXPECT_TRUE(RegisterRmiCommand(u"MhLoggerMan::RequestReload", &CountingHandler, nullptr));
  EXPECT_FALSE(InvokeRmiCommand(u"MhLoggerMan::RequestReload", u""));
  EXPECT_FALSE(InvokeRmiCommand(u"MoveMapListStep::RequestSelect", u"MapName=m10"));
  UnregisterRmiCommand(u"MhLoggerMan::RequestReload");
  UnregisterRmiCommand(u"Never::Registered");
  EXPECT_EQ(g_handlerCalls, 0);
  EXPECT_TRUE(InitializeRmi());
  for (int i = 0; i < 3; ++i) {
    UpdateRmi();
    UpdateRemoteControl(1.0f / 60.0f);
    ResetAutoRemoWaitCommand();
  }
  FinalizeRmi();
  EXPECT_EQ(GetRemoteControlMode(), 0);
  EXPECT_FALSE(IsAutoRemoWaitCommand());
  EXPECT_EQ(GetAutoRemoWaitCommandTime(), 0.0f);
  EXPECT_FALSE(ReturnFalseDebugSwitch());
}

} // namespace
