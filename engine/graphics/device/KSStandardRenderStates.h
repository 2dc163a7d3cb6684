#pragma once
// The standard render-state set: a fixed catalogue of blend, depth-stencil,
// rasterizer and sampler states made once when the graphics system starts,
// which drawing code picks by slot instead of making states on the fly. The
// entity framework's shared state table and the text system's state set are
// this same object under their own names.
#include <cstdint>

#include "engine/graphics/device/KSRenderState.h"

namespace KSGR {

// Contract: made and released on the render thread; read by any thread that
// draws. Every state holds one reference. A state whose memory cannot be
// allocated stops the program with a message naming its slot.
class KSStandardRenderStates {
public:
  static constexpr int32_t kBlendVariantSlots = 29;
  // Blend index: 0-28 variant A (A1-A29), 29 inverse colour, 30-58 variant B
  // (B1-B29), 59 target-1 alpha.
  static constexpr int32_t kInverseColorBlend = 29;
  static constexpr int32_t kVariantBFirst = 30;
  static constexpr int32_t kTarget1AlphaBlend = 59;
  static constexpr int32_t kBlendStates = 60;
  static constexpr int32_t kDepthStencilStates = 13;
  static constexpr int32_t kRasterizerStates = 19;
  static constexpr int32_t kSamplerStates = 20;

  // allocator null = the graphics object allocator.
  KSStandardRenderStates(KSDrawDevice* device, KSKR::KSAllocator* allocator);
  ~KSStandardRenderStates();
  KSStandardRenderStates(const KSStandardRenderStates&) = delete;
  KSStandardRenderStates& operator=(const KSStandardRenderStates&) = delete;

  // Drops the sampler states and clears their slots.
  void ReleaseSamplers();

  KSBlendState* GetBlendState(int32_t index) const;
  KSDepthStencilState* GetDepthStencilState(int32_t index) const;
  KSRasterizerState* GetRasterizerState(int32_t index) const;
  KSSamplerState11* GetSamplerState(int32_t index) const;
  const KSSamplerDesc& GetSamplerDesc(int32_t index) const;
  KSDrawDevice* GetDevice() const { return device_; }

  // The descriptors of each slot, as made.
  static KSBlendDesc BlendDescOf(int32_t index);
  static KSDepthStencilDesc DepthStencilDescOf(int32_t index);
  static KSRasterizerDesc RasterizerDescOf(int32_t index);
  static KSSamplerDesc SamplerDescOf(int32_t index);

private:
  void ReleaseAll();
  template <class State, class Desc> State* Make(const Desc& desc, const char* kind, int32_t slot);

  KSDrawDevice* device_;
  KSBlendState* blend_[kBlendStates] = {};
  KSDepthStencilState* depthStencil_[kDepthStencilStates] = {};
  KSRasterizerState* rasterizer_[kRasterizerStates] = {};
  KSSamplerState11* samplers_[kSamplerStates] = {};
  KSSamplerDesc samplerDescs_[kSamplerStates] = {};
  KSKR::KSAllocator* allocator_;
};

// The names other parts of the engine use for the same set.
using KSRenderStateSet = KSStandardRenderStates;

} // namespace KSGR

namespace KSHG {
using HGSharedRenderStates = KSGR::KSStandardRenderStates;
} // namespace KSHG
