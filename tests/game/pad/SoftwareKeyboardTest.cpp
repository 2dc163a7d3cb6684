// Tests of the software keyboard: the PC manager that accepts every request
// and never finishes one, the request rules around it, and the scripted
// manager the menu tests use.
#include "game/pad/SoftwareKeyboard.h"

#include <gtest/gtest.h>

#include <string>

namespace software_keyboard_test {

namespace {

using namespace SoftwareKeyboard;

std::u16string Text(const KSTX::KSWString& s) { return std::u16string(s.data(), s.size()); }

SoftwareKeyboardParameters Parameters(const char16_t* text, const char16_t* caption) {
  SoftwareKeyboardParameters p;
  p.text[0].assign(text);
  p.text[1].assign(caption);
  p.value1 = 32;
  return p;
}

TEST(SoftwareKeyboard, ThePcManagerAcceptsEveryRequestAndNeverFinishes) {
  SetSoftwareKeyboardManager(nullptr);
  EXPECT_EQ(std::u16string(GetVersionText()), u"SoftwareKeyboard v1.15.3#0 (build:May 20 2018 22:12:06)");
  EXPECT_FALSE(IsSoftwareKeyboardAvailable(false));
  EXPECT_TRUE(IsSoftwareKeyboardAvailable(true));
  SoftwareKeyboardRequest request;
  KSTX::KSWString out;
  EXPECT_EQ(GetStatus(request), kStatusIdle);
  EXPECT_FALSE(TakeResult(request, out)) << "a new request has nothing to take";
  EXPECT_TRUE(SetParameters(request, Parameters(u"Ashen", u"Name")));
  EXPECT_TRUE(Open(request));
  EXPECT_TRUE(request.open);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(GetStatus(request), kStatusIdle);
  EXPECT_FALSE(TakeResult(request, out));
  EXPECT_FALSE(Open(request)) << "a second open is refused";
  EXPECT_FALSE(SetParameters(request, Parameters(u"Other", u"X")));
  EXPECT_EQ(Text(request.parameters.text[0]), u"Ashen") << "the earlier parameters stay";
  EXPECT_EQ(request.parameters.value1, 32);
}

TEST(SoftwareKeyboard, TheScriptedManagerFinishesWithItsText) {
  ScriptedSoftwareKeyboardManager scripted(u"Velka", 2);
  SetSoftwareKeyboardManager(&scripted);
  SoftwareKeyboardRequest request;
  ASSERT_TRUE(SetParameters(request, Parameters(u"", u"Message")));
  ASSERT_TRUE(Open(request));
  EXPECT_EQ(Text(scripted.GetLastParameters().text[1]), u"Message");
  KSTX::KSWString out;
  EXPECT_EQ(GetStatus(request), 0);
  EXPECT_FALSE(TakeResult(request, out)) << "still running";
  EXPECT_EQ(GetStatus(request), kStatusFinished);
  EXPECT_TRUE(TakeResult(request, out));
  EXPECT_EQ(Text(out), u"Velka");
  EXPECT_FALSE(request.open);
  EXPECT_EQ(GetStatus(request), kStatusIdle);
  EXPECT_FALSE(TakeResult(request, out)) << "taken once";
  EXPECT_TRUE(Open(request)) << "a closed request opens again";
  EXPECT_EQ(scripted.GetOpenCount(), 2);
  SetSoftwareKeyboardManager(nullptr);
}

} // namespace

} // namespace software_keyboard_test
