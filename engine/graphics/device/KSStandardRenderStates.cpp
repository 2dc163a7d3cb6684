// This file implements the standard render-state set: the descriptor of
// every slot and the creation of the catalogue.
#include "engine/graphics/device/KSStandardRenderStates.h"

#include <new>

#include "engine/runtime/KSPanic.h"

namespace KSGR {

namespace {

// Engine ids (see KSRenderState.h).
enum : uint32_t { kZero = 0, kOne = 1, kInvSrcColor = 3, kSrcAlpha = 4, kInvSrcAlpha = 5, kDestColor = 8 };
enum : uint32_t { kAdd = 0, kRevSubtract = 2 };
enum : uint32_t { kNever = 0, kEqual = 2, kLessEqual = 3, kGreater = 4, kAlways = 7 };
enum : uint32_t { kKeep = 0, kReplace = 2 };
enum : uint32_t { kMaskRGBA = 0xF, kMaskRGB = 0x7, kMaskA = 0x8 };
constexpr float kStatesLargestFloat = 3.402823466e+38f;

uint32_t Target(bool enable, uint32_t source, uint32_t op, uint32_t dest, uint32_t sourceAlpha, uint32_t opAlpha,
                uint32_t destAlpha, uint32_t mask) {
  return (enable ? 1u : 0u) | source << KS_BLEND_SOURCE_SHIFT | op << KS_BLEND_OP_SHIFT | dest << KS_BLEND_DEST_SHIFT |
         sourceAlpha << KS_BLEND_SOURCE_ALPHA_SHIFT | opAlpha << KS_BLEND_OP_ALPHA_SHIFT |
         destAlpha << KS_BLEND_DEST_ALPHA_SHIFT | mask << KS_BLEND_WRITE_MASK_SHIFT;
}

uint32_t Opaque(uint32_t mask) { return Target(false, kOne, kAdd, kZero, kOne, kAdd, kZero, mask); }

// Target 0 of slots 2-27 (1-based), alpha kept as source alpha.
uint32_t VariantTarget0(int32_t slot) {
  static const uint32_t kMasks[3] = {kMaskRGBA, kMaskRGB, kMaskA};
  const uint32_t mask = kMasks[(slot - 2) % 3];
  struct Colour {
    bool enable;
    uint32_t source, op, dest;
  };
  static const Colour kGroups[] = {{false, kOne, kAdd, kZero},             // 2-4 no blending
                                   {true, kSrcAlpha, kAdd, kInvSrcAlpha},  // 5-7 alpha blending
                                   {true, kOne, kAdd, kOne},               // 8-10 add
                                   {true, kOne, kRevSubtract, kOne},       // 11-13 destination minus source
                                   {true, kDestColor, kAdd, kZero},        // 14-16 multiply
                                   {true, kSrcAlpha, kAdd, kOne},          // 17-19 alpha add
                                   {true, kSrcAlpha, kRevSubtract, kOne},  // 20-22 alpha subtract
                                   {true, kDestColor, kRevSubtract, kOne}, // 23-25 multiplied subtract
                                   {true, kOne, kAdd, kSrcAlpha}};         // 26-27
  const Colour& c = kGroups[(slot - 2) / 3];
  return Target(c.enable, c.source, c.op, c.dest, kOne, kAdd, kZero, mask);
}

KSBlendDesc VariantDesc(int32_t slot, bool variantA) {
  KSBlendDesc desc = {0, 1, {0, 0, 0, 0}};
  if (slot == 1) {
    desc.independentBlend = 0;
    return desc;
  }
  if (slot == 28 || slot == 29) {
    desc.independentBlend = 0;
    const uint32_t word = slot == 28 ? Target(true, kSrcAlpha, kAdd, kInvSrcAlpha, kZero, kAdd, kInvSrcAlpha, kMaskRGBA)
                                     : Target(true, kSrcAlpha, kAdd, kOne, kZero, kAdd, kOne, kMaskRGBA);
    for (uint32_t& target : desc.renderTargets)
      target = word;
    return desc;
  }
  desc.renderTargets[0] = VariantTarget0(slot);
  const uint32_t otherMask = !variantA ? 0 : slot <= 4 ? kMaskRGBA : desc.renderTargets[0] >> KS_BLEND_WRITE_MASK_SHIFT;
  for (int i = 1; i < 4; ++i)
    desc.renderTargets[i] = Opaque(otherMask);
  return desc;
}

KSDepthStencilDesc DepthDesc(int32_t depthEnable, int32_t write, uint32_t func) {
  return {depthEnable, write, 0, func, 0xFF, 0xFF, kKeep, kKeep, kKeep, kAlways, kKeep, kKeep, kKeep, kAlways};
}

} // namespace

KSBlendDesc KSStandardRenderStates::BlendDescOf(int32_t index) {
  if (index == kInverseColorBlend)
    return {0, 0, {Target(true, kZero, kAdd, kInvSrcColor, kOne, kAdd, kZero, kMaskRGB), 0, 0, 0}};
  if (index == kTarget1AlphaBlend) return {0, 1, {Opaque(0), Opaque(kMaskA), Opaque(0), Opaque(0)}};
  if (index >= 0 && index < kBlendVariantSlots) return VariantDesc(index + 1, true);
  if (index >= kVariantBFirst && index < kVariantBFirst + kBlendVariantSlots)
    return VariantDesc(index - kVariantBFirst + 1, false);
  KS_PANIC(nullptr, __LINE__, "KSStandardRenderStates: blend slot %d out of range", index);
}

KSDepthStencilDesc KSStandardRenderStates::DepthStencilDescOf(int32_t index) {
  static const KSDepthStencilDesc kDepth[6] = {DepthDesc(0, 0, kAlways),    DepthDesc(1, 1, kAlways),
                                               DepthDesc(1, 1, kLessEqual), DepthDesc(1, 0, kLessEqual),
                                               DepthDesc(1, 1, kGreater),   DepthDesc(1, 0, kGreater)};
  if (index >= 0 && index <= 5) return kDepth[index];
  if (index == 6 || (index >= 7 && index <= 11)) {
    KSDepthStencilDesc desc = index == 6 ? kDepth[0] : kDepth[index - 6];
    desc.stencilEnable = 1;
    desc.stencilReadMask = 0x00;
    desc.stencilWriteMask = 0x01;
    desc.frontPassOp = kReplace;
    desc.backFunc = kNever;
    return desc;
  }
  if (index == 12) {
    KSDepthStencilDesc desc = kDepth[0];
    desc.stencilEnable = 1;
    desc.stencilReadMask = 0x01;
    desc.stencilWriteMask = 0x00;
    desc.frontFunc = kEqual;
    desc.backFunc = kEqual;
    return desc;
  }
  KS_PANIC(nullptr, __LINE__, "KSStandardRenderStates: depth-stencil slot %d out of range", index);
}

KSRasterizerDesc KSStandardRenderStates::RasterizerDescOf(int32_t index) {
  constexpr uint32_t kSolid = 2, kWireframe = 0;
  if (index >= 0 && index <= 2) return {kSolid, static_cast<uint32_t>(index), 0, 0, 0, 1, 0, 0, 0};
  if (index == 3) return {kWireframe, 0, 0, 0, 0, 1, 1, 0, 0};
  if (index >= 4 && index <= 18) {
    // The biases are the integer parts of -500.0, -0.0025, -5.0 and -1.0.
    static const int32_t kBiases[5] = {0, -500, 0, -5, -1};
    const uint32_t cull = static_cast<uint32_t>((index - 4) / 5);
    return {kSolid, cull, kBiases[(index - 4) % 5], 0, 0, 1, 1, 0, 0};
  }
  KS_PANIC(nullptr, __LINE__, "KSStandardRenderStates: rasterizer slot %d out of range", index);
}

KSSamplerDesc KSStandardRenderStates::SamplerDescOf(int32_t index) {
  constexpr uint32_t kPoint = 0, kBilinear = 1, kTrilinear = 2, kAniso = 3, kComparison = 4;
  constexpr uint32_t kWrap = 0, kMirror = 1, kClamp = 2, kBorder = 3;
  struct Row {
    uint32_t filter, address;
    bool topLevel;
    float border;
    float borderAlpha;
  };
  static const Row kRows[kSamplerStates] = {
      {kPoint, kWrap, false, 0, 0},      {kTrilinear, kWrap, false, 0, 0},   {kBilinear, kWrap, true, 0, 0},
      {kPoint, kClamp, false, 0, 0},     {kTrilinear, kClamp, false, 0, 0},  {kBilinear, kClamp, true, 0, 0},
      {kPoint, kMirror, false, 0, 0},    {kTrilinear, kMirror, false, 0, 0}, {kBilinear, kMirror, true, 0, 0},
      {kPoint, kBorder, false, 1, 1},    {kTrilinear, kBorder, false, 1, 1}, {kAniso, kWrap, false, 0, 0},
      {kAniso, kClamp, false, 0, 0},     {kAniso, kMirror, false, 0, 0},     {kAniso, kBorder, false, 0, 0},
      {kAniso, kBorder, false, 0.5f, 0}, {kTrilinear, kBorder, false, 0, 0}, {kAniso, kWrap, false, 0, 0},
      {kAniso, kClamp, false, 0, 0},     {kComparison, kBorder, true, 0, 0}};
  if (index < 0 || index >= kSamplerStates)
    KS_PANIC(nullptr, __LINE__, "KSStandardRenderStates: sampler slot %d out of range", index);
  const Row& r = kRows[index];
  // Anisotropy only matters to the anisotropic filter; the device takes 1 to
  // 16 whatever the filter, so the comparison sampler's unused 0 becomes 1.
  const uint32_t anisotropy = r.filter == kAniso ? 4 : 1;
  return {r.filter,  r.address,
          r.address, r.address,
          0.0f,      anisotropy,
          0,         {r.border, r.border, r.border, r.borderAlpha},
          0.0f,      r.topLevel ? 0.0f : kStatesLargestFloat};
}

template <class State, class Desc>
State* KSStandardRenderStates::Make(const Desc& desc, const char* kind, int32_t slot) {
  State* state = KSNewGfxObject<State>(allocator_, device_);
  if (!state) KS_PANIC(nullptr, __LINE__, "KSStandardRenderStates: cannot allocate %s state %d", kind, slot);
  state->Create(desc);
  return state;
}

KSStandardRenderStates::KSStandardRenderStates(KSDrawDevice* device, KSKR::KSAllocator* allocator)
    : device_(device), allocator_(allocator) {
  // A panic caught above (throw mode) must not leave the states made so far.
  try {
    for (int32_t i = 0; i < kDepthStencilStates; ++i)
      depthStencil_[i] = Make<KSDepthStencilState>(DepthStencilDescOf(i), "depth-stencil", i);
    for (int32_t i = 0; i < kBlendStates; ++i)
      blend_[i] = Make<KSBlendState>(BlendDescOf(i), "blend", i);
    for (int32_t i = 0; i < kRasterizerStates; ++i)
      rasterizer_[i] = Make<KSRasterizerState>(RasterizerDescOf(i), "rasterizer", i);
    for (int32_t i = 0; i < kSamplerStates; ++i) {
      samplerDescs_[i] = SamplerDescOf(i);
      samplers_[i] = Make<KSSamplerState11>(samplerDescs_[i], "sampler", i);
    }
  } catch (...) {
    ReleaseAll();
    throw;
  }
}

void KSStandardRenderStates::ReleaseAll() {
  for (KSBlendState*& state : blend_)
    KSReleaseGfxObject(state);
  for (KSDepthStencilState*& state : depthStencil_)
    KSReleaseGfxObject(state);
  for (KSRasterizerState*& state : rasterizer_)
    KSReleaseGfxObject(state);
  ReleaseSamplers();
}

KSStandardRenderStates::~KSStandardRenderStates() { ReleaseAll(); }

void KSStandardRenderStates::ReleaseSamplers() {
  for (KSSamplerState11*& state : samplers_)
    KSReleaseGfxObject(state);
}

KSBlendState* KSStandardRenderStates::GetBlendState(int32_t index) const {
  if (index < 0 || index >= kBlendStates) KS_PANIC(nullptr, __LINE__, "KSStandardRenderStates: blend slot %d", index);
  return blend_[index];
}
KSDepthStencilState* KSStandardRenderStates::GetDepthStencilState(int32_t index) const {
  if (index < 0 || index >= kDepthStencilStates)
    KS_PANIC(nullptr, __LINE__, "KSStandardRenderStates: depth-stencil slot %d", index);
  return depthStencil_[index];
}
KSRasterizerState* KSStandardRenderStates::GetRasterizerState(int32_t index) const {
  if (index < 0 || index >= kRasterizerStates)
    KS_PANIC(nullptr, __LINE__, "KSStandardRenderStates: rasterizer slot %d", index);
  return rasterizer_[index];
}
KSSamplerState11* KSStandardRenderStates::GetSamplerState(int32_t index) const {
  if (index < 0 || index >= kSamplerStates)
    KS_PANIC(nullptr, __LINE__, "KSStandardRenderStates: sampler slot %d", index);
  return samplers_[index];
}
const KSSamplerDesc& KSStandardRenderStates::GetSamplerDesc(int32_t index) const {
  GetSamplerState(index);
  return samplerDescs_[index];
}

} // namespace KSGR
