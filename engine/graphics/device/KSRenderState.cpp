// This file implements the render-state tables, the description conversions
// and the creation of the four state objects.
#include "engine/graphics/device/KSRenderState.h"

#include <iterator>
#include <type_traits>

#include "engine/graphics/device/KSDrawDevice.h"

namespace KSGR {
namespace gpu = platform::gpu;

namespace {

template <class T, size_t N> bool Lookup(const T (&table)[N], uint32_t id, T* out) {
  if (id >= N) return false;
  *out = table[id];
  return true;
}

constexpr gpu::Filter kFilters[] = {gpu::Filter::MinMagMipPoint, gpu::Filter::MinMagLinearMipPoint,
                                    gpu::Filter::MinMagMipLinear, gpu::Filter::Anisotropic,
                                    gpu::Filter::ComparisonMinMagLinearMipPoint};
constexpr gpu::ComparisonFunc kFilterComparisons[] = {gpu::ComparisonFunc::Always, gpu::ComparisonFunc::Always,
                                                      gpu::ComparisonFunc::Always, gpu::ComparisonFunc::Always,
                                                      gpu::ComparisonFunc::Greater};
constexpr gpu::AddressMode kAddressModes[] = {gpu::AddressMode::Wrap, gpu::AddressMode::Mirror, gpu::AddressMode::Clamp,
                                              gpu::AddressMode::Border, gpu::AddressMode::MirrorOnce};
// Ids 13 and 14 name factors the device does not have; they blend as one.
constexpr gpu::Blend kBlendFactors[] = {gpu::Blend::Zero,           gpu::Blend::One,          gpu::Blend::SrcColor,
                                        gpu::Blend::InvSrcColor,    gpu::Blend::SrcAlpha,     gpu::Blend::InvSrcAlpha,
                                        gpu::Blend::DestAlpha,      gpu::Blend::InvDestAlpha, gpu::Blend::DestColor,
                                        gpu::Blend::InvDestColor,   gpu::Blend::SrcAlphaSat,  gpu::Blend::BlendFactor,
                                        gpu::Blend::InvBlendFactor, gpu::Blend::One,          gpu::Blend::One};
constexpr gpu::BlendOp kBlendOps[] = {gpu::BlendOp::Add, gpu::BlendOp::Subtract, gpu::BlendOp::RevSubtract,
                                      gpu::BlendOp::Min, gpu::BlendOp::Max};
constexpr gpu::ComparisonFunc kCompares[] = {gpu::ComparisonFunc::Never,        gpu::ComparisonFunc::Less,
                                             gpu::ComparisonFunc::Equal,        gpu::ComparisonFunc::LessEqual,
                                             gpu::ComparisonFunc::Greater,      gpu::ComparisonFunc::NotEqual,
                                             gpu::ComparisonFunc::GreaterEqual, gpu::ComparisonFunc::Always};
constexpr gpu::StencilOp kStencilOps[] = {gpu::StencilOp::Keep,   gpu::StencilOp::Zero,    gpu::StencilOp::Replace,
                                          gpu::StencilOp::Invert, gpu::StencilOp::IncrSat, gpu::StencilOp::DecrSat,
                                          gpu::StencilOp::Incr,   gpu::StencilOp::Decr};
constexpr gpu::FillMode kFills[] = {gpu::FillMode::Wireframe, gpu::FillMode::Wireframe, gpu::FillMode::Solid};
constexpr gpu::CullMode kCulls[] = {gpu::CullMode::None, gpu::CullMode::Back, gpu::CullMode::Front};

uint32_t Field(uint32_t word, uint32_t shift, uint32_t bits) { return (word >> shift) & ((1u << bits) - 1u); }

bool ConvertBlendTarget(uint32_t word, gpu::RenderTargetBlendDesc* out) {
  gpu::RenderTargetBlendDesc target;
  target.blendEnable = Field(word, KS_BLEND_ENABLE_BIT, 1) != 0;
  target.writeMask = static_cast<uint8_t>(word >> KS_BLEND_WRITE_MASK_SHIFT);
  const bool ok = KSConvertBlendFactor(Field(word, KS_BLEND_SOURCE_SHIFT, 5), &target.srcBlend) &&
                  KSConvertBlendOp(Field(word, KS_BLEND_OP_SHIFT, 3), &target.blendOp) &&
                  KSConvertBlendFactor(Field(word, KS_BLEND_DEST_SHIFT, 5), &target.destBlend) &&
                  KSConvertBlendFactor(Field(word, KS_BLEND_SOURCE_ALPHA_SHIFT, 5), &target.srcBlendAlpha) &&
                  KSConvertBlendOp(Field(word, KS_BLEND_OP_ALPHA_SHIFT, 3), &target.blendOpAlpha) &&
                  KSConvertBlendFactor(Field(word, KS_BLEND_DEST_ALPHA_SHIFT, 5), &target.destBlendAlpha);
  if (ok) *out = target;
  return ok;
}

bool ConvertStencilFace(uint32_t fail, uint32_t depthFail, uint32_t pass, uint32_t func, gpu::StencilFaceDesc* out) {
  return KSConvertStencilOp(fail, &out->failOp) && KSConvertStencilOp(depthFail, &out->depthFailOp) &&
         KSConvertStencilOp(pass, &out->passOp) && KSConvertCompare(func, &out->func);
}

} // namespace

bool KSConvertFilter(uint32_t id, gpu::Filter* filter) { return Lookup(kFilters, id, filter); }
bool KSConvertComparisonByFilter(uint32_t id, gpu::ComparisonFunc* func) {
  return Lookup(kFilterComparisons, id, func);
}
bool KSConvertAddressMode(uint32_t id, gpu::AddressMode* mode) { return Lookup(kAddressModes, id, mode); }
bool KSConvertBlendFactor(uint32_t id, gpu::Blend* factor) { return Lookup(kBlendFactors, id, factor); }
bool KSConvertBlendOp(uint32_t id, gpu::BlendOp* op) { return Lookup(kBlendOps, id, op); }
bool KSConvertCompare(uint32_t id, gpu::ComparisonFunc* func) { return Lookup(kCompares, id, func); }
bool KSConvertStencilOp(uint32_t id, gpu::StencilOp* op) { return Lookup(kStencilOps, id, op); }

bool KSConvertSamplerDesc(const KSSamplerDesc& in, gpu::SamplerDesc* out) {
  gpu::SamplerDesc desc;
  if (!KSConvertFilter(in.filter, &desc.filter) || !KSConvertComparisonByFilter(in.filter, &desc.comparison) ||
      !KSConvertAddressMode(in.addressU, &desc.addressU) || !KSConvertAddressMode(in.addressV, &desc.addressV) ||
      !KSConvertAddressMode(in.addressW, &desc.addressW))
    return false;
  desc.mipLodBias = in.mipLodBias;
  desc.maxAnisotropy = in.maxAnisotropy;
  for (int i = 0; i < 4; ++i)
    desc.borderColor[i] = in.borderColor[i];
  desc.minLod = in.minLod;
  desc.maxLod = in.maxLod;
  *out = desc;
  return true;
}

bool KSConvertBlendDesc(const KSBlendDesc& in, gpu::BlendDesc* out) {
  gpu::BlendDesc desc;
  desc.alphaToCoverage = in.alphaToCoverage != 0;
  desc.independentBlend = in.independentBlend != 0;
  for (size_t i = 0; i < std::size(in.renderTargets); ++i)
    if (!ConvertBlendTarget(in.renderTargets[i], &desc.renderTargets[i])) return false;
  // Targets 4-7 are all zero, as the engine never describes them.
  for (size_t i = std::size(in.renderTargets); i < std::size(desc.renderTargets); ++i)
    desc.renderTargets[i] = {false,
                             gpu::Blend::Zero,
                             gpu::Blend::Zero,
                             gpu::BlendOp::Add,
                             gpu::Blend::Zero,
                             gpu::Blend::Zero,
                             gpu::BlendOp::Add,
                             0};
  *out = desc;
  return true;
}

bool KSConvertDepthStencilDesc(const KSDepthStencilDesc& in, gpu::DepthStencilDesc* out) {
  gpu::DepthStencilDesc desc;
  desc.depthEnable = in.depthEnable != 0;
  desc.depthWriteAll = in.depthWriteEnable != 0;
  desc.stencilEnable = in.stencilEnable != 0;
  desc.stencilReadMask = in.stencilReadMask;
  desc.stencilWriteMask = in.stencilWriteMask;
  if (!KSConvertCompare(in.depthFunc, &desc.depthFunc) ||
      !ConvertStencilFace(in.frontFailOp, in.frontDepthFailOp, in.frontPassOp, in.frontFunc, &desc.frontFace) ||
      !ConvertStencilFace(in.backFailOp, in.backDepthFailOp, in.backPassOp, in.backFunc, &desc.backFace))
    return false;
  *out = desc;
  return true;
}

bool KSConvertRasterizerDesc(const KSRasterizerDesc& in, gpu::RasterizerDesc* out) {
  gpu::RasterizerDesc desc;
  if (!Lookup(kFills, in.fill, &desc.fillMode) || !Lookup(kCulls, in.cull, &desc.cullMode)) return false;
  desc.frontCounterClockwise = true;
  desc.depthBias = in.depthBias;
  desc.depthBiasClamp = in.depthBiasClamp;
  desc.slopeScaledDepthBias = in.slopeScaledDepthBias;
  desc.depthClipEnable = in.depthClipEnable != 0;
  desc.scissorEnable = in.scissorEnable != 0;
  desc.multisampleEnable = in.multisampleEnable != 0;
  desc.antialiasedLineEnable = in.antialiasedLineEnable != 0;
  *out = desc;
  return true;
}

namespace {
bool Convert(const KSSamplerDesc& in, gpu::SamplerDesc* out) { return KSConvertSamplerDesc(in, out); }
bool Convert(const KSBlendDesc& in, gpu::BlendDesc* out) { return KSConvertBlendDesc(in, out); }
bool Convert(const KSDepthStencilDesc& in, gpu::DepthStencilDesc* out) { return KSConvertDepthStencilDesc(in, out); }
bool Convert(const KSRasterizerDesc& in, gpu::RasterizerDesc* out) { return KSConvertRasterizerDesc(in, out); }

gpu::Result Make(gpu::Device* d, const gpu::SamplerDesc& desc, gpu::SamplerState** out) {
  return d->CreateSamplerState(desc, out);
}
gpu::Result Make(gpu::Device* d, const gpu::BlendDesc& desc, gpu::BlendState** out) {
  return d->CreateBlendState(desc, out);
}
gpu::Result Make(gpu::Device* d, const gpu::DepthStencilDesc& desc, gpu::DepthStencilState** out) {
  return d->CreateDepthStencilState(desc, out);
}
gpu::Result Make(gpu::Device* d, const gpu::RasterizerDesc& desc, gpu::RasterizerState** out) {
  return d->CreateRasterizerState(desc, out);
}
} // namespace

template <int32_t Kind, class Desc, class Object> bool KSRenderState<Kind, Desc, Object>::Create(const Desc& desc) {
  state_.Reset();
  gpu::Device* device = GetDevice() ? GetDevice()->GetD3DDevice() : nullptr;
  if (!device) return false;
  std::remove_cvref_t<decltype(state_.Get()->GetDesc())> converted;
  if (!Convert(desc, &converted)) return false;
  return gpu::Succeeded(Make(device, converted, state_.Out()));
}

template class KSRenderState<KS_RESOURCE_SAMPLER_STATE, KSSamplerDesc, gpu::SamplerState>;
template class KSRenderState<KS_RESOURCE_BLEND_STATE, KSBlendDesc, gpu::BlendState>;
template class KSRenderState<KS_RESOURCE_DEPTH_STENCIL_STATE, KSDepthStencilDesc, gpu::DepthStencilState>;
template class KSRenderState<KS_RESOURCE_RASTERIZER_STATE, KSRasterizerDesc, gpu::RasterizerState>;

} // namespace KSGR
