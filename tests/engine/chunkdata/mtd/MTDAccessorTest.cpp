// Tests for parameter and texture-map accessors, lookups, list rebuilding
// and value conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/chunkdata/mtd/MTDChunks.h"
#include "engine/chunkdata/mtd/MTDFile.h"
#include "engine/chunkdata/mtd/MTDText.h"

namespace {

using namespace MTD;

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

float Float(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

struct ParamFixture {
  const char* name;
  int32_t type;
  MTDValueSlots values;
};

// A created document whose first data set holds the parameters.
void Build(MTDFile& doc, std::initializer_list<ParamFixture> params) {
  ASSERT_TRUE(doc.Create());
  ASSERT_TRUE(doc.SetParamCount(static_cast<int32_t>(params.size())));
  int32_t i = 0;
  for (const ParamFixture& fixture : params) {
    MTDParamAccessor param = doc.GetParam(i++);
    ASSERT_TRUE(param.SetName(KSTX::KSString(fixture.name)));
    ASSERT_TRUE(param.SetType(fixture.type));
    ASSERT_TRUE(param.SetValues(fixture.values));
  }
}

TEST(MTDAccessorTest, FindParamTakesTheFirstExactMatch) {
  MTDFile doc;
  Build(doc, {{"g_BlendMode", 4, {{3}}}, {"g_BlendMode", 8, {{Bits(1.5f)}}}, {"g_Other", 4, {}}});
  EXPECT_EQ(doc.FindParam(KSTX::KSString("g_BlendMode")), 0);
  EXPECT_EQ(doc.FindParam(KSTX::KSWString(u"g_Other")), 2);
  EXPECT_EQ(doc.FindParam(KSTX::KSString("g_blendmode")), -1);
  EXPECT_EQ(doc.FindParam(KSTX::KSString("g_BlendMod")), -1);
  EXPECT_EQ(doc.FindParam(KSTX::KSString("")), -1);

  for (const int32_t index : {doc.GetParamCount(), -1}) {
    const MTDParamAccessorConst none = static_cast<const MTDFile&>(doc).GetParam(index);
    KSTX::KSString name;
    EXPECT_FALSE(none.GetName(name));
    EXPECT_EQ(none.GetType(), kParamTypeUnknown);
    MTDValueSlots slots;
    EXPECT_FALSE(none.GetValues(slots));
  }
  EXPECT_EQ(doc.GetTexmap(0).GetNumber1(), kNoTexmapNumber);
  EXPECT_EQ(doc.GetTexmap(0).GetNumber2(), kNoTexmapNumber);
  EXPECT_FALSE(doc.GetTexmap(0).SetNumber1(1));
  EXPECT_EQ(doc.GetStatus(), kStatusNone);
}

TEST(MTDAccessorTest, TypedReadsFillOnlyTheStoredElements) {
  MTDFile doc;
  Build(doc, {{"i2", 5, {{7, 9}}}, {"b3", 2, {{1, 0, 255}}}, {"f1", 8, {{Bits(0.25f)}}}});
  int32_t ints[4] = {-1, -1, -1, -1};
  EXPECT_TRUE(doc.GetParam(0).GetInt(&ints[0], &ints[1], &ints[2], &ints[3]));
  EXPECT_EQ(ints[0], 7);
  EXPECT_EQ(ints[1], 9);
  EXPECT_EQ(ints[2], -1);
  EXPECT_EQ(ints[3], -1);

  MTDValueSlots slots{{11, 11, 11, 11}};
  EXPECT_TRUE(doc.GetParam(1).GetValues(slots));
  EXPECT_EQ(slots.slot[0], 1u);
  EXPECT_EQ(slots.slot[1], 0u);
  EXPECT_EQ(slots.slot[2], 255u);
  EXPECT_EQ(slots.slot[3], 11u);
  bool b[4] = {false, true, false, true};
  EXPECT_TRUE(doc.GetParam(1).GetBool(&b[0], &b[1], &b[2], &b[3]));
  EXPECT_TRUE(b[0]);
  EXPECT_FALSE(b[1]);
  EXPECT_TRUE(b[2]);
  EXPECT_TRUE(b[3]);

  float f = 0;
  EXPECT_TRUE(doc.GetParam(2).GetFloat(&f));
  EXPECT_EQ(f, 0.25f);
  // Same width: the stored bits, as the renderer's raw-slot reads expect.
  int32_t raw = 0;
  EXPECT_TRUE(doc.GetParam(2).GetInt(&raw));
  EXPECT_EQ(static_cast<uint32_t>(raw), Bits(0.25f));
}

TEST(MTDAccessorTest, ReadsAndWritesWiderThanTheElementsFailUntouched) {
  MTDFile doc;
  Build(doc, {{"b", 0, {{1}}}});
  MTDParamAccessor param = doc.GetParam(0);
  int32_t i = 77;
  float f = 3.0f;
  EXPECT_FALSE(param.GetInt(&i));
  EXPECT_FALSE(param.GetFloat(&f));
  EXPECT_EQ(i, 77);
  EXPECT_EQ(f, 3.0f);
  EXPECT_FALSE(param.SetFloat(2.0f));
  EXPECT_FALSE(param.SetInt(5));
  MTDValueSlots slots;
  ASSERT_TRUE(param.GetValues(slots));
  EXPECT_EQ(slots.slot[0], 1u);
  EXPECT_TRUE(param.SetBool(false));
  ASSERT_TRUE(param.GetValues(slots));
  EXPECT_EQ(slots.slot[0], 0u);
}

TEST(MTDAccessorTest, TypesAndTypeNames) {
  for (int32_t t = 0; t < kParamTypeCount; ++t) {
    EXPECT_EQ(MTDParamTypeFromName(KSTX::KSString(MTDParamTypeName(t))), t);
    EXPECT_EQ(MTDParamTypeFromName(KSTX::KSWString(MTDParamTypeNameW(t))), t);
  }
  EXPECT_EQ(MTDParamTypeName(12), nullptr);
  EXPECT_EQ(MTDParamTypeNameW(-1), nullptr);
  EXPECT_EQ(MTDParamTypeFromName(KSTX::KSString("Float")), kParamTypeUnknown);
  EXPECT_EQ(MTDParamTypeFromName(KSTX::KSString("")), kParamTypeUnknown);

  MTDFile doc;
  Build(doc, {{"p", 8, {}}});
  MTDParamAccessor param = doc.GetParam(0);
  ASSERT_TRUE(param.SetType(5));
  EXPECT_EQ(param.GetType(), 5);
  auto* chunk = param.GetChunk();
  ASSERT_EQ(chunk->values.GetCount(), 1);
  auto* value = dynamic_cast<ns_MtlDataBin::CMTDValueS32Chunk*>(chunk->values.GetAt(0));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetId(), ns_MtlDataBin::kValueS32Id);
  EXPECT_EQ(value->elements.GetCount(), 2);
  EXPECT_FALSE(param.SetType(12));
  KSTX::KSString typeName;
  ns_MtlDataBin::ReadText(chunk->typeName, typeName);
  EXPECT_EQ(typeName, KSTX::KSString("int2"));
  EXPECT_EQ(chunk->values.GetCount(), 0);
  MTDValueSlots slots;
  EXPECT_FALSE(param.GetValues(slots));
  int32_t untouched = 4;
  EXPECT_FALSE(param.GetInt(&untouched));
  EXPECT_EQ(untouched, 4);

  // A type name of another case is unknown: typed values still read.
  ASSERT_TRUE(param.SetType(8));
  ns_MtlDataBin::WriteText(chunk->typeName, KSTX::KSString("Float"));
  MTDParamAccessorConst fresh(chunk);
  EXPECT_EQ(fresh.GetType(), kParamTypeUnknown);
  EXPECT_FALSE(fresh.GetValues(slots));
  float f = 1;
  EXPECT_TRUE(fresh.GetFloat(&f));
}

TEST(MTDAccessorTest, MisplacedChunksReadAsAbsent) {
  MTDFile doc;
  Build(doc, {{"a", 4, {{1}}}, {"b", 4, {{2}}}});
  auto* set = dynamic_cast<ns_MtlDataBin::CMTDDataSetChunk*>(doc.GetRoot()->GetMaterial()->dataSets.GetAt(0));
  ASSERT_NE(set, nullptr);
  // A texture map in the parameter list, a byte value under an "int" name.
  set->params.SetAt(0, BWLibBin::New<ns_MtlDataBin::CMTDTexmapChunk>());
  auto* wrongKind = BWLibBin::New<ns_MtlDataBin::CMTDValueU8Chunk>();
  const uint8_t one = 1;
  wrongKind->elements.Assign(&one, 1);
  auto* b = doc.GetParam(1).GetChunk();
  b->values.SetAt(0, wrongKind);

  EXPECT_EQ(doc.GetParamCount(), 2);
  EXPECT_FALSE(doc.GetParam(0).IsValid());
  EXPECT_EQ(doc.FindParam(KSTX::KSString("a")), -1);
  EXPECT_EQ(doc.FindParam(KSTX::KSString("b")), 1);
  MTDValueSlots slots{{5, 5, 5, 5}};
  EXPECT_FALSE(doc.GetParam(1).GetValues(slots));
  EXPECT_FALSE(doc.GetParam(1).SetValues(slots));
  EXPECT_EQ(slots.slot[0], 5u);
}

TEST(MTDAccessorTest, SetCountsMakeDefaultEntries) {
  MTDFile doc;
  EXPECT_FALSE(doc.SetParamCount(1));
  EXPECT_EQ(doc.GetStatus(), kStatusNoDocument);
  doc.Release();
  ASSERT_TRUE(doc.Create());
  ASSERT_TRUE(doc.SetParamCount(2));
  EXPECT_EQ(doc.GetParamCount(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    KSTX::KSString name = "x";
    EXPECT_TRUE(doc.GetParam(i).GetName(name));
    EXPECT_TRUE(name.empty());
    EXPECT_EQ(doc.GetParam(i).GetType(), kParamTypeUnknown);
  }
  EXPECT_FALSE(doc.SetParamCount(-1));
  EXPECT_FALSE(doc.SetTexmapCount(-3));
  EXPECT_EQ(doc.GetParamCount(), 2);
  ASSERT_TRUE(doc.SetTexmapCount(3));
  EXPECT_EQ(doc.GetTexmapCount(), 3);
  EXPECT_EQ(doc.GetTexmap(2).GetNumber1(), 0);
  EXPECT_EQ(doc.GetStatus(), kStatusNone);
}

TEST(MTDAccessorTest, SyncParamsKeepsConvertsAndAdds) {
  MTDFile doc;
  Build(doc, {{"A", 4, {{5}}}});
  bool changed = true;
  KSUT::KSVector<MTDParamDefinition> same;
  same.push_back({KSTX::KSWString(u"A"), 4, {{99}}});
  ASSERT_TRUE(doc.SyncParams(same, changed));
  EXPECT_FALSE(changed);
  int32_t value = 0;
  ASSERT_TRUE(doc.GetParam(0).GetInt(&value));
  EXPECT_EQ(value, 5);

  KSUT::KSVector<MTDParamDefinition> wanted;
  wanted.push_back({KSTX::KSWString(u"B"), 8, {{Bits(0.5f)}}});
  wanted.push_back({KSTX::KSWString(u"A"), 8, {{Bits(2.0f)}}});
  ASSERT_TRUE(doc.SyncParams(wanted, changed));
  EXPECT_TRUE(changed);
  ASSERT_EQ(doc.GetParamCount(), 2);
  float b = 0, a = 0;
  ASSERT_TRUE(doc.GetParam(doc.FindParam(KSTX::KSString("B"))).GetFloat(&b));
  ASSERT_TRUE(doc.GetParam(doc.FindParam(KSTX::KSString("A"))).GetFloat(&a));
  EXPECT_EQ(doc.FindParam(KSTX::KSString("B")), 0);
  EXPECT_EQ(b, 0.5f);
  EXPECT_EQ(a, 5.0f);

  ASSERT_TRUE(doc.SyncParams({}, changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(doc.GetParamCount(), 0);

  MTDFile empty;
  EXPECT_FALSE(empty.SyncParams(wanted, changed));
  EXPECT_EQ(empty.GetStatus(), kStatusNoDocument);
}

TEST(MTDAccessorTest, ConvertTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    uint32_t old;
    int32_t from;
    int32_t to;
    uint32_t expected;
  };
  const Case cases[] = {
      {Bits(2.7f), 8, 4, 2},
      {Bits(-2.7f), 8, 4, static_cast<uint32_t>(-2)},
      {Bits(nan), 8, 4, 0x80000000u},
      {Bits(3e9f), 8, 4, 0x80000000u},
      {Bits(-3e9f), 8, 4, 0x80000000u},
      {Bits(nan), 8, 0, 1},
      {Bits(-0.0f), 8, 0, 0},
      {3, 0, 8, Bits(1.0f)},
      {0, 4, 0, 0},
      {static_cast<uint32_t>(-3), 4, 8, Bits(-3.0f)},
      {255, 0, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << "->" << c.to << " " << c.old);
    EXPECT_EQ(MTDParamConvert({{c.old}}, c.from, c.to, {}).slot[0], c.expected);
  }
  const MTDValueSlots two = MTDParamConvert({{Bits(1.5f), Bits(2.5f)}}, 9, 7, {{9, 9, 9, 9}});
  EXPECT_EQ(two.slot[0], 1u);
  EXPECT_EQ(two.slot[1], 2u);
  EXPECT_EQ(two.slot[2], 9u);
  EXPECT_EQ(two.slot[3], 9u);
  EXPECT_EQ(MTDParamConvert({{1}}, 12, 4, {{6}}).slot[0], 6u);
  EXPECT_EQ(MTDParamConvert({{1}}, -1, 4, {{6}}).slot[0], 6u);
  EXPECT_TRUE(std::isnan(Float(MTDParamConvert({{Bits(nan)}}, 8, 8, {}).slot[0])));
}

TEST(MTDAccessorTest, SyncTexmaps) {
  MTDFile doc;
  ASSERT_TRUE(doc.Create());
  ASSERT_TRUE(doc.SetTexmapCount(1));
  KSUT::KSVector<MTDTexmapDefinition> wanted;
  wanted.push_back({KSTX::KSWString(u"g_Diffuse"), 1, 2});
  bool changed = false;
  ASSERT_TRUE(doc.SyncTexmaps(wanted, changed));
  EXPECT_TRUE(changed);
  ASSERT_TRUE(doc.SyncTexmaps(wanted, changed));
  EXPECT_FALSE(changed);
  wanted.push_back({KSTX::KSWString(u"g_Specular"), 3, 4});
  ASSERT_TRUE(doc.SyncTexmaps(wanted, changed));
  EXPECT_TRUE(changed);
  ASSERT_EQ(doc.GetTexmapCount(), 2);
  KSTX::KSWString name;
  ASSERT_TRUE(doc.GetTexmap(1).GetName(name));
  EXPECT_EQ(name, KSTX::KSWString(u"g_Specular"));
  EXPECT_EQ(doc.GetTexmap(0).GetNumber1(), 1);
  EXPECT_EQ(doc.GetTexmap(1).GetNumber2(), 4);
}

} // namespace
