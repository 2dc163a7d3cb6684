#include "engine/runtime/KSPathUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/runtime/text/KSUnicodeConversion.h"

namespace {

using KSUT::KSPathUtil;

std::u16string S(const KSPathUtil::TemporaryString& text) { return std::u16string(text.data(), text.size()); }

std::u16string Wide(const std::string& text) {
  std::u16string out(text.size(), u'\0');
  const auto result = KSConvertUTF8ToUTF16(out.data(), out.size(), text.data(), text.size());
  out.resize(result.written);
  return out;
}

std::string Narrow(const std::u16string& text) {
  std::string out(text.size() * 3, '\0');
  const auto result = KSConvertUTF16ToUTF8(out.data(), out.size(), text.data(), text.size());
  out.resize(result.written);
  return out;
}

struct UnaryCase {
  const char* name;
  std::function<KSPathUtil::TemporaryString(const char16_t*)> operation;
  const char16_t* input;
  const char16_t* expected;
};

TEST(KSPathUtilTest, BuildingOperationsFollowTheEdgeCaseTable) {
  const auto replaceExt = [](const char16_t* p) { return KSPathUtil::ReplaceExtension(p, u".new"); };
  const auto replaceNameExt = [](const char16_t* p) { return KSPathUtil::ReplaceFileNameExtension(p, u".new"); };
  const UnaryCase cases[] = {
      {"stem after dir with dot", KSPathUtil::GetFileNameWithoutExtension, u"a.b/e", u"e"},
      {"stem keeps inner dots", KSPathUtil::GetFileNameWithoutExtension, u"a\\b.d.e", u"b.d"},
      {"remove ext", KSPathUtil::RemoveExtension, u"a\\b.d.e", u"a\\b.d"},
      {"remove ext, dot in dir only", KSPathUtil::RemoveExtension, u"a.b\\e", u"a.b\\e"},
      {"replace ext, trailing sep", replaceExt, u"a\\b\\", u"a\\b\\"},
      {"replace ext, only extension", replaceExt, u".txt", u""},
      {"replace ext", replaceExt, u"d\\f.txt", u"d\\f.new"},
      {"replace name ext", replaceNameExt, u"d\\f.txt", u"f.new"},
      {"replace name ext, trailing sep", replaceNameExt, u"d\\", u""},
      {"directory of bare name", KSPathUtil::GetDirectory, u"name", u""},
      {"directory", KSPathUtil::GetDirectory, u"a\\b\\c", u"a\\b\\"},
      {"parent of bare name", KSPathUtil::GetParentDirectory, u"name", u""},
      {"parent with trailing sep", KSPathUtil::GetParentDirectory, u"a\\b\\", u"a\\"},
      {"parent", KSPathUtil::GetParentDirectory, u"a\\b", u"a\\"},
      {"last dir name", KSPathUtil::GetLastDirectoryName, u"a\\b\\e.txt", u"b"},
      {"last dir name, one sep", KSPathUtil::GetLastDirectoryName, u"b\\e.txt", u"b"},
      {"last dir name, none", KSPathUtil::GetLastDirectoryName, u"e.txt", u""},
      {"add sep to empty", KSPathUtil::AddTrailingSeparator, u"", u""},
      {"add sep", KSPathUtil::AddTrailingSeparator, u"a", u"a\\"},
      {"add sep, has one", KSPathUtil::AddTrailingSeparator, u"a/", u"a/"},
      {"remove sep of empty", KSPathUtil::RemoveTrailingSeparator, u"", u""},
      {"remove one sep only", KSPathUtil::RemoveTrailingSeparator, u"a//", u"a/"},
      {"quote", KSPathUtil::QuoteIfNeeded, u"a b", u"\"a b\""},
      {"quote again", KSPathUtil::QuoteIfNeeded, u"\"a b\"", u"\"a b\""},
      {"no space, no quote", KSPathUtil::QuoteIfNeeded, u"ab", u"ab"},
      {"unquote one quote", KSPathUtil::Unquote, u"\"", u""},
      {"unquote", KSPathUtil::Unquote, u"\"a b\"", u"a b"},
      {"unquote, unbalanced", KSPathUtil::Unquote, u"\"a\"b", u"\"a\"b"},
      {"trim spaces only", KSPathUtil::Trim, u"   ", u""},
      {"trim keeps inner", KSPathUtil::Trim, u"  a b  ", u"a b"},
      {"first element of drive path", KSPathUtil::RemoveFirstElement, u"D:\\a\\b", u"a\\b"},
      {"first element of host path", KSPathUtil::RemoveFirstElement, u"/a/b", u"a/b"},
      {"first element", KSPathUtil::RemoveFirstElement, u"a\\b\\d", u"b\\d"},
      {"first element of bare name", KSPathUtil::RemoveFirstElement, u"name", u""},
      {"normalize dot-dot", KSPathUtil::Normalize, u"a\\b\\..\\d", u"a\\d"},
      {"normalize dots", KSPathUtil::Normalize, u".\\a\\.\\b", u"a\\b"},
      {"normalize final dot-dot", KSPathUtil::Normalize, u"a\\b\\..", u"a\\"},
      {"normalize keeps drive root", KSPathUtil::Normalize, u"D:\\..\\a", u"D:\\a"},
      {"normalize keeps host root", KSPathUtil::Normalize, u"/x/../../a", u"/a"},
      {"normalize climb above start", KSPathUtil::Normalize, u"..\\a", u"\\a"},
      {"normalize nested climbs", KSPathUtil::Normalize, u"a\\b\\c\\..\\..\\d", u"a\\d"},
  };
  for (const UnaryCase& c : cases)
    EXPECT_EQ(S(c.operation(c.input)), std::u16string(c.expected)) << c.name;
}

TEST(KSPathUtilTest, PositionsPointIntoTheCallersText) {
  const char16_t* dotted = u"a\\b.d.e";
  EXPECT_EQ(KSPathUtil::FindExtension(dotted), dotted + 5);
  EXPECT_EQ(KSPathUtil::FindExtension(u"a.b\\e"), nullptr);
  EXPECT_FALSE(KSPathUtil::HasExtension(u"name"));
  const char16_t* slashed = u"a/b";
  EXPECT_EQ(KSPathUtil::FindFileName(slashed), slashed + 2);
  EXPECT_EQ(KSPathUtil::FindFileName(u"name"), nullptr);
  EXPECT_EQ(KSPathUtil::FindFileName(u""), nullptr);

  const KSTX::KSWString trailing(u"a\\b\\");
  EXPECT_EQ(KSPathUtil::FindLastElement(trailing), trailing.data() + 2);
  EXPECT_EQ(KSPathUtil::FindLastElement(KSTX::KSWString(u"name")), nullptr);

  const KSTX::KSWString three(u"a\\b\\c");
  const char16_t* text = nullptr;
  uint64_t length = 99;
  EXPECT_EQ(KSPathUtil::FindParentDirectory(three, &text, &length), 4);
  EXPECT_EQ(text, three.data());
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(KSPathUtil::FindDirectory(KSTX::KSWString(u"name"), &text, &length), -1);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(length, 0u);
}

TEST(KSPathUtilTest, CombineAndRelativePaths) {
  EXPECT_EQ(S(KSPathUtil::Combine(u"a", u"b")), u"a\\b");
  EXPECT_EQ(S(KSPathUtil::Combine(u"a/", u"b")), u"a/b");
  EXPECT_EQ(S(KSPathUtil::Combine(u"a", u"D:\\b")), u"D:\\b");
  EXPECT_EQ(S(KSPathUtil::Combine(u"a", u"/b")), u"/b");
  EXPECT_EQ(S(KSPathUtil::Combine(u"", u"b")), u"b");
  EXPECT_EQ(S(KSPathUtil::Combine(u"a", u"")), u"a");

  EXPECT_EQ(S(KSPathUtil::GetCommonDirectory(u"\\a\\x", u"\\a\\y")), u"\\a\\");
  EXPECT_EQ(S(KSPathUtil::GetCommonDirectory(u"\\x", u"\\y")), u"");
  EXPECT_EQ(S(KSPathUtil::GetCommonDirectory(u"D:\\Games\\a", u"d:\\games\\b")), u"D:\\Games\\");
  EXPECT_EQ(S(KSPathUtil::MakeRelativePath(u"D:\\a\\x\\g.txt", u"D:\\a\\b\\f.txt")), u"..\\b\\f.txt");
  EXPECT_EQ(S(KSPathUtil::MakeRelativePath(u"x\\a.txt", u"x\\b.txt")), u".\\b.txt");
  EXPECT_EQ(S(KSPathUtil::MakeRelativePath(u"p\\a.txt", u"q\\b.txt")), u"");
}

TEST(KSPathUtilTest, AbsolutePathsAndRoots) {
  struct Case {
    const char16_t* path;
    bool absolute;
  } cases[] = {{u"C:\\x", true},    {u"C:/x", true},   {u"x\\C:\\y", false}, {u"\\\\server\\share", false},
               {u"C:x", false},     {u"AB:\\x", true}, {u"/usr/x", true},    {u"\\x", false},
               {u"relative", false}};
  for (const Case& c : cases)
    EXPECT_EQ(KSPathUtil::IsAbsolute(c.path), c.absolute) << Narrow(c.path);

  EXPECT_EQ(S(KSPathUtil::GetRoot(u"D:\\games\\x")), u"D:\\");
  EXPECT_EQ(S(KSPathUtil::GetRoot(u"/usr/x")), u"/");
  EXPECT_EQ(S(KSPathUtil::GetRoot(u"relative\\x")), u"/");
  EXPECT_EQ(S(KSPathUtil::GetRoot(u"\\\\server\\share\\x")), u"");
  EXPECT_TRUE(KSPathUtil::IsRoot(u"C:\\"));
  EXPECT_TRUE(KSPathUtil::IsRoot(u"/"));
  EXPECT_FALSE(KSPathUtil::IsRoot(u"C:\\dir"));
  EXPECT_FALSE(KSPathUtil::IsRoot(u"C:\\dir\\"));
  EXPECT_TRUE(KSPathUtil::HasSameRoot(u"c:\\a", u"C:\\b"));
  EXPECT_FALSE(KSPathUtil::HasSameRoot(u"C:\\a", u"D:\\b"));
}

TEST(KSPathUtilTest, FullPathsAreAnchoredAtTheWorkingDirectory) {
  const std::u16string cwd = Wide(std::filesystem::current_path().string());
  const auto full = [](const char16_t* path) {
    KSTX::KSWString text(path);
    KSPathUtil::MakeFullPath(text);
    return std::u16string(text.data(), text.size());
  };
  EXPECT_EQ(full(u"a\\b"), cwd + u"/a/b");
  EXPECT_EQ(full(u"/x/./y/../z"), u"/x/z");
  EXPECT_EQ(full(u"C:\\data\\x"), u"C:\\data\\x");
  // A climb that Normalize turned into a rooted text stays below the working
  // directory instead of reaching the host's root.
  const KSPathUtil::TemporaryString normalized = KSPathUtil::Normalize(u"..\\etc\\passwd");
  EXPECT_EQ(full(normalized.c_str()), cwd + u"/etc/passwd");
  // Too long for the full-path buffer: unchanged.
  const std::u16string longName(300, u'n');
  EXPECT_EQ(full(longName.c_str()), longName);

  EXPECT_EQ(S(KSPathUtil::GetAbsoluteDirectory(u"d\\f.txt")), cwd + u"/d/");
}

TEST(KSPathUtilTest, TemporaryFileIsCreatedUnderTmpdirWithThePrefix) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("morvath_pathutil_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const char* previous = std::getenv("TMPDIR");
  const std::string saved = previous ? previous : "";
  ::setenv("TMPDIR", folder.c_str(), 1);
  const KSTX::KSWString first = KSPathUtil::MakeTemporaryFileName();
  const KSTX::KSWString second = KSPathUtil::MakeTemporaryFileName();
  if (previous)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");

  const std::filesystem::path a = Narrow(std::u16string(first.data(), first.size()));
  const std::filesystem::path b = Narrow(std::u16string(second.data(), second.size()));
  EXPECT_NE(a, b);
  for (const std::filesystem::path& p : {a, b}) {
    EXPECT_EQ(p.parent_path(), folder);
    EXPECT_EQ(p.filename().string().rfind("KS2", 0), 0u) << p;
    EXPECT_TRUE(std::filesystem::is_regular_file(p));
    EXPECT_EQ(std::filesystem::file_size(p), 0u);
  }
  std::filesystem::remove_all(folder);
}

TEST(KSPathUtilTest, ValidityFollowsTheNamingRules) {
  struct Case {
    std::u16string path;
    bool valid;
  } cases[] = {
      {u"C:\\dir\\file.txt", true},
      {u"/home/user/file.txt", true},
      {u"C:\\dir\\..\\file", false},
      {u"C:\\dir\\.hidden", false},
      {u"C:\\dir\\name.", false},
      {u"C:\\dir\\ name", false},
      {u"C:\\dir\\a?b", false},
      {u"dir\\con", false},
      {u"C:\\dir\\con.txt", false},
      {u"dir\\COM3", false},
      {u"dir\\COM0", true},
      {u"dir:x\\file", false},
      {std::u16string(261, u'a'), false},
      {u"C:\\" + std::u16string(258, u'a'), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KSPathUtil::IsValidPath(c.path.c_str()), c.valid) << Narrow(c.path).substr(0, 40);
}

TEST(KSPathUtilTest, RandomFileNamesHaveTheirShape) {
  const std::u16string first = S(KSPathUtil::MakeRandomFileName());
  bool differed = false;
  for (int32_t round = 0; round < 50; ++round) {
    const std::u16string name = S(KSPathUtil::MakeRandomFileName());
    ASSERT_EQ(name.size(), 12u);
    for (size_t i = 0; i < name.size(); ++i) {
      const char16_t c = name[i];
      if (i == 8)
        EXPECT_EQ(c, u'.');
      else
        EXPECT_TRUE((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'));
    }
    differed |= name != first;
  }
  EXPECT_TRUE(differed);
}

} // namespace
