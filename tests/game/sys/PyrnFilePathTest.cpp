// Path pieces in both heap forms, the assigning forms, the subclasses,
// Normalize and the narrow file-name constructor.
#include "game/sys/PyrnFilePath.h"

#include "engine/kernel/heap/KSTemporaryHeap.h"

#include <gtest/gtest.h>

#include <string>

namespace pyrn_file_path_test {

namespace {

using namespace NS_PYRN;

struct PathCase {
  const char16_t* path;
  const char16_t* directory;
  const char16_t* withoutExtension;
  const char16_t* mountPrefix;
  const char16_t* extension;
  const char16_t* stem;
};

const PathCase kCases[] = {
    {u"map:/MapStudio/m10_00_00_00.msb.dcx", u"map:/MapStudio/", u"map:/MapStudio/m10_00_00_00", u"map:/", u"msb.dcx",
     u"m10_00_00_00"},
    {u"x.y\\z", u"x.y\\", u"x.y\\z", u"", u"", u"z"},
    {u"bare", u"bare", u"bare", u"", u"", u"bare"},
    {u"chr:c0000.anibnd", u"chr:c0000.anibnd", u"chr:c0000", u"chr:/", u"anibnd", u"chr:c0000"},
    {u"a.b/c", u"a.b/", u"a.b/c", u"", u"", u"c"},
    {u"x.tar.dcx", u"x.tar.dcx", u"x", u"", u"tar.dcx", u"x"},
    {u"other:/dir/", u"other:/dir/", u"other:/dir/", u"other:/", u"", u""},
    {u".hidden", u".hidden", u"", u"", u"hidden", u""},
    {u"", u"", u"", u"", u"", u""},
    {u"a:b:/c.d", u"a:b:/", u"a:b:/c", u"a:/", u"d", u"c"},
    {u"dir/name.", u"dir/", u"dir/name", u"", u"", u"name"},
};

template <class String> std::u16string S(const String& s) { return std::u16string(s.data(), s.size()); }

template <class Path> void CheckQueries(const PathCase& c) {
  const Path path(c.path);
  SCOPED_TRACE(std::string(path.GetString().begin(), path.GetString().end()));
  EXPECT_EQ(S(path.GetDirectory()), c.directory);
  EXPECT_EQ(S(path.GetPathWithoutExtension()), c.withoutExtension);
  EXPECT_EQ(S(path.GetMountPrefix()), c.mountPrefix);
  EXPECT_EQ(S(path.GetExtension()), c.extension);
  EXPECT_EQ(S(path.GetStem()), c.stem);
  EXPECT_EQ(S(path.GetString()), c.path) << "queries leave the path alone";

  Path target(u"previous text");
  EXPECT_EQ(S(target.AssignDirectory(c.path).GetString()), c.directory);
  EXPECT_EQ(S(target.AssignPathWithoutExtension(c.path).GetString()), c.withoutExtension);
  EXPECT_EQ(S(target.AssignMountPrefix(c.path).GetString()), c.mountPrefix);
  EXPECT_EQ(S(target.AssignExtension(c.path).GetString()), c.extension);
  EXPECT_EQ(S(target.AssignStem(c.path).GetString()), c.stem);
  Path self(c.path); // the piece of its own text
  EXPECT_EQ(S(self.AssignStem(self.View()).GetString()), c.stem);
}

TEST(PyrnFilePath, QueriesAndAssignmentsInBothForms) {
  for (const PathCase& c : kCases) {
    CheckQueries<PyrnFilePath>(c);
    CheckQueries<PyrnTempFilePath>(c);
  }
}

TEST(PyrnFilePath, SubclassesKeepTheirPiece) {
  for (const PathCase& c : kCases) {
    EXPECT_EQ(S(PyrnTempFileName(c.path).GetString()), c.stem);
    EXPECT_EQ(S(PyrnFileName(c.path).GetString()), c.stem);
    EXPECT_EQ(S(PyrnTempFileExt(c.path).GetString()), c.extension);
    EXPECT_EQ(S(PyrnTempDirPath(c.path).GetString()), c.directory);
    EXPECT_EQ(S(PyrnDirPath(c.path).GetString()), c.directory);
    EXPECT_EQ(S(PyrnTempDirPathFileName(c.path).GetString()), c.withoutExtension);
  }
  EXPECT_TRUE(PyrnTempFileName(static_cast<const char16_t*>(nullptr)).empty());
}

TEST(PyrnFilePath, EachFormKeepsItsTextOnItsHeap) {
  const PyrnTempFileName temp(u"map:/MapStudio/a-name-long-enough-to-leave-the-string.msb");
  EXPECT_EQ(temp.GetString().GetAllocator(), KSGetThreadTemporaryAllocator());
  EXPECT_EQ(temp.GetStem().GetAllocator(), KSGetThreadTemporaryAllocator());
  const PyrnFileName kept(u"map:/MapStudio/a-name-long-enough-to-leave-the-string.msb");
  EXPECT_NE(kept.GetString().GetAllocator(), KSGetThreadTemporaryAllocator());
  EXPECT_EQ(kept.GetString().GetAllocator(), KSTX::KSWString().GetAllocator());
}

TEST(PyrnFilePath, NormalizeFoldsAToZAndTurnsBackslashes) {
  PyrnFilePath path(u"CHR:\\C0000\\\u00C9T\u00C9.ANIBND");
  path.Normalize();
  EXPECT_EQ(S(path.GetString()), u"chr:/c0000/\u00C9t\u00C9.anibnd");
  PyrnTempFilePath temp(u"[@]`{Z}");
  temp.Normalize();
  EXPECT_EQ(S(temp.GetString()), u"[@]`{z}");
}

TEST(PyrnFilePath, NarrowNamesAreConvertedBeforeTheyAreCut) {
  struct Case {
    const char* narrow;
    const char16_t* stem;
  };
  // 0x95 0x5C and 0x83 0x5C are double-byte characters whose second byte
  // is the backslash's.
  const Case cases[] = {
      {"\x95\x5c\x8e\xa6.fmg", u"\u8868\u793A"},
      {"menu:/\x83\x5c\x81\x5b\x83\x68.tpf.dcx", u"\u30BD\u30FC\u30C9"},
      {"N:\\FRPG\\data\\Model\\chr\\c0000\\c0000.flver", u"c0000"},
      {"", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(S(PyrnTempFileName(c.narrow, CS_SHIFT_JIS).GetString()), c.stem) << c.narrow;
  EXPECT_TRUE(PyrnTempFileName(static_cast<const char*>(nullptr), CS_SHIFT_JIS).empty());
}

TEST(PyrnFilePath, ConstructionForms) {
  const PyrnFilePath counted(u"abc.def", 5);
  EXPECT_EQ(S(counted.GetString()), u"abc.d");
  const KSTX::KSTemporaryWString engine(u"data:/x.y");
  const PyrnFilePath copied(engine);
  EXPECT_EQ(S(copied.GetExtension()), u"y");
  PyrnFilePath assigned;
  assigned = copied;
  EXPECT_EQ(S(assigned.GetString()), u"data:/x.y");
}

} // namespace

} // namespace pyrn_file_path_test
