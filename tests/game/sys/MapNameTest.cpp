#include "game/sys/MapName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/kernel/heap/KSTemporaryHeap.h"

namespace map_name_test {

namespace {

using namespace NS_PYRN;

std::u16string Text(const KSTX::KSWString& s) { return std::u16string(s.data(), s.size()); }

TEST(MapNameTest, NamesAndIdsConvertBothWays) {
  struct Case {
    const char16_t* name;
    MapId id;
  } cases[] = {
      {u"m10_02_00_00", 0x0A020000u}, {u"m18_01_00_01", 0x12010001u}, {u"m00_00_00_00", 0u},
      {u"m99_99_99_99", 0x63636363u}, {u"m12_01_00_00", 0x0C010000u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapNameToMapId(c.name), c.id) << std::string(c.name, c.name + 12);
    char16_t wide[13];
    ASSERT_TRUE(MapIdToName(c.id, wide));
    EXPECT_EQ(std::u16string(wide), c.name);
    char narrow[13];
    ASSERT_TRUE(MapIdToNameA(c.id, narrow));
    EXPECT_EQ(MapNameToMapIdA(narrow), c.id);
    KSTX::KSWString made(KSGetRuntimeHeapAllocator());
    EXPECT_EQ(Text(MakeMapName(c.id, made)), c.name);
  }
  // Only the digit places are read.
  EXPECT_EQ(MapNameToMapId(u"x10-02-00-00"), 0x0A020000u);
  EXPECT_EQ(MapNameToMapId(u"m10_02_00_00.msb"), 0x0A020000u);
}

TEST(MapNameTest, TextThatIsNoMapNameGivesNoId) {
  const char16_t* wide[] = {nullptr,        u"", u"m10_02_00_0", u"m2000B1", u"m1a_02_00_00", u"m10_02_00_0x",
                            u"m 0_02_00_00"};
  for (const char16_t* name : wide)
    EXPECT_EQ(MapNameToMapId(name), kInvalidMapId);
  // A short name ends where its buffer ends: nothing past the terminator is
  // read (the sanitizer build would see it).
  char shortName[4] = {'m', '1', '0', '\0'};
  EXPECT_EQ(MapNameToMapIdA(shortName), kInvalidMapId);
  EXPECT_EQ(MapNameToMapIdA(nullptr), kInvalidMapId);
}

TEST(MapNameTest, NoMapGivesFalseOrThePlaceholder) {
  char16_t wide[13] = u"untouched";
  EXPECT_FALSE(MapIdToName(kInvalidMapId, wide));
  EXPECT_EQ(std::u16string(wide), u"untouched");
  char16_t area[4] = u"abc";
  EXPECT_FALSE(MapIdToAreaName(kInvalidMapId, area));
  EXPECT_EQ(std::u16string(area), u"abc");
  KSTX::KSWString text(u"keep", KSGetRuntimeHeapAllocator());
  EXPECT_FALSE(AssignMapName(text, kInvalidMapId));
  EXPECT_FALSE(AssignAreaName(text, kInvalidMapId));
  EXPECT_EQ(Text(text), u"keep");
  EXPECT_EQ(Text(MakeMapName(0xFFFFFFFFu, text)), u"m??_??_??_??");
  EXPECT_EQ(Text(MakeAreaNameOnHeap(text, kInvalidMapId)), u"m??");
}

TEST(MapNameTest, FixedStringsTakeTheNameOrStayUntouched) {
  KSTX::KSFixedString<char16_t, 32> fixed(u"keep");
  EXPECT_FALSE(AssignMapName(fixed, kInvalidMapId));
  EXPECT_EQ(std::u16string(fixed.c_str()), u"keep");
  ASSERT_TRUE(AssignMapName(fixed, 0x0C010000u));
  EXPECT_EQ(std::u16string(fixed.c_str()), u"m12_01_00_00");
}

TEST(MapNameTest, AreaNamesAndTheHeapsOfTheResults) {
  const MapId id = 0x0D010000u;
  char area[4];
  ASSERT_TRUE(MapIdToAreaNameA(id, area));
  EXPECT_STREQ(area, "m13");
  KSTX::KSWString assigned(KSGetRuntimeHeapAllocator());
  ASSERT_TRUE(AssignAreaName(assigned, id));
  EXPECT_EQ(Text(assigned), u"m13");
  ASSERT_TRUE(AssignMapName(assigned, id));
  EXPECT_EQ(Text(assigned), u"m13_01_00_00");

  // "On heap" lands on the runtime heap whatever heap the string had.
  KSTX::KSWString onHeap;
  MakeMapNameOnHeap(onHeap, id);
  EXPECT_EQ(onHeap.GetAllocator(), KSGetRuntimeHeapAllocator());
  EXPECT_EQ(Text(onHeap), u"m13_01_00_00");
  KSTX::KSTemporaryWString temp;
  MakeMapNameTemp(temp, id);
  EXPECT_TRUE(KSIsThreadTemporaryAddress(temp.data()) || temp.size() < 8);
  EXPECT_EQ(std::u16string(temp.data(), temp.size()), u"m13_01_00_00");
  MakeAreaNameTemp(temp, id);
  EXPECT_EQ(std::u16string(temp.data(), temp.size()), u"m13");
}

TEST(MapNameTest, StemsOfPaths) {
  struct Case {
    const char* path;
    const char16_t* stem;
  } cases[] = {
      {"map/m10/sib/m2000B1.sib", u"m2000B1"},
      {"m2000B1.flver.dcx", u"m2000B1"},
      {"a\\b\\c.d/e.f.g", u"e"},
      {"dir.x/name", u"name"},
      {"trailing/", u""},
      {"", u""},
  };
  for (const Case& c : cases) {
    const PyrnTempFileName narrow(c.path);
    EXPECT_EQ(std::u16string(narrow.c_str()), c.stem) << c.path;
    KSTX::KSWString wide(c.path, CS_PLATFORM, KSGetRuntimeHeapAllocator());
    const PyrnTempFileName fromWide{std::u16string_view(wide.data(), wide.size())};
    EXPECT_EQ(std::u16string(fromWide.c_str()), c.stem) << c.path;
  }
  // Code page 932 text converts.
  const PyrnTempFileName name("map/\x83\x65.msb");
  EXPECT_EQ(std::u16string(name.c_str()), u"\u30C6");
}

} // namespace

} // namespace map_name_test
