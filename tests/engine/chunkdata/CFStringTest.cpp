// Tests of the library's byte strings: comparison, editing, searches that
// respect double-byte characters, Japanese code conversions and paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/chunkdata/CFString.h"

namespace {

using BWLibBin::CFString;

std::string Text(const BWLibBin::CFBaseString<char>& s) { return std::string(s.GetData(), s.GetLength()); }

TEST(CFString, ComparesAsUnsignedBytesWithTheShorterFirst) {
  EXPECT_EQ(CFString("abc").Compare("abd", 3), -1);
  EXPECT_EQ(CFString("ab").Compare("abc", 3), -1);
  EXPECT_EQ(CFString("abc").Compare("abc", 3), 0);
  EXPECT_EQ(CFString("\x81").Compare("a", 1), 1);
  EXPECT_TRUE('a' < CFString("b"));
  EXPECT_FALSE(CFString("b") < 'a');
  EXPECT_TRUE(CFString("b") >= "b");
  EXPECT_TRUE("a" != CFString("b"));
  EXPECT_EQ(Text('x' + CFString("yz")), "xyz");
  EXPECT_EQ(Text("w" + CFString("yz") + 'q'), "wyzq");
}

TEST(CFString, BuffersGrowToExactlyTheLength) {
  CFString s;
  EXPECT_EQ(s.GetCapacity(), 0);
  EXPECT_EQ(*s.GetData(), 0);
  s = "abcdef";
  EXPECT_EQ(s.GetCapacity(), 6);
  s = "ab";
  EXPECT_EQ(s.GetCapacity(), 6);
  s += "cdefgh";
  EXPECT_EQ(s.GetCapacity(), 8);
  s.Reserve(3, 0);
  EXPECT_EQ(Text(s), "abc");
  // Appending a piece of itself survives the buffer being replaced.
  s += s;
  EXPECT_EQ(Text(s), "abcabc");
  s.Assign(s.GetData() + 2, 3);
  EXPECT_EQ(Text(s), "cab");
}

TEST(CFString, MidInsertReplaceTrimAndPad) {
  const CFString abc("abc");
  EXPECT_EQ(Text(abc.Mid(1, 10)), "bc");
  EXPECT_EQ(abc.Mid(1, 10).GetLength(), 2);
  EXPECT_EQ(Text(abc.Mid(5, 1)), "");
  EXPECT_EQ(Text(abc.Mid(-3, 2)), "ab");
  EXPECT_EQ(Text(abc.Mid(1, -1)), "");
  CFString s("aaaa");
  s.Replace("aa", "b");
  EXPECT_EQ(Text(s), "bb");
  s = "bab";
  s.Replace("a", "xy");
  EXPECT_EQ(Text(s), "bxyb");
  s = "abab";
  s.Replace("ab", "cd");
  EXPECT_EQ(Text(s), "cdcd");
  s = "ad";
  s.Insert(1, "bc");
  s.Insert(99, "e");
  s.Insert(-5, "_");
  EXPECT_EQ(Text(s), "_abcde");
  s = " \tab ";
  s.TrimLeft();
  EXPECT_EQ(Text(s), "ab ");
  s = "ab \t";
  s.TrimRight();
  EXPECT_EQ(Text(s), "ab");
  struct Pad {
    const char* text;
    int32_t column, width, tabs;
  } pads[] = {{"abc", 8, 4, 5}, {"abcd", 2, 4, 4}, {"abcde", 2, 4, 3}, {"abcde", 2, 0, 0}, {"abcde", -1, -4, 0}};
  for (const Pad& p : pads) {
    CFString padded(p.text);
    padded.PadWithTabs(p.column, p.width);
    EXPECT_EQ(Text(padded), std::string(p.text) + std::string(static_cast<size_t>(p.tabs), '\t')) << p.text;
  }
}

TEST(CFString, OutOfRangePositionsStayInsideTheText) {
  CFString s("abc");
  EXPECT_EQ(s.GetAt(3), 0u);
  EXPECT_EQ(s.GetAt(-1), 0u);
  EXPECT_EQ(s.GetLast(), static_cast<uint32_t>('c'));
  EXPECT_EQ(CFString().GetLast(), 0u);
  EXPECT_EQ(s.GetBuffer(4), nullptr);
  EXPECT_EQ(s.GetBuffer(-1), nullptr);
  EXPECT_NE(s.GetBuffer(3), nullptr);
  EXPECT_EQ(s.Find("c", 1, 10), -1);
  EXPECT_EQ(s.Find("c", -1, 0), -1);
  EXPECT_EQ(s.FindChar('a', -7), 0);
  s.SetLength(-2);
  EXPECT_EQ(s.GetLength(), 0);
  s.SetLength(2);
  EXPECT_EQ(Text(s), std::string(2, '\0'));
}

TEST(CFString, FormatGrowsPastItsFirstBufferAndHexForms) {
  CFString s;
  const std::string longText(300, 'q');
  s.Format("<%s|%d>", longText.c_str(), 42);
  EXPECT_EQ(Text(s), "<" + longText + "|42>");
  const uint8_t bytes[] = {0x01, 0xAB};
  s.SetHexSpaced(bytes, 2);
  EXPECT_EQ(Text(s), "01 ab");
  s.SetHex(bytes, 2);
  EXPECT_EQ(Text(s), "01ab");
  s.SetHexSpaced(bytes, 0);
  EXPECT_EQ(Text(s), "");
}

TEST(CFString, SearchesStepOverDoubleByteCharacters) {
  // 0x83 0x5C is one character whose second byte is a backslash; 0x82 0xA0
  // holds 0xA0, which also follows 0x82 in the next character.
  const CFString path("a\x83\x5C\\b");
  EXPECT_EQ(path.FindChar('\\', 0), 3);
  EXPECT_EQ(path.CFBaseString<char>::FindChar('\\', 0), 2);
  EXPECT_EQ(path.ReverseFindChar('\\'), 3);
  const CFString text("\x82\x60\x60x");
  EXPECT_EQ(text.FindText("\x60", 0), 2);
  EXPECT_EQ(text.FindText("\x82\x60", 0), 0);
  EXPECT_EQ(text.Find(CFString("x"), 0), 3);
  EXPECT_EQ(Text(CFString("Ab\x83\x61z").ToUpper()), "AB\x83\x61Z");
  EXPECT_EQ(Text(CFString("Ab\x83\x41Z").ToLower()), "ab\x83\x41z");
}

TEST(CFString, EucToSjisThenSjisToJisGivesTheJisCodes) {
  // EUC-JP of "aあ亜b": JIS codes 0x2422 and 0x3021 with the high bits set.
  CFString s("a\xA4\xA2\xB0\xA1"
             "b");
  s.EucToSjis();
  EXPECT_EQ(Text(s), "a\x82\xA0\x88\x9F"
                     "b");
  s.SjisToJis();
  EXPECT_EQ(Text(s), "a\x1B\x24\x42\x24\x22\x30\x21\x1B\x28\x4A"
                     "b");
  // A run that lasts to the end is still closed.
  CFString end("\x81\x40");
  end.SjisToJis();
  EXPECT_EQ(Text(end), "\x1B\x24\x42\x21\x21\x1B\x28\x4A");
  CFString plain("abc");
  plain.SjisToJis();
  EXPECT_EQ(Text(plain), "abc");
}

TEST(CFString, SplitPathTakesBothSeparatorsAndPartsOfAnyLength) {
  struct Case {
    const char* path;
    const char *drive, *directory, *name, *extension;
  } cases[] = {
      {"c:\\work\\data.bin", "c:", "\\work\\", "data", ".bin"},
      {"c:/data/sub/data.tar.gz", "c:", "/data/sub/", "data.tar", ".gz"},
      {"name", "", "", "name", ""},
      {"dir\\.hidden", "", "dir\\", "", ".hidden"},
      {"\x83\x5C.x", "", "", "\x83\x5C", ".x"},
      {"d:", "d:", "", "", ""},
  };
  for (const Case& c : cases) {
    const CFString path(c.path);
    BWLibBin::CFBaseString<char> drive, directory, name, extension;
    path.SplitPath(&drive, &directory, &name, &extension);
    EXPECT_EQ(Text(drive), c.drive) << c.path;
    EXPECT_EQ(Text(directory), c.directory) << c.path;
    EXPECT_EQ(Text(name), c.name) << c.path;
    EXPECT_EQ(Text(extension), c.extension) << c.path;
  }
  const std::string longName(600, 'n');
  const CFString longPath(("x:\\" + std::string(400, 'd') + "\\" + longName + ".e").c_str());
  EXPECT_EQ(Text(longPath.GetFileName()), longName);
  EXPECT_EQ(longPath.GetDriveDirectory().GetLength(), 404);
  EXPECT_EQ(Text(CFString("c:\\a\\b.c").GetDirectory()), "c:\\a\\");
  EXPECT_EQ(Text(CFString("c:name").GetDirectory()), "c:");
  EXPECT_EQ(Text(CFString("a\x83\x5C").GetDirectory()), "");
}

TEST(CFString, JoinDirectoryAddsBackslashesWhereMissing) {
  EXPECT_EQ(Text(CFString("d:\\work").JoinDirectory("data")), "d:\\work\\data\\");
  EXPECT_EQ(Text(CFString("d:\\work\\").JoinDirectory("data\\")), "d:\\work\\data\\");
  EXPECT_EQ(Text(CFString("").JoinDirectory("data")), "data\\");
  // A trail byte equal to a backslash does not end the text with one.
  EXPECT_EQ(Text(CFString("\x83\x5C").JoinDirectory("\x83\x5C")), "\x83\x5C\\\x83\x5C\\");
}

TEST(CFString, GetFullPathResolvesThroughTheHostAndStopsAt260) {
  const std::string cwd = std::filesystem::current_path().string();
  std::string expected = cwd + "/a/c";
  for (char& c : expected)
    if (c == '/') c = '\\';
  EXPECT_EQ(Text(CFString("a\\b\\..\\c").GetFullPath()), expected);
  EXPECT_EQ(Text(CFString("/x/./y").GetFullPath()), "\\x\\y");
  const std::string fits = "/" + std::string(258, 'p');
  EXPECT_EQ(CFString(fits.c_str()).GetFullPath().GetLength(), 259);
  const std::string tooLong = "/" + std::string(259, 'p');
  EXPECT_EQ(CFString(tooLong.c_str()).GetFullPath().GetLength(), 0);
  EXPECT_EQ(CFString("").GetFullPath().GetLength(), 0);
}

} // namespace
