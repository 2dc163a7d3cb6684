// Tests of the built-in shader tables: program names by slot and their
// composition, the declarations in creation order, the shader sets (count,
// the indices never created, the telling sets of each block kind) and the
// set names.
#include "game/render/ShaderTables.h"

#include <algorithm>
#include <bit>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ShaderTablesTest_test {
namespace {

using namespace NS_PYRN;

std::string Narrow(const char16_t* wide) {
  std::string text;
  for (const char16_t* at = wide; *at; ++at)
    text.push_back(static_cast<char>(*at));
  return text;
}

std::string NameOf(ShaderProgramSpace space, int32_t slot) {
  char16_t name[kShaderProgramNameMax];
  return ComposeShaderProgramName(space, slot, name) ? Narrow(name) : std::string("<empty>");
}

std::map<int32_t, std::string> AllNames(ShaderProgramSpace space) {
  std::map<int32_t, std::string> names;
  VisitShaderProgramNames(
      space,
      [](void* context, int32_t slot, const char16_t* name) {
        auto& out = *static_cast<std::map<int32_t, std::string>*>(context);
        EXPECT_EQ(out.count(slot), 0u) << "slot " << slot << " visited twice";
        out[slot] = Narrow(name);
      },
      &names);
  return names;
}

TEST(ShaderProgramNames, FamiliesComposeTheirMembersIntoTheirSlots) {
  const struct {
    ShaderProgramSpace space;
    int32_t slot;
    const char* name;
  } cases[] = {
      {ShaderProgramSpace::Vertex, 53, "PYRN_Phn_PIN_D_Non"},
      {ShaderProgramSpace::Vertex, 68, "PYRN_Phn_PIWNTT_DDL_Non"},
      {ShaderProgramSpace::Vertex, 53 + 288, "PYRN_Inst_Phn_PIN_D_Non"},
      {ShaderProgramSpace::Vertex, 660, "PYRN_Gst_PIWNTT_DDL_Sdw"},
      {ShaderProgramSpace::Vertex, 13, "PYRN_Snow_______"},
      {ShaderProgramSpace::Fragment, 48, "PYRN_Phn_Dif________________Non"},
      {ShaderProgramSpace::Fragment, 48 + 47, "PYRN_Phn_DifSpcBmpMulLitCsd_Non"},
      {ShaderProgramSpace::Fragment, 48 + 16, "PYRN_Phn_Dif____________Sdw_Non"},
      {ShaderProgramSpace::Fragment, 48 + 1 + 2 * 1 + 8, "PYRN_Phn_DifSpc___MulLit____Non"},
      {ShaderProgramSpace::Fragment, 27, "PYRN_Snow____NcsPntS"},
      {ShaderProgramSpace::Fragment, 23, "PYRN_Snow_______"},
      {ShaderProgramSpace::Fragment, 925, "PYRN_Gst_FaceEye_Csd"},
      {ShaderProgramSpace::Fragment, 928, "PYRN_Gst_FaceEye_CsdPntS"},
      {ShaderProgramSpace::Fragment, 1018, "PYRN_Deferred_DebugGBuffer"},
      {ShaderProgramSpace::Compute, 15, "PYRN_Compute_SSAO_BlurUpsamplePreMin"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NameOf(c.space, c.slot), c.name) << "slot " << c.slot;
}

TEST(ShaderProgramNames, OnlyTheListedSlotsStayEmpty) {
  const auto expectEmpty = [](ShaderProgramSpace space, int32_t slots, std::set<int32_t> empty) {
    const std::map<int32_t, std::string> names = AllNames(space);
    for (int32_t slot = 0; slot < slots; ++slot)
      EXPECT_EQ(names.count(slot) == 0, empty.count(slot) == 1) << "slot " << slot;
    // Every name is unique within its space, so a find by name is exact.
    std::set<std::string> distinct;
    for (const auto& [slot, name] : names)
      EXPECT_TRUE(distinct.insert(name).second) << name;
    EXPECT_EQ(NameOf(space, -1), "<empty>");
    EXPECT_EQ(NameOf(space, slots), "<empty>");
  };
  std::set<int32_t> vertex = {0, 678, 679, 680};
  for (int32_t slot = 697; slot <= 704; ++slot)
    vertex.insert(slot);
  expectEmpty(ShaderProgramSpace::Vertex, kVertexProgramSlotCount, vertex);
  std::set<int32_t> fragment = {0, 480, 974, 975};
  for (int32_t slot = 1008; slot <= 1017; ++slot)
    fragment.insert(slot);
  expectEmpty(ShaderProgramSpace::Fragment, kFragmentProgramSlotCount, fragment);
  expectEmpty(ShaderProgramSpace::Compute, kComputeProgramSlotCount, {4});
}

// Everything the builders send, by set index.
struct Recorder final : ShaderTableSink {
  struct SetCall {
    int32_t context;
    bool exact;
    std::vector<ShaderProgramRecord> records;
    int32_t calls = 0;
  };
  struct DeclarationCall {
    int32_t index;
    bool instanced;
    std::vector<KSGR::KSVertexElement> elements;
  };
  void Declaration(int32_t index, const KSGR::KSVertexElement* elements, int32_t count, bool instanced) override {
    declarations.push_back({index, instanced, {elements, elements + count}});
  }
  void Set(int32_t setIndex, int32_t contextSlot, const ShaderProgramRecord* records, int32_t count,
           bool exact) override {
    SetCall& call = sets[setIndex];
    call.context = contextSlot;
    call.exact = exact;
    call.records.assign(records, records + count);
    ++call.calls;
  }
  // The record of a permutation; fails the test when absent.
  ShaderProgramRecord Get(int32_t set, int32_t permutation) {
    for (const ShaderProgramRecord& r : sets[set].records)
      if (r.permutation == permutation) return r;
    ADD_FAILURE() << "set " << set << " has no permutation " << permutation;
    return {};
  }
  std::set<int32_t> Permutations(int32_t set) {
    std::set<int32_t> out;
    for (const ShaderProgramRecord& r : sets[set].records)
      out.insert(r.permutation);
    return out;
  }

  std::map<int32_t, SetCall> sets;
  std::vector<DeclarationCall> declarations;
};

Recorder AllSets() {
  Recorder recorder;
  BuildBasicShaderSets(recorder);
  BuildMaterialShaderSets(recorder);
  BuildGhostShaderSets(recorder);
  BuildFaceEyeShaderSets(recorder);
  BuildShadowDepthShaderSets(recorder);
  BuildVelocityShaderSets(recorder);
  BuildDebugShaderSets(recorder);
  return recorder;
}

// vertex, fragment, edge vertex of a record.
std::vector<int32_t> Programs(const ShaderProgramRecord& r) {
  return {r.vertexProgram, r.fragmentProgram, r.edgeVertexProgram};
}
std::vector<int32_t> Declarations(const ShaderProgramRecord& r) { return {r.declaration, r.edgeDeclaration}; }

TEST(ShaderSetTables, BuildEachOf3444SetsOnceAndNeverTheListedIndices) {
  Recorder r = AllSets();
  EXPECT_EQ(r.sets.size(), static_cast<size_t>(kBuiltInShaderSetCount));
  std::set<int32_t> never = {0, 185, 3558, 3598, 3599, 3640, 3641};
  for (int32_t set = 2586; set <= 2681; ++set)
    never.insert(set);
  for (int32_t set = 2874; set <= 2969; ++set)
    never.insert(set);
  for (int32_t set = 0; set < kShaderSetCount; ++set) {
    EXPECT_EQ(r.sets.count(set) == 0, never.count(set) == 1) << "set " << set;
    if (r.sets.count(set)) {
      EXPECT_EQ(r.sets[set].calls, 1) << "set " << set;
    }
  }
  // Every record stays within the manager's fixed tables and carries 0.5.
  for (const auto& [set, call] : r.sets)
    for (const ShaderProgramRecord& rec : call.records) {
      EXPECT_TRUE(rec.permutation >= 0 && rec.permutation < kShaderPermutationCount) << set;
      EXPECT_TRUE(rec.vertexProgram > 0 && rec.vertexProgram < kVertexProgramSlotCount) << set;
      EXPECT_TRUE(rec.edgeVertexProgram >= 0 && rec.edgeVertexProgram < kVertexProgramSlotCount) << set;
      EXPECT_TRUE(rec.fragmentProgram >= 0 && rec.fragmentProgram < kFragmentProgramSlotCount) << set;
      EXPECT_TRUE(rec.declaration > 0 && rec.declaration < kVertexDeclarationCount) << set;
      EXPECT_EQ(std::bit_cast<float>(rec.unused), 0.5f);
    }
}

TEST(ShaderSetTables, TheThreeShadowVariantsOfAMaterialDifferOnlyInTheirColourPrograms) {
  Recorder r = AllSets();
  const int32_t colour[3][2] = {{53, 48}, {69, 64}, {53, 80}};
  for (int32_t v = 0; v < 3; ++v) {
    const int32_t set = 186 + 16 * v;
    EXPECT_EQ(r.sets[set].context, 4);
    EXPECT_FALSE(r.sets[set].exact);
    EXPECT_EQ(r.Permutations(set), (std::set<int32_t>{0, 4, 8, 16, 24}));
    for (int32_t p : {8, 16, 24})
      EXPECT_EQ(Programs(r.Get(set, p)), (std::vector<int32_t>{colour[v][0], colour[v][1], colour[v][0] + 288}));
    EXPECT_EQ(Programs(r.Get(set, 0)), (std::vector<int32_t>{85, 480, 373}));
    EXPECT_EQ(Programs(r.Get(set, 4)), (std::vector<int32_t>{101, 481, 389}));
  }
  // Member 1 (Lit) and member 8 (Mul).
  EXPECT_EQ(Declarations(r.Get(187, 0)), (std::vector<int32_t>{11, 43}));
  EXPECT_EQ(Programs(r.Get(187, 0)), (std::vector<int32_t>{86, 480, 374}));
  EXPECT_EQ(Programs(r.Get(187, 4)), (std::vector<int32_t>{102, 481, 390}));
  EXPECT_EQ(Programs(r.Get(187, 8)), (std::vector<int32_t>{54, 49, 342}));
  EXPECT_EQ(r.Get(194, 4).fragmentProgram, 482);
  EXPECT_EQ(r.Get(194, 24).fragmentProgram, 50);
  // The skinned Lerp-subsurface triple takes the plain Lerp family.
  EXPECT_EQ(Programs(r.Get(1578, 8)), (std::vector<int32_t>{61, 288, 349}));
  // Wind materials name the edge declarations that are never created.
  EXPECT_EQ(Declarations(r.Get(666, 8)), (std::vector<int32_t>{26, 58}));
}

TEST(ShaderSetTables, GhostAndDebugColourPermutationsHaveNoEdgeProgram) {
  Recorder r = AllSets();
  EXPECT_EQ(Programs(r.Get(3066, 8)), (std::vector<int32_t>{629, 485, 0}));
  EXPECT_EQ(Programs(r.Get(3066, 0)), (std::vector<int32_t>{85, 480, 373}));
  EXPECT_EQ(Programs(r.Get(3066, 4)), (std::vector<int32_t>{101, 481, 389}));
  EXPECT_EQ(Programs(r.Get(3066 + 16, 24)), (std::vector<int32_t>{645, 485 + 16, 0}));
  // Debug blocks: fragment by the debug member table, or one for all.
  EXPECT_EQ(Programs(r.Get(51 + 12, 8)), (std::vector<int32_t>{19 + 6, 37 + 3, 0}));
  EXPECT_EQ(Programs(r.Get(131 + 9, 16)), (std::vector<int32_t>{43 + 5, 45, 0}));
}

TEST(ShaderSetTables, WaterSnowFaceEyeShadowDepthAndVelocityBlocks) {
  Recorder r = AllSets();
  EXPECT_EQ(Declarations(r.Get(34, 0)), (std::vector<int32_t>{12, 44}));
  EXPECT_EQ(r.Get(34, 0).vertexProgram, 87);
  EXPECT_EQ(Declarations(r.Get(40, 0)), (std::vector<int32_t>{13, 45}));
  EXPECT_EQ(r.Get(40, 0).vertexProgram, 88);
  EXPECT_EQ(Programs(r.Get(45, 20)), (std::vector<int32_t>{14, 34, 0}));
  EXPECT_EQ(r.Permutations(22), (std::set<int32_t>{8, 16, 18, 19, 20, 24}));
  EXPECT_EQ(Programs(r.Get(22, 19)), (std::vector<int32_t>{10, 21, 0}));
  EXPECT_EQ(Declarations(r.Get(21, 8)), (std::vector<int32_t>{12, 44}));
  EXPECT_EQ(Declarations(r.Get(27, 8)), (std::vector<int32_t>{20, 52}));
  EXPECT_EQ(Programs(r.Get(3451, 8)), (std::vector<int32_t>{77, 918, 0}));
  EXPECT_EQ(Programs(r.Get(3452, 8)), (std::vector<int32_t>{61, 919, 0}));
  EXPECT_EQ(r.Permutations(3462), (std::set<int32_t>{24}));
  EXPECT_EQ(Programs(r.Get(3462 + 32 + 9, 24)), (std::vector<int32_t>{101 + 5, 482, 0}));
  EXPECT_TRUE(r.sets[3526].exact);
  EXPECT_EQ(r.sets[3526].context, 7);
  EXPECT_EQ(r.Permutations(3526), (std::set<int32_t>{21, 22}));
  EXPECT_EQ(Programs(r.Get(3542 + 15, 22)), (std::vector<int32_t>{141 + 7, 484, 141 + 7 + 288}));
  EXPECT_EQ(r.Permutations(3630), (std::set<int32_t>{0, 4, 8, 16, 24, 26}));
  EXPECT_EQ(r.Permutations(3624), (std::set<int32_t>{0, 4, 8, 16, 18, 24, 25, 26}));
  EXPECT_EQ(r.sets[3615].context, 6);
  EXPECT_EQ(r.Permutations(3602), (std::set<int32_t>{8}));
  EXPECT_EQ(Programs(r.Get(3639, 18)), (std::vector<int32_t>{708, 930, 712}));
}

TEST(ShaderDeclarationTables, CreationOrderAndModelLayouts) {
  Recorder r;
  BuildShaderDeclarations(r);
  std::vector<int32_t> order;
  for (const auto& call : r.declarations)
    order.push_back(call.index + (call.instanced ? kInstancedDeclarationOffset : 0));
  std::vector<int32_t> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (int32_t i = 10; i <= 25; ++i) {
    expected.push_back(i);
    expected.push_back(i + 32);
  }
  for (int32_t i = 26; i <= 41; ++i)
    expected.push_back(i);
  for (int32_t i : {80, 74, 75, 76, 77, 78, 79})
    expected.push_back(i);
  EXPECT_EQ(order, expected);

  // (usage, type, offset, usage index) of a declaration.
  const auto layout = [&](int32_t index) {
    std::vector<std::vector<uint32_t>> out;
    for (const auto& call : r.declarations)
      if (call.index == index && !call.instanced)
        for (const KSGR::KSVertexElement& e : call.elements)
          out.push_back({e.semanticId, e.formatId, e.byteOffset, e.semanticIndex, e.inputSlot});
    return out;
  };
  using L = std::vector<std::vector<uint32_t>>;
  // Member 7 skinned: tangents and binormals, two UV sets and a light map.
  EXPECT_EQ(layout(25), (L{{0, 2, 0, 0, 0},
                           {2, 17, 12, 0, 0},
                           {1, 26, 16, 0, 0},
                           {3, 19, 24, 0, 0},
                           {6, 19, 28, 0, 0},
                           {7, 19, 32, 0, 0},
                           {10, 19, 36, 0, 0},
                           {5, 22, 40, 0, 0},
                           {5, 21, 48, 1, 0}}));
  // Member 0 static with the extra texture coordinates.
  EXPECT_EQ(layout(26), (L{{0, 2, 0, 0, 0},
                           {2, 17, 12, 0, 0},
                           {3, 19, 16, 0, 0},
                           {10, 19, 20, 0, 0},
                           {5, 21, 24, 0, 0},
                           {5, 22, 28, 1, 0}}));
  EXPECT_EQ(layout(9), (L{{0, 2, 0, 0, 0},
                          {2, 17, 12, 0, 0},
                          {1, 26, 16, 0, 0},
                          {3, 19, 0, 0, 1},
                          {6, 19, 4, 0, 1},
                          {10, 19, 8, 0, 1},
                          {5, 21, 12, 0, 1}}));
}

TEST(ShaderSetNameTable, Holds142NamesSomeSharingASet) {
  std::vector<std::pair<std::string, int32_t>> names;
  VisitShaderSetNames(
      [](void* context, const char16_t* name, int32_t set) {
        static_cast<std::vector<std::pair<std::string, int32_t>>*>(context)->emplace_back(Narrow(name), set);
      },
      &names);
  EXPECT_EQ(names.size(), static_cast<size_t>(kBuiltInShaderSetNameCount));
  std::map<std::string, int32_t> byName(names.begin(), names.end());
  EXPECT_EQ(byName.size(), names.size()) << "a name is registered twice";
  const std::pair<const char*, int32_t> cases[] = {
      {"MH_Ghost_Tod", 46},
      {"MH_Ghost_ParamTod", 46},
      {"PYRN_Phn_ColDifSpcBmpSubsurf", 192},
      {"PYRN_Phn_ColDifSpcBmpHeight", 192},
      {"MH_Phn_ColDifLit", 187},
      {"MH_Phn_ColDifSpcBmpMulLit", 201},
      {"PYRN_Snow_Lit", 40},
      {"PYRN_Ivy_ColDifMul", 2306},
      {"PYRN_Sfx_ColDifSpcBmpMulLit", 1833},
      {"MH_WaterWaveSfxMul", 3637},
  };
  for (const auto& [name, set] : cases)
    EXPECT_EQ(byName[name], set) << name;
}

} // namespace
} // namespace ShaderTablesTest_test
