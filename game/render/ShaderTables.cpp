// This file implements the built-in shader tables: program names by slot,
// vertex declarations, shader sets and set names.
#include "game/render/ShaderTables.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace NS_PYRN {

namespace {

// Program names.

struct Family {
  int32_t base;
  const char* format;
};
struct Single {
  int32_t slot;
  const char* name;
};
enum class PartKind : uint8_t { Sdw, Ncs };
struct SixFamily {
  int32_t base;
  const char* format;
  PartKind kind;
};

constexpr const char* kLayoutSuffixes[16] = {
    "_PIN_D_",  "_PIN_DL_",  "_PINT_D_",  "_PINT_DL_",  "_PIN_DD_",  "_PIN_DDL_",  "_PINTT_DD_",  "_PINTT_DDL_",
    "_PIWN_D_", "_PIWN_DL_", "_PIWNT_D_", "_PIWNT_DL_", "_PIWN_DD_", "_PIWN_DDL_", "_PIWNTT_DD_", "_PIWNTT_DDL_",
};

constexpr Family kVertexFamilies[] = {
    {19, "PYRN_Dbg%sNrm"},        {35, "PYRN_Dbg%sPntNum"},        {53, "PYRN_Phn%sNon"},
    {69, "PYRN_Phn%sSdw"},        {85, "PYRN_Phn%sDep"},           {101, "PYRN_Phn%sDepAlp"},
    {117, "PYRN_Phn%sVel"},       {133, "PYRN_Phn%sVelAlp"},       {149, "PYRN_Wind%sNon"},
    {165, "PYRN_Wind%sSdw"},      {181, "PYRN_Wind%sDep"},         {197, "PYRN_Wind%sDepAlp"},
    {213, "PYRN_Wind%sVel"},      {229, "PYRN_Wind%sVelAlp"},      {245, "PYRN_Ivy%sNon"},
    {261, "PYRN_Ivy%sSdw"},       {277, "PYRN_Ivy%sDep"},          {293, "PYRN_Ivy%sDepAlp"},
    {309, "PYRN_Ivy%sVel"},       {325, "PYRN_Ivy%sVelAlp"},       {341, "PYRN_Inst_Phn%sNon"},
    {357, "PYRN_Inst_Phn%sSdw"},  {373, "PYRN_Inst_Phn%sDep"},     {389, "PYRN_Inst_Phn%sDepAlp"},
    {405, "PYRN_Inst_Phn%sVel"},  {421, "PYRN_Inst_Phn%sVelAlp"},  {437, "PYRN_Inst_Wind%sNon"},
    {453, "PYRN_Inst_Wind%sSdw"}, {469, "PYRN_Inst_Wind%sDep"},    {485, "PYRN_Inst_Wind%sDepAlp"},
    {501, "PYRN_Inst_Wind%sVel"}, {517, "PYRN_Inst_Wind%sVelAlp"}, {533, "PYRN_Inst_Ivy%sNon"},
    {549, "PYRN_Inst_Ivy%sSdw"},  {565, "PYRN_Inst_Ivy%sDep"},     {581, "PYRN_Inst_Ivy%sDepAlp"},
    {597, "PYRN_Inst_Ivy%sVel"},  {613, "PYRN_Inst_Ivy%sVelAlp"},  {629, "PYRN_Gst%sNon"},
    {645, "PYRN_Gst%sSdw"},
};

constexpr Single kVertexSingles[] = {
    {1, "DbgFont"},
    {2, "DbgPrim_Common"},
    {3, "DbgPrim_UVW"},
    {4, "PYRN_Menu_Common"},
    {5, "PYRN_Menu_Font"},
    {6, "PYRN_Menu_Font_AL"},
    {7, "PYRN_Water"},
    {8, "PYRN_Water_Skin"},
    {9, "PYRN_Water_Mask"},
    {10, "PYRN_Water_Mask_Skin"},
    {11, "PYRN_Water_HeightMap"},
    {12, "PYRN_Water_HeightMap_Skin"},
    {13, "PYRN_Snow_______"},
    {14, "PYRN_Snow_Lit___"},
    {15, "PYRN_Snow_HeightMap"},
    {16, "PYRN_Snow_HeightMap_Lit"},
    {17, "PYRN_Ghost_Tod"},
    {18, "PYRN_Ghost_Skin"},
    {51, "PYRN_Dbg_Snow_D_Nrm"},
    {52, "PYRN_Dbg_Snow_DL_Nrm"},
    {661, "PYRN_NtoA_PIN_Non"},
    {662, "PYRN_NtoA_PIN_Sdw"},
    {663, "PYRN_NtoA_PIN_Dep"},
    {664, "PYRN_Fil_Dof_DofRate"},
    {665, "PYRN_Fil_Dof_DownSample"},
    {666, "PYRN_Fil_Dof_WeightedDownsample"},
    {667, "PYRN_Fil_Dof_NearRate"},
    {668, "PYRN_Fil_Dof_GaussX"},
    {669, "PYRN_Fil_Dof_GaussY"},
    {670, "PYRN_Fil_Dof_Unfocus3x3"},
    {671, "PYRN_Fil_Dof_BlurUpSample"},
    {672, "PYRN_Fil_Dof_StretchAlphaX"},
    {673, "PYRN_Fil_Dof_StretchAlphaY"},
    {674, "PYRN_Fil_Dof"},
    {675, "PYRN_Fil_Quad"},
    {676, "PYRN_Fil_HDR"},
    {677, "PYRN_FIL_DepthCopy_MSAA"},
    {681, "PYRN_Sfx_SimpleSpriteType0"},
    {682, "PYRN_Sfx_SimpleSpriteType1"},
    {683, "PYRN_Sfx_SimpleSpriteType2"},
    {684, "PYRN_Sfx_SimpleSpriteType3"},
    {685, "PYRN_Sfx_SimpleSpriteType5"},
    {686, "PYRN_Sfx_SimpleSpriteType6"},
    {687, "PYRN_Sfx_SimpleSpriteType7"},
    {688, "PYRN_Sfx_SimpleSpriteType8"},
    {689, "PYRN_Sfx_DistortionType0"},
    {690, "PYRN_Sfx_LineType0"},
    {691, "PYRN_Sfx_BlurType1"},
    {692, "PYRN_Sfx_PointSpriteType0"},
    {693, "PYRN_Sfx_SimpleSpriteType0_Particle"},
    {694, "PYRN_Sfx_SimpleSpriteType1_Particle"},
    {695, "PYRN_Sfx_SimpleSpriteType2_Particle"},
    {696, "PYRN_Sfx_SimpleSpriteType3_Particle"},
    {705, "PYRN_WWS_PIN_D_WaterWave"},
    {706, "PYRN_WWS_PIN_DD_WaterWave"},
    {707, "PYRN_WWS_PIWN_D_WaterWave"},
    {708, "PYRN_WWS_PIWN_DD_WaterWave"},
    {709, "PYRN_Inst_WWS_PIN_D_WaterWave"},
    {710, "PYRN_Inst_WWS_PIN_DD_WaterWave"},
    {711, "PYRN_Inst_WWS_PIWN_D_WaterWave"},
    {712, "PYRN_Inst_WWS_PIWN_DD_WaterWave"},
};

constexpr Family kMaterialFragmentFamilies[] = {
    {48, "PYRN_Phn_%s_Non"},
    {96, "PYRN_Phn_%s_HemEnv"},
    {144, "PYRN_Phn_%s_HemEnvSubsurf"},
    {192, "PYRN_Phn_%s_HemEnvParallax"},
    {240, "PYRN_Phn_%s_HemEnvPntS"},
    {288, "PYRN_Phn_%s_HemEnvLerp"},
    {336, "PYRN_Phn_%s_HemEnvLerpSubsurf"},
    {384, "PYRN_Phn_%s_HemEnvLerpParallax"},
    {432, "PYRN_Phn_%s_HemEnvLerpPntS"},
    {485, "PYRN_Gst_%s_HemEnv"},
    {533, "PYRN_Gst_%s_HemEnvPntS"},
    {581, "PYRN_Gst_%s_HemEnvLerp"},
    {629, "PYRN_Gst_%s_HemEnvLerpPntS"},
    {677, "PYRN_Sfx_%s_Non"},
    {725, "PYRN_Sfx_%s_HemEnv"},
    {773, "PYRN_Sfx_%s_HemEnvPntS"},
    {821, "PYRN_Sfx_%s_HemEnvLerp"},
    {869, "PYRN_Sfx_%s_HemEnvLerpPntS"},
};

constexpr SixFamily kSixFragmentFamilies[] = {
    {9, "PYRN_Water_Reflect_%s%s", PartKind::Sdw}, {15, "PYRN_Water_Env_%s%s", PartKind::Sdw},
    {23, "PYRN_Snow____%s%s", PartKind::Ncs},      {29, "PYRN_Snow_Lit%s%s", PartKind::Ncs},
    {917, "PYRN_Phn_FaceEye_%s%s", PartKind::Sdw}, {923, "PYRN_Gst_FaceEye_%s%s", PartKind::Sdw},
};

constexpr Single kFragmentSingles[] = {
    {1, "DbgFont"},
    {2, "DbgPrim_Col"},
    {3, "DbgPrim_ColTex"},
    {4, "DbgPrim_ColTex_Cube"},
    {5, "DbgPrim_ColTexNrmDcd"},
    {6, "PYRN_Menu_Col"},
    {7, "PYRN_Menu_ColTex"},
    {8, "PYRN_Menu_FontSharpen"},
    {21, "PYRN_Water_Mask"},
    {22, "PYRN_Water_HeightMap"},
    {35, "PYRN_Snow_HeightMap"},
    {36, "PYRN_Ghost"},
    {37, "PYRN_Dbg_Dif________________Nrm"},
    {38, "PYRN_Dbg_Dif______Mul_______Nrm"},
    {39, "PYRN_Dbg_Dif___Bmp__________Nrm"},
    {40, "PYRN_Dbg_Dif___BmpMul_______Nrm"},
    {41, "PYRN_Dbg_Dif________________NrmErr"},
    {42, "PYRN_Dbg_Dif______Mul_______NrmErr"},
    {43, "PYRN_Dbg_Dif___Bmp__________NrmErr"},
    {44, "PYRN_Dbg_Dif___BmpMul_______NrmErr"},
    {45, "PYRN_Dbg_PntNum_Pnt"},
    {46, "PYRN_Dbg_PntNum_PntS"},
    {47, "PYRN_Dbg_Snow_Nrm"},
    {481, "PYRN_Phn_Dif________________DepAlp"},
    {482, "PYRN_Phn_Dif______Mul_______DepAlp"},
    {483, "PYRN_Phn_Dif________________Vel"},
    {484, "PYRN_Phn_Dif________________VelAlp"},
    {929, "PYRN_WWS_Dif________________WaterWave"},
    {930, "PYRN_WWS_Dif______Mul_______WaterWave"},
    {931, "PYRN_NtoA_Non"},
    {932, "PYRN_NtoA_Sdw"},
    {933, "PYRN_NtoA_Csd"},
    {934, "PYRN_NtoA_DepAlp"},
    {935, "PYRN_Fil_Dof_DofRate"},
    {936, "PYRN_Fil_Dof_DofRate_CB"},
    {937, "PYRN_Fil_Dof_DownSample"},
    {938, "PYRN_Fil_Dof_WeightedDownsample"},
    {939, "PYRN_Fil_Dof_NearRate"},
    {940, "PYRN_Fil_Dof_GaussX"},
    {941, "PYRN_Fil_Dof_GaussY"},
    {942, "PYRN_Fil_Dof_GaussX_Adv"},
    {943, "PYRN_Fil_Dof_GaussY_Adv"},
    {944, "PYRN_Fil_Dof_UnFocus3x3"},
    {945, "PYRN_Fil_Dof_UnFocusNearRate3x3"},
    {946, "PYRN_Fil_Dof_BlurUpSample"},
    {947, "PYRN_Fil_Dof_StretchAlphaX"},
    {948, "PYRN_Fil_Dof_StretchAlphaY"},
    {949, "PYRN_Fil_Dof"},
    {950, "PYRN_Fil_Dof_CB"},
    {951, "PYRN_Fil_SampleLumInitial"},
    {952, "PYRN_Fil_SampleLumFinal"},
    {953, "PYRN_Fil_CalcAdaptedLum"},
    {954, "PYRN_Fil_CalcAdaptedLum_PBL"},
    {955, "PYRN_Fil_GaussBlur5x5"},
    {956, "PYRN_Fil_DownScale4x4"},
    {957, "PYRN_Fil_DownScale2x2"},
    {958, "PYRN_Fil_BrightPassFilter"},
    {959, "PYRN_Fil_Bloom"},
    {960, "PYRN_Fil_Star"},
    {961, "PYRN_Fil_LightShaft"},
    {962, "PYRN_Fil_HDR"},
    {963, "PYRN_Fil_HDR_ColAdj"},
    {964, "PYRN_Fil_HDR_PBL"},
    {965, "PYRN_Fil_HDR_PBL_ColAdj"},
    {966, "PYRN_Fil_FxAA2"},
    {967, "PYRN_Fil_FxAA2_High"},
    {968, "PYRN_Fil_HDR_Menu"},
    {969, "PYRN_Fil_CameraBlur"},
    {970, "PYRN_Fil_CameraBlurPower"},
    {971, "PYRN_Fil_Bilateral"},
    {972, "PYRN_Fil_DepthCopy"},
    {973, "PYRN_FIL_DepthCopy_MSAA"},
    {976, "PYRN_FIL_ThruWithDepth"},
    {977, "PYRN_Fil_Dbg_LogTex"},
    {978, "PYRN_FIL_SubsurfX"},
    {979, "PYRN_FIL_SubsurfY"},
    {980, "PYRN_Fil_Sfx_Glow_Blur"},
    {981, "PYRN_Fil_SAO_Depth"},
    {982, "PYRN_Fil_SAO_Minify"},
    {983, "PYRN_Fil_SAO_Main"},
    {984, "PYRN_Fil_SAO_Blur"},
    {985, "PYRN_Fil_SAO_Combine"},
    {986, "PYRN_Fil_ResolveTAA"},
    {987, "PYRN_Fil_MotionBlurPre"},
    {988, "PYRN_Fil_MotionBlurPre_CB"},
    {989, "PYRN_Fil_MotionBlurFinal"},
    {990, "PYRN_Fil_CubeBlend"},
    {991, "PYRN_Sfx_SimpleSpriteType0"},
    {992, "PYRN_Sfx_SimpleSpriteType1"},
    {993, "PYRN_Sfx_SimpleSpriteType2"},
    {994, "PYRN_Sfx_SimpleSpriteType3"},
    {995, "PYRN_Sfx_SimpleSpriteType5"},
    {996, "PYRN_Sfx_SimpleSpriteType6"},
    {997, "PYRN_Sfx_SimpleSpriteType7"},
    {998, "PYRN_Sfx_SimpleSpriteType8"},
    {999, "PYRN_Sfx_DistortionType0"},
    {1000, "PYRN_Sfx_DistortionType1"},
    {1001, "PYRN_Sfx_DistortionType2"},
    {1002, "PYRN_Sfx_DistortionType3"},
    {1003, "PYRN_Sfx_DistortionType4"},
    {1004, "PYRN_Sfx_DistortionType5"},
    {1005, "PYRN_Sfx_LineType0"},
    {1006, "PYRN_Sfx_BlurType3"},
    {1007, "PYRN_Sfx_PointSpriteType0"},
    {1018, "PYRN_Deferred_DebugGBuffer"},
};

constexpr Single kComputeSingles[] = {
    {0, "PYRN_Compute_SAO_Depth"},
    {1, "PYRN_Compute_SAO_Main"},
    {2, "PYRN_Compute_SAO_Blur"},
    {3, "PYRN_Compute_ResolveCB"},
    {5, "PYRN_Compute_MotionBlurTiles"},
    {6, "PYRN_Compute_MotionBlurTiles_CB"},
    {7, "PYRN_Compute_SSAO_Render1"},
    {8, "PYRN_Compute_SSAO_Render2"},
    {9, "PYRN_Compute_SSAO_PrepareDepthBuffers1"},
    {10, "PYRN_Compute_SSAO_PrepareDepthBuffers1CB"},
    {11, "PYRN_Compute_SSAO_PrepareDepthBuffers2"},
    {12, "PYRN_Compute_SSAO_BlurUpsampleBlendOut"},
    {13, "PYRN_Compute_SSAO_BlurUpsamplePreMinBlendOut"},
    {14, "PYRN_Compute_SSAO_BlurUpsample"},
    {15, "PYRN_Compute_SSAO_BlurUpsamplePreMin"},
};

// Replaces each "%s" of the format by the next part; ASCII only, so each
// byte widens to one unit. Names longer than the buffer are cut (none is).
void Compose(char16_t (&out)[kShaderProgramNameMax], const char* format, std::initializer_list<const char*> parts) {
  int32_t n = 0;
  const char* const* part = parts.begin();
  auto put = [&](char c) {
    if (n < kShaderProgramNameMax - 1) out[n++] = static_cast<char16_t>(static_cast<unsigned char>(c));
  };
  for (const char* at = format; *at; ++at) {
    if (at[0] == '%' && at[1] == 's' && part != parts.end()) {
      for (const char* p = *part++; *p; ++p)
        put(*p);
      ++at;
      continue;
    }
    put(*at);
  }
  out[n] = 0;
}

// The feature text of a material fragment member: Dif, then Spc, Bmp, Mul
// and Lit by bits 3, 2, 1 and 0, then the shadow part (bit 5 Csd, bit 4
// Sdw); an absent feature is three underscores.
void MaterialFeatures(int32_t k, char (&out)[19]) {
  std::memcpy(out, "Dif", 3);
  std::memcpy(out + 3, (k & 8) ? "Spc" : "___", 3);
  std::memcpy(out + 6, (k & 4) ? "Bmp" : "___", 3);
  std::memcpy(out + 9, (k & 2) ? "Mul" : "___", 3);
  std::memcpy(out + 12, (k & 1) ? "Lit" : "___", 3);
  std::memcpy(out + 15, (k & 32) ? "Csd" : (k & 16) ? "Sdw" : "___", 3);
  out[18] = 0;
}

struct Named {
  int32_t slot;
  char16_t name[kShaderProgramNameMax];
};

// Every filled slot of the space, with its name, in table order; the caller
// orders them.
template <class F> void ForEachName(ShaderProgramSpace space, F&& emit) {
  char16_t name[kShaderProgramNameMax];
  switch (space) {
  case ShaderProgramSpace::Vertex:
    for (const Family& family : kVertexFamilies)
      for (int32_t k = 0; k < 16; ++k) {
        Compose(name, family.format, {kLayoutSuffixes[k]});
        emit(family.base + k, name);
      }
    for (const Single& single : kVertexSingles) {
      Compose(name, single.name, {});
      emit(single.slot, name);
    }
    break;
  case ShaderProgramSpace::Fragment:
    for (const Family& family : kMaterialFragmentFamilies)
      for (int32_t k = 0; k < 48; ++k) {
        char features[19];
        MaterialFeatures(k, features);
        Compose(name, family.format, {features});
        emit(family.base + k, name);
      }
    for (const SixFamily& family : kSixFragmentFamilies)
      for (int32_t p = 0; p < 2; ++p)
        for (int32_t s = 0; s < 3; ++s) {
          static constexpr const char* kSdw[3] = {"___", "Sdw", "Csd"};
          static constexpr const char* kNcs[3] = {"___", "Ncs", "Csd"};
          const char* shadow = family.kind == PartKind::Sdw ? kSdw[s] : kNcs[s];
          Compose(name, family.format, {shadow, p ? "PntS" : ""});
          emit(family.base + s + 3 * p, name);
        }
    for (const Single& single : kFragmentSingles) {
      Compose(name, single.name, {});
      emit(single.slot, name);
    }
    break;
  case ShaderProgramSpace::Compute:
    for (const Single& single : kComputeSingles) {
      Compose(name, single.name, {});
      emit(single.slot, name);
    }
    break;
  }
}

int32_t SlotCount(ShaderProgramSpace space) {
  switch (space) {
  case ShaderProgramSpace::Vertex:
    return kVertexProgramSlotCount;
  case ShaderProgramSpace::Fragment:
    return kFragmentProgramSlotCount;
  default:
    return kComputeProgramSlotCount;
  }
}

// The composed names by slot, made once per space; an empty name marks an
// empty slot.
struct NameTable {
  char16_t names[kFragmentProgramSlotCount][kShaderProgramNameMax];
};

const NameTable& NamesOf(ShaderProgramSpace space) {
  // Static storage: a table is too large for a thread's stack.
  static NameTable tables[3];
  static const bool filled = [] {
    for (ShaderProgramSpace each :
         {ShaderProgramSpace::Vertex, ShaderProgramSpace::Fragment, ShaderProgramSpace::Compute}) {
      NameTable& table = tables[static_cast<int32_t>(each)];
      ForEachName(each, [&](int32_t slot, const char16_t* name) {
        std::memcpy(table.names[slot], name, sizeof table.names[slot]);
      });
    }
    return true;
  }();
  (void)filled;
  return tables[static_cast<int32_t>(space)];
}

} // namespace

void VisitShaderProgramNames(ShaderProgramSpace space, ShaderProgramNameVisitor visit, void* context) {
  const NameTable& table = NamesOf(space);
  for (int32_t slot = 0; slot < SlotCount(space); ++slot)
    if (table.names[slot][0]) visit(context, slot, table.names[slot]);
}

bool ComposeShaderProgramName(ShaderProgramSpace space, int32_t slot, char16_t (&out)[kShaderProgramNameMax]) {
  out[0] = 0;
  if (slot < 0 || slot >= SlotCount(space)) return false;
  std::memcpy(out, NamesOf(space).names[slot], sizeof out);
  return out[0] != 0;
}

// Vertex declarations.

namespace {

enum ElementType : uint32_t {
  kF1 = 0,
  kF2 = 1,
  kF3 = 2,
  kF4 = 3,
  kBgra8 = 16,
  kU8x4 = 17,
  kU8x4n = 19,
  kS16x2 = 21,
  kS16x4 = 22,
  kS16x4n = 26,
  kR11G11B10f = 40,
};
enum ElementUsage : uint32_t {
  kPosition = 0,
  kBlendWeight = 1,
  kBlendIndices = 2,
  kNormal = 3,
  kTexcoord = 5,
  kTangent = 6,
  kBinormal = 7,
  kColor = 10,
};

constexpr KSGR::KSVertexElement E(uint32_t stream, uint32_t offset, uint32_t type, uint32_t usage, uint32_t index = 0) {
  return KSGR::KSVertexElement{stream, offset, type, usage, index, 0, {0, 0, 0}, 0};
}

uint32_t SizeOf(uint32_t type) {
  switch (type) {
  case kF2:
  case kS16x4:
  case kS16x4n:
    return 8;
  case kF3:
    return 12;
  case kF4:
    return 16;
  default:
    return 4;
  }
}

struct ElementList {
  KSGR::KSVertexElement elements[KSGR::KSVertexDeclaration::kMaxElements];
  int32_t count = 0;
  uint32_t offset = 0;
  // Packed after the previous element of stream 0.
  void Add(uint32_t type, uint32_t usage, uint32_t index = 0) {
    elements[count++] = E(0, offset, type, usage, index);
    offset += SizeOf(type);
  }
};

// Model layouts: member 0-7 of the vertex families (bit 0 a light-map UV
// set, bit 1 tangents, bit 2 two UV sets), skinned with blend weights, and
// the forms with one more texture-coordinate element.
ElementList ModelLayout(int32_t member, bool skinned, bool extraTexcoord) {
  ElementList list;
  list.Add(kF3, kPosition);
  list.Add(kU8x4, kBlendIndices);
  if (skinned) list.Add(kS16x4n, kBlendWeight);
  list.Add(kU8x4n, kNormal);
  const bool tangent = (member & 2) != 0;
  const bool binormal = member == 6 || member == 7;
  if (tangent) list.Add(kU8x4n, kTangent);
  if (binormal) list.Add(kU8x4n, kBinormal);
  list.Add(kU8x4n, kColor);
  list.Add(member == 0 || member == 2 ? kS16x2 : kS16x4, kTexcoord);
  uint32_t lastTexcoord = 0;
  if (member == 5 || member == 7) {
    list.Add(kS16x2, kTexcoord, 1);
    lastTexcoord = 1;
  }
  if (extraTexcoord) list.Add(kS16x4, kTexcoord, lastTexcoord + 1);
  return list;
}

template <size_t N> void Declare(ShaderTableSink& sink, int32_t index, const KSGR::KSVertexElement (&elements)[N]) {
  sink.Declaration(index, elements, static_cast<int32_t>(N), false);
}

} // namespace

void BuildShaderDeclarations(ShaderTableSink& sink) {
  static constexpr KSGR::KSVertexElement kSprite[] = {E(0, 0, kF3, kPosition), E(0, 12, kF2, kTexcoord),
                                                      E(0, 20, kBgra8, kColor)};
  static constexpr KSGR::KSVertexElement kPrim[] = {E(0, 0, kF3, kPosition), E(0, 12, kF3, kNormal),
                                                    E(0, 24, kF2, kTexcoord)};
  static constexpr KSGR::KSVertexElement kPrimUvw[] = {E(0, 0, kF3, kPosition), E(0, 12, kF3, kNormal),
                                                       E(0, 24, kF3, kTexcoord)};
  static constexpr KSGR::KSVertexElement kMenu[] = {E(0, 0, kS16x2, kPosition), E(0, 4, kBgra8, kColor),
                                                    E(0, 8, kS16x2, kTexcoord)};
  static constexpr KSGR::KSVertexElement kGhost[] = {E(0, 0, kF3, kPosition),   E(0, 12, kU8x4, kBlendIndices),
                                                     E(0, 16, kU8x4n, kNormal), E(0, 20, kU8x4n, kTangent),
                                                     E(0, 24, kU8x4n, kColor),  E(0, 28, kS16x2, kTexcoord)};
  static constexpr KSGR::KSVertexElement kGhostSkin[] = {
      E(0, 0, kF3, kPosition),    E(0, 12, kU8x4, kBlendIndices), E(0, 16, kS16x4n, kBlendWeight),
      E(0, 24, kU8x4n, kNormal),  E(0, 28, kU8x4n, kTangent),     E(0, 32, kU8x4n, kColor),
      E(0, 36, kS16x2, kTexcoord)};
  static constexpr KSGR::KSVertexElement kGhostStreams[] = {E(0, 0, kF3, kPosition),  E(0, 12, kU8x4, kBlendIndices),
                                                            E(1, 0, kU8x4n, kNormal), E(1, 4, kU8x4n, kTangent),
                                                            E(1, 8, kU8x4n, kColor),  E(1, 12, kS16x2, kTexcoord)};
  static constexpr KSGR::KSVertexElement kGhostStreamsSkin[] = {
      E(0, 0, kF3, kPosition),    E(0, 12, kU8x4, kBlendIndices), E(0, 16, kS16x4n, kBlendWeight),
      E(1, 0, kU8x4n, kNormal),   E(1, 4, kU8x4n, kTangent),      E(1, 8, kU8x4n, kColor),
      E(1, 12, kS16x2, kTexcoord)};
  static constexpr KSGR::KSVertexElement kSfx74[] = {E(0, 0, kF4, kPosition),         E(0, 16, kR11G11B10f, kNormal),
                                                     E(0, 20, kR11G11B10f, kTangent), E(0, 24, kR11G11B10f, kBinormal),
                                                     E(0, 28, kF1, kTexcoord),        E(0, 32, kF4, kColor),
                                                     E(0, 48, kS16x4n, kTexcoord, 1), E(0, 56, kF1, kTexcoord, 2)};
  static constexpr KSGR::KSVertexElement kSfx75[] = {E(0, 0, kF3, kPosition), E(0, 16, kF4, kColor),
                                                     E(0, 32, kF4, kTexcoord), E(0, 48, kF2, kTexcoord, 1),
                                                     E(0, 56, kF2, kTexcoord, 2)};
  static constexpr KSGR::KSVertexElement kSfx76[] = {E(0, 0, kF3, kPosition), E(0, 12, kF2, kTexcoord)};
  static constexpr KSGR::KSVertexElement kSfx77[] = {E(0, 0, kF3, kPosition), E(0, 12, kBgra8, kColor),
                                                     E(0, 16, kF4, kColor, 1)};
  static constexpr KSGR::KSVertexElement kSfx78[] = {E(0, 0, kF3, kPosition), E(0, 12, kF2, kTexcoord),
                                                     E(0, 20, kF2, kTexcoord, 1)};
  static constexpr KSGR::KSVertexElement kSfx79[] = {E(0, 0, kF3, kPosition), E(0, 12, kBgra8, kColor),
                                                     E(0, 16, kF4, kColor, 1), E(0, 32, kF4, kTexcoord)};
  static constexpr KSGR::KSVertexElement kFilter[] = {E(0, 0, kF3, kPosition), E(0, 12, kU8x4n, kColor),
                                                      E(0, 16, kF2, kTexcoord)};

  Declare(sink, 1, kSprite);
  Declare(sink, 2, kPrim);
  Declare(sink, 3, kPrimUvw);
  Declare(sink, 4, kMenu);
  Declare(sink, 5, kSprite);
  Declare(sink, 6, kGhost);
  Declare(sink, 7, kGhostSkin);
  Declare(sink, 8, kGhostStreams);
  Declare(sink, 9, kGhostStreamsSkin);
  for (int32_t index = 10; index <= 25; ++index) {
    const ElementList list = ModelLayout((index - 10) % 8, index >= 18, false);
    sink.Declaration(index, list.elements, list.count, false);
    sink.Declaration(index, list.elements, list.count, true);
  }
  for (int32_t index = 26; index <= 41; ++index) {
    const ElementList list = ModelLayout((index - 26) % 8, index >= 34, true);
    sink.Declaration(index, list.elements, list.count, false);
  }
  Declare(sink, 80, kFilter);
  Declare(sink, 74, kSfx74);
  Declare(sink, 75, kSfx75);
  Declare(sink, 76, kSfx76);
  Declare(sink, 77, kSfx77);
  Declare(sink, 78, kSfx78);
  Declare(sink, 79, kSfx79);
}

// Shader sets.

namespace {

constexpr int32_t kInstOffset = 288;         // "PYRN_Inst_" programs above their family
constexpr int32_t kNoFragment = 480;         // the empty slot depth permutations name
constexpr int32_t kDepthAlphaFragment = 481; // members without Mul
constexpr int32_t kDepthAlphaMulFragment = 482;
constexpr int32_t kVelocityFragment = 483;
constexpr int32_t kVelocityAlphaFragment = 484;
constexpr int32_t kModelContext = 4;
constexpr int32_t kVelocityContext = 7;

constexpr int32_t kVertexMember[16] = {0, 1, 0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, 7, 6, 7};
constexpr int32_t kMaterialFragmentMember[16] = {0, 1, 8, 9, 4, 5, 12, 13, 2, 3, 10, 11, 6, 7, 14, 15};
constexpr int32_t kDebugFragmentMember[16] = {0, 0, 0, 0, 2, 2, 2, 2, 1, 1, 1, 1, 3, 3, 3, 3};
constexpr int32_t kNoMember[16] = {};

int32_t AlphaFragment(int32_t k) { return k < 8 ? kDepthAlphaFragment : kDepthAlphaMulFragment; }

// The permutation record's unread field carries 0.5 as the tables give it.
const int32_t kHalf = std::bit_cast<int32_t>(0.5f);

class SetBuilder {
public:
  SetBuilder(ShaderTableSink& sink, int32_t setIndex, int32_t context = kModelContext)
      : sink_(sink), set_(setIndex), context_(context) {}
  SetBuilder& Add(int32_t permutation, int32_t declaration, int32_t edgeDeclaration, int32_t vertex, int32_t fragment,
                  int32_t edgeVertex = 0) {
    if (count_ < kMax)
      records_[count_++] = {permutation, declaration, edgeDeclaration, vertex, fragment, kHalf, edgeVertex};
    return *this;
  }
  SetBuilder& AddEach(std::initializer_list<int32_t> permutations, int32_t declaration, int32_t edgeDeclaration,
                      int32_t vertex, int32_t fragment, int32_t edgeVertex = 0) {
    for (int32_t permutation : permutations)
      Add(permutation, declaration, edgeDeclaration, vertex, fragment, edgeVertex);
    return *this;
  }
  void Create(bool exact = false) { sink_.Set(set_, context_, records_, count_, exact); }

private:
  static constexpr int32_t kMax = 12;
  ShaderTableSink& sink_;
  int32_t set_;
  int32_t context_;
  ShaderProgramRecord records_[kMax]; // the first count_ are set
  int32_t count_ = 0;
};

struct Geometry {
  int32_t declaration; // D; the edge declaration I is D + 32
  int32_t colour;      // V
  int32_t depth;       // Vd
  int32_t alphaDepth;  // Va
  int32_t velocity;    // Vv
  int32_t alphaVelocity;
};

constexpr Geometry kStaticPhn{10, 53, 85, 101, 117, 133};
constexpr Geometry kSkinnedPhn{18, 61, 93, 109, 125, 141};
constexpr Geometry kStaticWind{26, 149, 181, 197, 213, 229};
constexpr Geometry kSkinnedWind{34, 157, 189, 205, 221, 237};
constexpr Geometry kStaticIvy{26, 245, 277, 293, 309, 325};
constexpr Geometry kSkinnedIvy{34, 253, 285, 301, 317, 333};
constexpr Geometry kStaticGhost{10, 629, 85, 101, 0, 0};
constexpr Geometry kSkinnedGhost{18, 637, 93, 109, 0, 0};

// Ghost and debug colour programs have no instanced counterparts.
bool HasInstancedColour(int32_t colour) { return colour >= 53 && colour < 341; }

void MaterialBlock(ShaderTableSink& sink, int32_t first, const Geometry& g, int32_t colour, int32_t fragment,
                   const int32_t (&fragmentMember)[16]) {
  const int32_t d = g.declaration;
  const int32_t i = g.declaration + kInstancedDeclarationOffset;
  for (int32_t k = 0; k < 16; ++k) {
    const int32_t m = kVertexMember[k];
    const int32_t colourEdge = HasInstancedColour(colour) ? colour + m + kInstOffset : 0;
    SetBuilder(sink, first + k)
        .Add(0, d + m, i + m, g.depth + m, kNoFragment, g.depth + m + kInstOffset)
        .Add(4, d + m, i + m, g.alphaDepth + m, AlphaFragment(k), g.alphaDepth + m + kInstOffset)
        .AddEach({8, 16, 24}, d + m, i + m, colour + m, fragment + fragmentMember[k], colourEdge)
        .Create();
  }
}

void MaterialTriple(ShaderTableSink& sink, int32_t first, const Geometry& g, int32_t fragment) {
  MaterialBlock(sink, first, g, g.colour, fragment, kMaterialFragmentMember);
  MaterialBlock(sink, first + 16, g, g.colour + 16, fragment + 16, kMaterialFragmentMember);
  MaterialBlock(sink, first + 32, g, g.colour, fragment + 32, kMaterialFragmentMember);
}

void WaterBlock(ShaderTableSink& sink, int32_t first, int32_t fragment, bool skinned) {
  const int32_t d = skinned ? 20 : 12;
  const int32_t i = d + kInstancedDeclarationOffset;
  for (int32_t j = 0; j < 6; ++j)
    SetBuilder(sink, first + j)
        .AddEach({8, 16, 24, 20}, d, i, skinned ? 8 : 7, fragment + j)
        .Add(19, d, i, skinned ? 10 : 9, 21)
        .Add(18, d, i, skinned ? 12 : 11, 22)
        .Create();
}

void SnowBlock(ShaderTableSink& sink, int32_t first, int32_t fragment) {
  const bool lit = first >= 40;
  const int32_t d = lit ? 13 : 12;
  const int32_t i = d + kInstancedDeclarationOffset;
  for (int32_t j = 0; j < 6; ++j)
    SetBuilder(sink, first + j)
        .Add(0, d, i, lit ? 88 : 87, kNoFragment)
        .AddEach({8, 16, 24, 20}, d, i, lit ? 14 : 13, fragment + j)
        .Add(18, d, i, lit ? 16 : 15, 35)
        .Create();
}

void ShadowDepthBlock(ShaderTableSink& sink, int32_t first, const Geometry& g) {
  const int32_t d = g.declaration;
  const int32_t i = g.declaration + kInstancedDeclarationOffset;
  for (int32_t k = 0; k < 16; ++k) {
    const int32_t m = kVertexMember[k];
    SetBuilder(sink, first + k).Add(24, d + m, i + m, g.depth + m, kNoFragment).Create();
    SetBuilder(sink, first + 32 + k).Add(24, d + m, i + m, g.alphaDepth + m, AlphaFragment(k)).Create();
  }
}

void VelocityBlock(ShaderTableSink& sink, int32_t first, const Geometry& g) {
  const int32_t d = g.declaration;
  const int32_t i = g.declaration + kInstancedDeclarationOffset;
  for (int32_t k = 0; k < 16; ++k) {
    const int32_t m = kVertexMember[k];
    SetBuilder(sink, first + k, kVelocityContext)
        .Add(21, d + m, i + m, g.velocity + m, kVelocityFragment, g.velocity + m + kInstOffset)
        .Add(22, d + m, i + m, g.alphaVelocity + m, kVelocityAlphaFragment, g.alphaVelocity + m + kInstOffset)
        .Create(true);
  }
}

void FilterSet(ShaderTableSink& sink, int32_t set, int32_t vertex, int32_t fragment) {
  SetBuilder(sink, set, 5).AddEach({0, 4, 8, 16, 24}, 80, 0, vertex, fragment).Create();
}

void EffectSet(ShaderTableSink& sink, int32_t set, int32_t declaration, int32_t vertex, int32_t fragment,
               std::initializer_list<int32_t> permutations) {
  SetBuilder(sink, set, 6).AddEach(permutations, declaration, 0, vertex, fragment).Create();
}

} // namespace

void BuildBasicShaderSets(ShaderTableSink& sink) {
  SetBuilder(sink, 1, 1).AddEach({0, 4, 8, 16, 24, 28}, 1, 0, 1, 1).Create();
  for (const auto& [set, declaration, vertex, fragment] :
       {std::array{2, 2, 2, 2}, std::array{3, 2, 2, 3}, std::array{4, 3, 3, 4}, std::array{5, 2, 2, 5}})
    SetBuilder(sink, set, 2).AddEach({0, 4, 8, 12, 16, 24}, declaration, 0, vertex, fragment).Create();
  for (const auto& [set, declaration, vertex, fragment] :
       {std::array{6, 4, 4, 6}, std::array{7, 4, 4, 7}, std::array{8, 5, 5, 7}, std::array{9, 5, 6, 8}})
    SetBuilder(sink, set, 3).AddEach({8, 16, 24}, declaration, 0, vertex, fragment).Create();
  WaterBlock(sink, 10, 9, false);
  WaterBlock(sink, 16, 15, false);
  WaterBlock(sink, 22, 9, true);
  WaterBlock(sink, 28, 15, true);
  SnowBlock(sink, 34, 23);
  SnowBlock(sink, 40, 29);
  SetBuilder(sink, 46).Add(0, 6, 8, 17, 0).AddEach({4, 8, 16, 24}, 6, 8, 17, 36).Create();
  SetBuilder(sink, 47).Add(0, 7, 9, 18, 0).AddEach({4, 8, 16, 24}, 7, 9, 18, 36).Create();
  for (const auto& [set, vertex, fragment] :
       {std::array{48, 661, 931}, std::array{49, 662, 932}, std::array{50, 661, 933}})
    SetBuilder(sink, set)
        .Add(0, 10, 42, 663, 0)
        .Add(4, 10, 42, 663, 934)
        .AddEach({8, 16, 24}, 10, 42, vertex, fragment)
        .Create();

  for (const auto& [set, vertex, fragment] :
       {std::array{3559, 664, 935}, std::array{3560, 664, 936}, std::array{3561, 665, 937},
        std::array{3562, 665, 938}, std::array{3563, 667, 939}, std::array{3564, 668, 940},
        std::array{3565, 669, 941}, std::array{3566, 668, 942}, std::array{3567, 669, 943},
        std::array{3568, 670, 944}, std::array{3569, 670, 945}, std::array{3570, 671, 946},
        std::array{3571, 672, 947}, std::array{3572, 673, 948}, std::array{3573, 674, 949},
        std::array{3574, 674, 950}, std::array{3597, 677, 973}, std::array{3600, 675, 976},
        std::array{3601, 675, 977}, std::array{3642, 675, 1018}})
    FilterSet(sink, set, vertex, fragment);
  for (int32_t n = 0; n <= 10; ++n)
    FilterSet(sink, 3575 + n, 675, 951 + n);
  for (int32_t n = 0; n <= 6; ++n)
    FilterSet(sink, 3586 + n, 676, 962 + n);
  for (int32_t n = 0; n <= 3; ++n)
    FilterSet(sink, 3593 + n, 675, 969 + n);
  for (int32_t n = 0; n <= 12; ++n)
    SetBuilder(sink, 3602 + n, 5).Add(8, 80, 0, 675, 978 + n).Create();

  for (const auto& [set, declaration, vertex, fragment] :
       {std::array{3615, 74, 681, 991}, std::array{3616, 74, 682, 992}, std::array{3617, 74, 683, 993},
        std::array{3618, 74, 684, 994}, std::array{3632, 74, 693, 991}, std::array{3633, 74, 694, 992},
        std::array{3634, 74, 695, 993}, std::array{3635, 74, 696, 994}, std::array{3619, 75, 685, 995},
        std::array{3620, 75, 686, 996}, std::array{3621, 75, 687, 997}, std::array{3622, 75, 688, 998},
        std::array{3623, 77, 690, 1005}, std::array{3631, 79, 692, 1007}})
    EffectSet(sink, set, declaration, vertex, fragment, {0, 4, 8, 16, 24, 25, 18});
  for (int32_t n = 0; n <= 5; ++n)
    EffectSet(sink, 3624 + n, 76, 689, 999 + n, {0, 4, 8, 16, 24, 25, 26, 18});
  EffectSet(sink, 3630, 78, 691, 1006, {0, 4, 8, 16, 24, 26});

  for (const auto& [set, declaration, vertex, fragment, edge] :
       {std::array{3636, 10, 705, 929, 709}, std::array{3637, 14, 706, 930, 710}, std::array{3638, 18, 707, 929, 711},
        std::array{3639, 22, 708, 930, 712}})
    SetBuilder(sink, set)
        .Add(18, declaration, declaration + kInstancedDeclarationOffset, vertex, fragment, edge)
        .Create();
}

void BuildMaterialShaderSets(ShaderTableSink& sink) {
  for (const auto& [first, fragment] :
       {std::array{186, 48}, std::array{282, 96}, std::array{378, 240}, std::array{474, 288}, std::array{570, 432},
        std::array{1434, 144}, std::array{1530, 336}, std::array{1626, 192}, std::array{1722, 384}})
    MaterialTriple(sink, first, kStaticPhn, fragment);
  // The skinned Lerp-subsurface and Lerp-parallax triples use the plain
  // HemEnvLerp family.
  for (const auto& [first, fragment] :
       {std::array{234, 48}, std::array{330, 96}, std::array{426, 240}, std::array{522, 288}, std::array{618, 432},
        std::array{1482, 144}, std::array{1578, 288}, std::array{1674, 192}, std::array{1770, 288}})
    MaterialTriple(sink, first, kSkinnedPhn, fragment);
  for (const auto& [first, fragment] :
       {std::array{666, 48}, std::array{762, 96}, std::array{858, 240}, std::array{954, 144}, std::array{1050, 288},
        std::array{1146, 432}, std::array{1242, 336}})
    MaterialTriple(sink, first, kStaticWind, fragment);
  for (const auto& [first, fragment] :
       {std::array{714, 48}, std::array{810, 96}, std::array{906, 240}, std::array{1002, 144}, std::array{1098, 288},
        std::array{1194, 432}, std::array{1290, 336}})
    MaterialTriple(sink, first, kSkinnedWind, fragment);
  for (const auto& [first, fragment] : {std::array{2298, 48}, std::array{2394, 96}, std::array{2490, 240},
                                        std::array{2682, 288}, std::array{2778, 432}})
    MaterialTriple(sink, first, kStaticIvy, fragment);
  for (const auto& [first, fragment] : {std::array{2346, 48}, std::array{2442, 96}, std::array{2538, 240},
                                        std::array{2730, 288}, std::array{2826, 432}})
    MaterialTriple(sink, first, kSkinnedIvy, fragment);
  for (const auto& [first, fragment] : {std::array{1818, 677}, std::array{1914, 725}, std::array{2010, 773},
                                        std::array{2106, 821}, std::array{2202, 869}})
    MaterialTriple(sink, first, kStaticPhn, fragment);
  for (const auto& [first, fragment] : {std::array{1866, 677}, std::array{1962, 725}, std::array{2058, 773},
                                        std::array{2154, 821}, std::array{2250, 869}})
    MaterialTriple(sink, first, kSkinnedPhn, fragment);
}

void BuildGhostShaderSets(ShaderTableSink& sink) {
  for (const auto& [first, fragment] :
       {std::array{3066, 485}, std::array{3162, 533}, std::array{3258, 581}, std::array{3354, 629}})
    MaterialTriple(sink, first, kStaticGhost, fragment);
  for (const auto& [first, fragment] :
       {std::array{3114, 485}, std::array{3210, 533}, std::array{3306, 581}, std::array{3402, 629}})
    MaterialTriple(sink, first, kSkinnedGhost, fragment);
}

void BuildFaceEyeShaderSets(ShaderTableSink& sink) {
  for (int32_t j = 0; j < 12; ++j) {
    const bool shadowMember = j % 3 == 1;
    SetBuilder(sink, 3450 + j)
        .Add(0, 18, 50, 93, kNoFragment)
        .Add(4, 18, 50, 109, kDepthAlphaFragment)
        .AddEach({8, 16, 24}, 18, 50, shadowMember ? 77 : 61, 917 + j)
        .Add(21, 18, 50, 125, kVelocityFragment)
        .Add(22, 18, 50, 141, kVelocityAlphaFragment)
        .Create();
  }
}

void BuildShadowDepthShaderSets(ShaderTableSink& sink) {
  ShadowDepthBlock(sink, 3462, kStaticPhn);
  ShadowDepthBlock(sink, 3478, kSkinnedPhn);
  ShadowDepthBlock(sink, 1338, kStaticWind);
  ShadowDepthBlock(sink, 1354, kSkinnedWind);
  ShadowDepthBlock(sink, 2970, kStaticIvy);
  ShadowDepthBlock(sink, 2986, kSkinnedIvy);
}

void BuildVelocityShaderSets(ShaderTableSink& sink) {
  VelocityBlock(sink, 3526, kStaticPhn);
  VelocityBlock(sink, 3542, kSkinnedPhn);
  VelocityBlock(sink, 1402, kStaticWind);
  VelocityBlock(sink, 1418, kSkinnedWind);
  VelocityBlock(sink, 3034, kStaticIvy);
  VelocityBlock(sink, 3050, kSkinnedIvy);
}

void BuildDebugShaderSets(ShaderTableSink& sink) {
  const Geometry staticDebug = kStaticPhn;
  const Geometry skinnedDebug = kSkinnedPhn;
  MaterialBlock(sink, 51, staticDebug, 19, 37, kDebugFragmentMember);
  MaterialBlock(sink, 67, skinnedDebug, 27, 37, kDebugFragmentMember);
  MaterialBlock(sink, 83, staticDebug, 19, 41, kDebugFragmentMember);
  MaterialBlock(sink, 99, skinnedDebug, 27, 41, kDebugFragmentMember);
  MaterialBlock(sink, 115, staticDebug, 35, 45, kNoMember);
  MaterialBlock(sink, 131, skinnedDebug, 43, 45, kNoMember);
  MaterialBlock(sink, 147, staticDebug, 35, 46, kNoMember);
  MaterialBlock(sink, 163, skinnedDebug, 43, 46, kNoMember);
  for (const auto& [set, declaration, vertex, fragment] :
       {std::array{179, 12, 51, 47}, std::array{180, 13, 52, 47}, std::array{181, 12, 37, 45},
        std::array{182, 13, 38, 45}, std::array{183, 12, 37, 46}, std::array{184, 13, 38, 46}})
    SetBuilder(sink, set)
        .Add(0, declaration, declaration + kInstancedDeclarationOffset, vertex, 0)
        .Add(8, declaration, declaration + kInstancedDeclarationOffset, vertex, fragment)
        .Add(18, declaration, declaration + kInstancedDeclarationOffset, 15, 35)
        .Create();
}

// Set names.

namespace {

constexpr const char* kMaterialNames[16] = {
    "ColDif",       "ColDifLit",       "ColDifSpc",       "ColDifSpcLit",       "ColDifBmp",    "ColDifBmpLit",
    "ColDifSpcBmp", "ColDifSpcBmpLit", "ColDifMul",       "ColDifMulLit",       "ColDifSpcMul", "ColDifSpcMulLit",
    "ColDifBmpMul", "ColDifBmpMulLit", "ColDifSpcBmpMul", "ColDifSpcBmpMulLit",
};

void VisitName(ShaderSetNameVisitor visit, void* context, const char* prefix, const char* name, int32_t setIndex) {
  char16_t text[kShaderProgramNameMax];
  int32_t n = 0;
  for (const char* part : {prefix, name})
    for (const char* at = part; *at && n < kShaderProgramNameMax - 1; ++at)
      text[n++] = static_cast<char16_t>(static_cast<unsigned char>(*at));
  text[n] = 0;
  visit(context, text, setIndex);
}

void VisitFamily(ShaderSetNameVisitor visit, void* context, const char* prefix, int32_t base) {
  for (int32_t k = 0; k < 16; ++k)
    VisitName(visit, context, prefix, kMaterialNames[k], base + k);
}

} // namespace

void VisitShaderSetNames(ShaderSetNameVisitor visit, void* context) {
  for (const char* family : {"MH", "PYRN"}) {
    char prefix[48];
    const auto with = [&](const char* suffix) -> const char* {
      std::snprintf(prefix, sizeof prefix, "%s%s", family, suffix);
      return prefix;
    };
    VisitName(visit, context, with("_Water_Reflect"), "", 10);
    VisitName(visit, context, with("_Water_Env"), "", 16);
    VisitName(visit, context, with("_Snow"), "", 34);
    VisitName(visit, context, with("_Snow_Lit"), "", 40);
    VisitName(visit, context, with("_WaterWaveSfx"), "", 3636);
    VisitName(visit, context, with("_WaterWaveSfxMul"), "", 3637);
    VisitName(visit, context, with("_Ghost_Tod"), "", 46);
    VisitName(visit, context, with("_Ghost_ParamTod"), "", 46);
    VisitName(visit, context, with("_Phn_FaceEye"), "", 3450);
    VisitName(visit, context, with("_NormalToAlpha"), "", 48);
    VisitFamily(visit, context, with("_Phn_"), 186);
    VisitFamily(visit, context, with("_Foliage_"), 666);
    VisitFamily(visit, context, with("_Ivy_"), 2298);
  }
  for (const auto& [name, set] :
       {std::pair{"PYRN_Phn_ColDifSpcBmpSubsurf", 192}, std::pair{"PYRN_Phn_ColDifSpcBmpMulSubsurf", 200},
        std::pair{"PYRN_Phn_ColDifSpcBmpSubsurfLit", 193}, std::pair{"PYRN_Phn_ColDifSpcBmpMulSubsurfLit", 201},
        std::pair{"PYRN_Foliage_ColDifSpcBmpSubsurf", 672}, std::pair{"PYRN_Foliage_ColDifSpcBmpSubsurfLit", 673},
        std::pair{"PYRN_Phn_ColDifSpcBmpHeight", 192}, std::pair{"PYRN_Phn_ColDifSpcBmpHeightLit", 193},
        std::pair{"PYRN_Phn_ColDifSpcBmpMulHeight", 200}, std::pair{"PYRN_Phn_ColDifSpcBmpMulHeightLit", 201}})
    VisitName(visit, context, name, "", set);
  VisitFamily(visit, context, "PYRN_Sfx_", 1818);
}

} // namespace NS_PYRN
