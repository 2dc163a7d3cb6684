// This file implements the draw-plan nodes that copy data in: the tiled
// target, the flush node and the stretch node, and the end-of-stream node.
#include "engine/graphics/plan/HGDrawPlan.h"

#include <algorithm>

namespace KSHG {

HGDrawPlan_None& HGDrawPlan_None::GetInstance() {
  static HGDrawPlan_None* const instance = new HGDrawPlan_None();
  return *instance;
}

HGDrawPlan_BeginPredicatedTilingTargetSurface::HGDrawPlan_BeginPredicatedTilingTargetSurface(
    uint32_t colour, uint32_t depth, uint32_t resolveColour, uint32_t resolveDepth, uint32_t count,
    const HGTilingParameters& tiling, const HGTilingParameters& resolve)
    : m_hRenderTargetSurfaceEntity(colour), m_hDepthStencilSurfaceEntity(depth), m_hResolveTextureEntity(resolveColour),
      m_hResolveDepthStencilTextureEntity(resolveDepth) {
  SetTiling(count, tiling, resolve);
}

void HGDrawPlan_BeginPredicatedTilingTargetSurface::SetTiling(uint32_t count, const HGTilingParameters& tiling,
                                                              const HGTilingParameters& resolve) {
  m_rectNum = std::min(count, kHGDrawPlanMaxTiles);
  m_tilingFlag = tiling.flags;
  m_resolveFlag = resolve.flags;
  m_tilingClearZ = tiling.clearZ;
  m_resolveClearZ = resolve.clearZ;
  m_tilingClearStencil = tiling.clearStencil;
  m_resolveClearStencil = resolve.clearStencil;
  auto copyColor = [](float* to, const float* from) {
    for (int i = 0; i < 4; ++i)
      to[i] = from ? from[i] : 0.0f;
  };
  copyColor(m_tilingClearColor, tiling.clearColor);
  copyColor(m_resolveClearColor, resolve.clearColor);
  m_isExistResolveClearParam = resolve.clearParam ? 1 : 0;
  for (int i = 0; i < 3; ++i)
    m_resolveClearParam[i] = resolve.clearParam ? resolve.clearParam[i] : 0;
  for (uint32_t i = 0; i < kHGDrawPlanMaxTiles; ++i) {
    m_tilingRectArray[i] = tiling.rects && i < m_rectNum ? tiling.rects[i] : HGTargetRect{};
    m_resolveRectArray[i] = resolve.rects && i < m_rectNum ? resolve.rects[i] : HGTargetRect{};
  }
}

void HGDrawPlan_BeginPredicatedTilingTargetSurface::SetHandles(uint32_t colour, uint32_t depth, uint32_t resolveColour,
                                                               uint32_t resolveDepth) {
  m_hRenderTargetSurfaceEntity = colour;
  m_hDepthStencilSurfaceEntity = depth;
  m_hResolveTextureEntity = resolveColour;
  m_hResolveDepthStencilTextureEntity = resolveDepth;
}

void HGDrawPlan_BeginPredicatedTilingTargetSurface::UpdateTiling(uint32_t count, const HGTilingParameters& tiling,
                                                                 const HGTilingParameters& resolve) {
  const uint32_t kept[3] = {m_resolveClearParam[0], m_resolveClearParam[1], m_resolveClearParam[2]};
  HGTargetRect tilingRects[kHGDrawPlanMaxTiles];
  HGTargetRect resolveRects[kHGDrawPlanMaxTiles];
  std::copy(m_tilingRectArray, m_tilingRectArray + kHGDrawPlanMaxTiles, tilingRects);
  std::copy(m_resolveRectArray, m_resolveRectArray + kHGDrawPlanMaxTiles, resolveRects);
  SetTiling(count, tiling, resolve);
  for (uint32_t i = m_rectNum; i < kHGDrawPlanMaxTiles; ++i) {
    m_tilingRectArray[i] = tilingRects[i];
    m_resolveRectArray[i] = resolveRects[i];
  }
  if (!resolve.clearParam) std::copy(kept, kept + 3, m_resolveClearParam);
}

void HGDrawPlan_BeginFlushRenderTarget::Set(uint32_t surface, uint32_t texture, uint32_t flag,
                                            const HGTargetRect* srcRect, const HGTargetPoint* dstPoint,
                                            uint32_t mipLevel, uint32_t sliceOrFace, const HGFlushParameters* param,
                                            uint8_t isAsync) {
  m_hSurfaceEntity = surface;
  m_hTextureEntity = texture;
  m_flag = flag;
  m_defaultFlags = 0;
  if (srcRect)
    m_srcRect = *srcRect;
  else
    m_defaultFlags |= kDefaultSrcRect;
  if (dstPoint)
    m_dstPoint = *dstPoint;
  else
    m_defaultFlags |= kDefaultDstPoint;
  m_dstMipLevel = mipLevel;
  m_dstSliceOrFace = sliceOrFace;
  if (param) {
    m_param = *param;
    if (param->clearColor) {
      std::copy(param->clearColor, param->clearColor + 4, m_clearColor);
      m_param.clearColor = m_clearColor;
    }
  } else {
    m_defaultFlags |= kDefaultParam;
  }
  m_isAsync = isAsync;
}

HGDrawPlan_BeginFlushRenderTarget::HGDrawPlan_BeginFlushRenderTarget(uint32_t surface, uint32_t texture, uint32_t flag,
                                                                     const HGTargetRect* srcRect,
                                                                     const HGTargetPoint* dstPoint, uint32_t mipLevel,
                                                                     uint32_t sliceOrFace,
                                                                     const HGFlushParameters* param, uint8_t isAsync)
    : m_hSurfaceEntity(surface), m_hTextureEntity(texture), m_flag(flag),
      m_srcRect(srcRect ? *srcRect : HGTargetRect{}), m_dstPoint(dstPoint ? *dstPoint : HGTargetPoint{}),
      m_dstMipLevel(mipLevel), m_dstSliceOrFace(sliceOrFace), m_param(param ? *param : HGFlushParameters{}),
      m_isAsync(isAsync) {
  if (!srcRect) m_defaultFlags |= kDefaultSrcRect;
  if (!dstPoint) m_defaultFlags |= kDefaultDstPoint;
  if (!param) m_defaultFlags |= kDefaultParam;
  // The recorder's colour lives only as long as its command: keep a copy.
  if (param && param->clearColor) {
    std::copy(param->clearColor, param->clearColor + 4, m_clearColor);
    m_param.clearColor = m_clearColor;
  }
}

HGDrawPlan_BeginStretchRect::HGDrawPlan_BeginStretchRect(uint32_t src, uint32_t dst, const HGTargetRect* srcRect,
                                                         const HGTargetRect* dstRect, const uint32_t parameters[3])
    : m_hSrcEntity(src), m_hDstEntity(dst), m_stretchParameters{parameters[0], parameters[1], parameters[2]} {
  if (srcRect)
    m_srcRect = *srcRect;
  else
    m_defaultFlags |= 1;
  if (dstRect)
    m_dstRect = *dstRect;
  else
    m_defaultFlags |= 2;
}

} // namespace KSHG
