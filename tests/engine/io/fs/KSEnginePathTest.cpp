#include <gtest/gtest.h>

#include <string>

#include "engine/io/fs/KSEnginePath.h"

namespace {

struct MountCase {
  const char16_t* path;
  const char16_t* mount; // null: no mount
  size_t prefix;         // what a rule replaces
};

TEST(KSEnginePathTest, FindsTheMountOnlyWhereAnEnginePathHasOne) {
  const MountCase cases[] = {
      {u"chr:/c0000.chrbnd.dcx", u"chr", 5},
      {u"chr:\\a", u"chr", 5},
      {u"::chr:/x", u"chr", 7},
      {u"chr:/", u"chr", 5},
      // Something follows the ":", but not a separator: a mount no rule may
      // rewrite, or a character would be lost.
      {u"chr:c0000", u"chr", 0},
      // Nothing after the ":".
      {u"chr:", nullptr, 0},
      {u"chr:::", nullptr, 0},
      // Host paths that hold a ":" further in.
      {u"/tmp/a:b/c", nullptr, 0},
      {u"a\\b:c/d", nullptr, 0},
      {u"../CAPTURE", nullptr, 0},
      {u"", nullptr, 0},
      {u":", nullptr, 0},
      {u":/x", nullptr, 0},
  };
  for (const MountCase& c : cases) {
    SCOPED_TRACE(std::u16string(c.path).size());
    KSIO::KSMountToken token;
    const std::u16string_view path(c.path);
    const bool found = KSIO::KSFindMountToken(path, &token);
    EXPECT_EQ(found, c.mount != nullptr) << std::string(path.begin(), path.end());
    if (found && c.mount) {
      EXPECT_EQ(path.substr(token.begin, token.length), std::u16string_view(c.mount));
    }
    EXPECT_EQ(KSIO::KSMountPrefixLength(path), c.prefix) << std::string(path.begin(), path.end());
  }
}

TEST(KSEnginePathTest, TellsWhetherARestClimbsAboveItsMount) {
  const std::pair<const char16_t*, bool> cases[] = {
      {u"", true},         {u"a/b/c", true}, {u"a/../b", true},  {u"a\\..\\..\\b", false},
      {u"..", false},      {u"../x", false}, {u"./../x", false}, {u"a/./../../x", false},
      {u"a//..//b", true}, {u"...", true},   {u"..a/b", true},
  };
  for (const auto& [rest, inside] : cases)
    EXPECT_EQ(KSIO::KSPathStaysInside(rest), inside) << std::u16string_view(rest).size();
}

} // namespace
