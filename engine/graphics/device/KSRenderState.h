#pragma once
// Render states: compact engine descriptions of sampler, blend, depth-stencil
// and rasterizer state (small enumeration ids, blend targets packed in one
// word each), their conversion into the graphics device's descriptors, and
// the four state objects made from them. States are immutable once made and
// are bound by any draw context.
#include <cstdint>

#include "engine/graphics/device/KSGPUResource.h"
#include "platform/gpu/Gpu.h"

namespace KSGR {

struct KSSamplerDesc {
  uint32_t filter;   // 0 point, 1 linear min/mag, 2 linear, 3 anisotropic, 4 comparison (greater)
  uint32_t addressU; // 0 wrap, 1 mirror, 2 clamp, 3 border, 4 mirror once
  uint32_t addressV;
  uint32_t addressW;
  float mipLodBias;
  uint32_t maxAnisotropy;
  uint32_t spare; // not read
  float borderColor[4];
  float minLod;
  float maxLod;
};
static_assert(sizeof(KSSamplerDesc) == 13 * 4);

// Bits of a render-target word of KSBlendDesc.
enum KSBlendTargetBits : uint32_t {
  KS_BLEND_ENABLE_BIT = 0,
  KS_BLEND_SOURCE_SHIFT = 1,
  KS_BLEND_OP_SHIFT = 6,
  KS_BLEND_DEST_SHIFT = 9,
  KS_BLEND_SOURCE_ALPHA_SHIFT = 14,
  KS_BLEND_OP_ALPHA_SHIFT = 19,
  KS_BLEND_DEST_ALPHA_SHIFT = 22,
  KS_BLEND_WRITE_MASK_SHIFT = 27,
};

struct KSBlendDesc {
  int32_t alphaToCoverage;
  int32_t independentBlend;
  uint32_t renderTargets[4];
};

struct KSDepthStencilDesc {
  int32_t depthEnable;
  int32_t depthWriteEnable; // any non-zero value writes all depth
  int32_t stencilEnable;
  uint32_t depthFunc;
  uint8_t stencilReadMask;
  uint8_t stencilWriteMask;
  uint32_t frontFailOp, frontDepthFailOp, frontPassOp, frontFunc;
  uint32_t backFailOp, backDepthFailOp, backPassOp, backFunc;
};

struct KSRasterizerDesc {
  uint32_t fill; // 0 and 1 wireframe, 2 solid
  uint32_t cull; // 0 none, 1 back, 2 front
  int32_t depthBias;
  float depthBiasClamp;
  float slopeScaledDepthBias;
  int32_t depthClipEnable;
  int32_t scissorEnable;
  int32_t multisampleEnable;
  int32_t antialiasedLineEnable;
};

// Single-id lookups; false for an id outside its table (the output is then
// untouched), so a corrupt description is refused instead of read past a table.
bool KSConvertFilter(uint32_t id, platform::gpu::Filter* filter);
bool KSConvertComparisonByFilter(uint32_t id, platform::gpu::ComparisonFunc* func);
bool KSConvertAddressMode(uint32_t id, platform::gpu::AddressMode* mode);
bool KSConvertBlendFactor(uint32_t id, platform::gpu::Blend* factor);
bool KSConvertBlendOp(uint32_t id, platform::gpu::BlendOp* op);
bool KSConvertCompare(uint32_t id, platform::gpu::ComparisonFunc* func);
bool KSConvertStencilOp(uint32_t id, platform::gpu::StencilOp* op);

// Whole-description conversions, creating nothing; false when an id is
// outside its table.
bool KSConvertSamplerDesc(const KSSamplerDesc& in, platform::gpu::SamplerDesc* out);
bool KSConvertBlendDesc(const KSBlendDesc& in, platform::gpu::BlendDesc* out);
bool KSConvertDepthStencilDesc(const KSDepthStencilDesc& in, platform::gpu::DepthStencilDesc* out);
bool KSConvertRasterizerDesc(const KSRasterizerDesc& in, platform::gpu::RasterizerDesc* out);

// One state object of kind K made from engine description D through the
// conversion above. Create answers whether the device made the object.
template <int32_t Kind, class Desc, class Object> class KSRenderState : public KSGPUResource {
public:
  explicit KSRenderState(KSDrawDevice* device) : KSGPUResource(device) {}
  int32_t GetResourceKind() const override { return Kind; }
  bool IsValid() const override { return static_cast<bool>(state_); }
  bool Create(const Desc& desc);
  Object* GetD3DObject() const { return state_.Get(); }

private:
  platform::gpu::Ref<Object> state_;
};

class KSSamplerState11 : public KSRenderState<KS_RESOURCE_SAMPLER_STATE, KSSamplerDesc, platform::gpu::SamplerState> {
public:
  using KSRenderState::KSRenderState;
  // Reading the description back is not offered by the device: the output
  // is left untouched.
  void GetDesc(KSSamplerDesc*) const {}
};
class KSBlendState : public KSRenderState<KS_RESOURCE_BLEND_STATE, KSBlendDesc, platform::gpu::BlendState> {
public:
  using KSRenderState::KSRenderState;
};
class KSDepthStencilState
    : public KSRenderState<KS_RESOURCE_DEPTH_STENCIL_STATE, KSDepthStencilDesc, platform::gpu::DepthStencilState> {
public:
  using KSRenderState::KSRenderState;
};
class KSRasterizerState
    : public KSRenderState<KS_RESOURCE_RASTERIZER_STATE, KSRasterizerDesc, platform::gpu::RasterizerState> {
public:
  using KSRenderState::KSRenderState;
};

extern template class KSRenderState<KS_RESOURCE_SAMPLER_STATE, KSSamplerDesc, platform::gpu::SamplerState>;
extern template class KSRenderState<KS_RESOURCE_BLEND_STATE, KSBlendDesc, platform::gpu::BlendState>;
extern template class KSRenderState<KS_RESOURCE_DEPTH_STENCIL_STATE, KSDepthStencilDesc,
                                    platform::gpu::DepthStencilState>;
extern template class KSRenderState<KS_RESOURCE_RASTERIZER_STATE, KSRasterizerDesc, platform::gpu::RasterizerState>;

} // namespace KSGR
