#pragma once
// Draw-plan command nodes: the words of the render thread's script for one
// frame or pass. A node carries a kind word (category << 16 | command id)
// and the parameters of its command; Begin and End nodes bracket a block,
// Add nodes set a parameter of the innermost open block. Draw-plan entities
// own the nodes they append; the lexer reads them in order.
//
// Contract: nodes never change after they are appended (the command entities
// of later work change their embedded nodes through the write accessors);
// they are read by the render thread and, under deferred blocks, by the HG
// workers, without locks. An optional value's accessor answers null when the
// value was not given.
#include <cstdint>
#include <cstring>

#include "engine/graphics/resource/HGSurfaceEntity.h"
#include "engine/graphics/resource/HGTextureEntity.h"

namespace KSHG {

enum HGDrawPlanCategory : uint32_t {
  kHGDrawPlanCategoryNone = 0,
  kHGDrawPlanCategoryBegin = 1,
  kHGDrawPlanCategoryEnd = 2,
  kHGDrawPlanCategoryAdd = 3,
};

enum HGDrawPlanCommandId : uint32_t {
  kHGDrawPlanDrawPlan = 1,
  kHGDrawPlanTargetSurface = 2,
  kHGDrawPlanPredicatedTilingTargetSurface = 3,
  kHGDrawPlanTargetCamera = 4,
  kHGDrawPlanTargetScene = 5,
  kHGDrawPlanCreateRenderTarget = 6,
  kHGDrawPlanDestroyRenderTarget = 7,
  kHGDrawPlanFlushRenderTarget = 8,
  kHGDrawPlanClearRenderTarget = 9,
  kHGDrawPlanClearRenderTargetIndex = 10,
  kHGDrawPlanCustomCommand = 11,
  kHGDrawPlanScreenShot = 12,
  kHGDrawPlanCullingCamera = 13,
  kHGDrawPlanLight = 14,
  kHGDrawPlanDrawContextFactory = 15,
  kHGDrawPlanCollectorFactory = 16,
  kHGDrawPlanDrawStageMask = 17,
  kHGDrawPlanDrawGroupMask = 18,
  kHGDrawPlanViewport = 19,
  kHGDrawPlanViewportRect = 20,
  kHGDrawPlanViewportZ = 21,
  kHGDrawPlanSurfaceViewportRect = 22,
  kHGDrawPlanTextureViewportRect = 23,
  kHGDrawPlanScissorBox = 24,
  kHGDrawPlanSurfaceScissorBox = 25,
  kHGDrawPlanTextureScissorBox = 26,
  kHGDrawPlanSwapTexture = 27,
  kHGDrawPlanFlushRenderTargetOwn = 28,
  kHGDrawPlanStretchRect = 29,
  kHGDrawPlanPushMarker = 30,
  kHGDrawPlanPopMarker = 31,
  kHGDrawPlanPrecompiledDrawPlan = 32,
  kHGDrawPlanDeferredDrawPlan = 33,
  kHGDrawPlanBeginFrame = 34,
  kHGDrawPlanEnableObjectIds = 35,
  kHGDrawPlanDisableObjectIds = 36,
  kHGDrawPlanSetCheckerboardState = 37,
  kHGDrawPlanFlipSurface = 38,
  kHGDrawPlanDecompressDepthSurface = 39,
};

constexpr uint32_t HGDrawPlanKind(uint32_t category, uint32_t id) { return category << 16 | id; }
constexpr uint32_t kHGDrawPlanCategoryMask = 0xFFFF0000u;
constexpr uint32_t kHGDrawPlanIdMask = 0xFFFFu;
constexpr uint32_t kHGDrawPlanMaxTiles = 16;

class HGDrawPlan {
public:
  explicit HGDrawPlan(uint32_t kind) : m_kind(kind) {}
  HGDrawPlan(const HGDrawPlan&) = delete;
  HGDrawPlan& operator=(const HGDrawPlan&) = delete;
  virtual ~HGDrawPlan() = default;
  // Node dumps print nothing in this system.
  virtual void Dump() const {}
  void Print() const { Dump(); }

  uint32_t GetId() const { return m_kind & kHGDrawPlanIdMask; }
  uint32_t GetCategory() const { return m_kind >> 16; }

  // Read directly by the lexer and the parser.
  const uint32_t m_kind;
};

template <uint32_t Id> class HGDrawPlan_Begin : public HGDrawPlan {
public:
  HGDrawPlan_Begin() : HGDrawPlan(HGDrawPlanKind(kHGDrawPlanCategoryBegin, Id)) {}
};
template <uint32_t Id> class HGDrawPlan_End : public HGDrawPlan {
public:
  HGDrawPlan_End() : HGDrawPlan(HGDrawPlanKind(kHGDrawPlanCategoryEnd, Id)) {}
};
template <uint32_t Id> class HGDrawPlan_Add : public HGDrawPlan {
public:
  HGDrawPlan_Add() : HGDrawPlan(HGDrawPlanKind(kHGDrawPlanCategoryAdd, Id)) {}
};

// The end of every node stream: one immortal object.
class HGDrawPlan_None : public HGDrawPlan {
public:
  static HGDrawPlan_None& GetInstance();

private:
  HGDrawPlan_None() : HGDrawPlan(0) {}
};

// A node whose only parameter is one 32-bit value (a handle, index or mask).
template <class Base> class HGDrawPlanValueNode : public Base {
public:
  explicit HGDrawPlanValueNode(uint32_t value = 0) : m_value(value) {}
  uint32_t GetValue() const { return m_value; }
  void SetValue(uint32_t value) { m_value = value; }

private:
  uint32_t m_value;
};

// Blocks and their ends.
using HGDrawPlan_BeginDrawPlan = HGDrawPlan_Begin<kHGDrawPlanDrawPlan>;
using HGDrawPlan_EndDrawPlan = HGDrawPlan_End<kHGDrawPlanDrawPlan>;
using HGDrawPlan_EndTargetSurface = HGDrawPlan_End<kHGDrawPlanTargetSurface>;
using HGDrawPlan_EndPredicatedTilingTargetSurface = HGDrawPlan_End<kHGDrawPlanPredicatedTilingTargetSurface>;
using HGDrawPlan_EndTargetCamera = HGDrawPlan_End<kHGDrawPlanTargetCamera>;
using HGDrawPlan_EndTargetScene = HGDrawPlan_End<kHGDrawPlanTargetScene>;
using HGDrawPlan_BeginDeferredDrawPlan = HGDrawPlan_Begin<kHGDrawPlanDeferredDrawPlan>;
using HGDrawPlan_EndDeferredDrawPlan = HGDrawPlan_End<kHGDrawPlanDeferredDrawPlan>;
using HGDrawPlan_BeginBeginFrame = HGDrawPlan_Begin<kHGDrawPlanBeginFrame>;
using HGDrawPlan_BeginEnableObjectIds = HGDrawPlan_Begin<kHGDrawPlanEnableObjectIds>;
using HGDrawPlan_BeginDisableObjectIds = HGDrawPlan_Begin<kHGDrawPlanDisableObjectIds>;

class HGDrawPlan_AddDrawPlan : public HGDrawPlan_Add<kHGDrawPlanDrawPlan> {
public:
  HGDrawPlan_AddDrawPlan(uint32_t plan, uint32_t include, uint32_t argument)
      : m_hDrawPlanEntity(plan), m_hDrawPlanIncludeEntity(include), m_includeArgument(argument) {}
  uint32_t GetDrawPlanEntity() const { return m_hDrawPlanEntity; }
  uint32_t GetDrawPlanIncludeEntity() const { return m_hDrawPlanIncludeEntity; }
  uint32_t GetIncludeArgument() const { return m_includeArgument; }
  void SetDrawPlanEntity(uint32_t handle) { m_hDrawPlanEntity = handle; }
  void Set(uint32_t plan, uint32_t include, uint32_t argument) {
    m_hDrawPlanEntity = plan;
    m_hDrawPlanIncludeEntity = include;
    m_includeArgument = argument;
  }

private:
  uint32_t m_hDrawPlanEntity;
  uint32_t m_hDrawPlanIncludeEntity;
  uint32_t m_includeArgument;
};

class HGDrawPlan_BeginTargetSurface : public HGDrawPlan_Begin<kHGDrawPlanTargetSurface> {
public:
  HGDrawPlan_BeginTargetSurface(uint32_t colour, uint32_t depth, uint32_t argument)
      : m_hRenderTargetSurfaceEntity(colour), m_hDepthStencilSurfaceEntity(depth), m_targetSurfaceArgument(argument) {}
  uint32_t GetRenderTargetSurfaceEntity() const { return m_hRenderTargetSurfaceEntity; }
  uint32_t GetDepthStencilSurfaceEntity() const { return m_hDepthStencilSurfaceEntity; }
  uint32_t GetTargetSurfaceArgument() const { return m_targetSurfaceArgument; }
  void Set(uint32_t colour, uint32_t depth, uint32_t argument) {
    m_hRenderTargetSurfaceEntity = colour;
    m_hDepthStencilSurfaceEntity = depth;
    m_targetSurfaceArgument = argument;
  }

private:
  uint32_t m_hRenderTargetSurfaceEntity;
  uint32_t m_hDepthStencilSurfaceEntity;
  uint32_t m_targetSurfaceArgument;
};

class HGDrawPlan_AddTargetSurface : public HGDrawPlan_Add<kHGDrawPlanTargetSurface> {
public:
  static constexpr uint32_t kDepthStencilIndex = 4;
  static constexpr uint32_t kObjectIdIndex = 7;
  HGDrawPlan_AddTargetSurface(uint32_t index, uint32_t surface)
      : m_renderTargetIndex(index), m_hTargetSurfaceEntity(surface) {}
  uint32_t GetRenderTargetIndex() const { return m_renderTargetIndex; }
  uint32_t GetTargetSurfaceEntity() const { return m_hTargetSurfaceEntity; }
  void Set(uint32_t index, uint32_t surface) {
    m_renderTargetIndex = index;
    m_hTargetSurfaceEntity = surface;
  }

private:
  uint32_t m_renderTargetIndex;
  uint32_t m_hTargetSurfaceEntity;
};

// The two parameter records of a tiled target, as a recorder hands them over.
struct HGTilingParameters {
  uint32_t flags;
  const HGTargetRect* rects;
  const float* clearColor;
  float clearZ;
  uint32_t clearStencil;
  const uint32_t* clearParam;
};

class alignas(16) HGDrawPlan_BeginPredicatedTilingTargetSurface
    : public HGDrawPlan_Begin<kHGDrawPlanPredicatedTilingTargetSurface> {
public:
  // The surfaces and textures, then the count (at most 16; more is clamped
  // here, the append refuses it before) and the two records whose data the
  // node copies.
  HGDrawPlan_BeginPredicatedTilingTargetSurface(uint32_t colour, uint32_t depth, uint32_t resolveColour,
                                                uint32_t resolveDepth, uint32_t count, const HGTilingParameters& tiling,
                                                const HGTilingParameters& resolve);
  // Refills the tiles and both records as the constructor does.
  void SetTiling(uint32_t count, const HGTilingParameters& tiling, const HGTilingParameters& resolve);
  // A command entity's update: the handles, then the records; tiles from
  // the count on and an absent resolve clear parameter keep what they held.
  void SetHandles(uint32_t colour, uint32_t depth, uint32_t resolveColour, uint32_t resolveDepth);
  void UpdateTiling(uint32_t count, const HGTilingParameters& tiling, const HGTilingParameters& resolve);

  uint32_t GetRenderTargetSurfaceEntity() const { return m_hRenderTargetSurfaceEntity; }
  uint32_t GetDepthStencilSurfaceEntity() const { return m_hDepthStencilSurfaceEntity; }
  uint32_t GetResolveTextureEntity() const { return m_hResolveTextureEntity; }
  uint32_t GetResolveDepthStencilTextureEntity() const { return m_hResolveDepthStencilTextureEntity; }
  uint32_t GetTilingFlag() const { return m_tilingFlag; }
  uint32_t GetResolveFlag() const { return m_resolveFlag; }
  uint32_t GetRectNum() const { return m_rectNum; }
  const HGTargetRect* GetTilingRectArray() const { return m_tilingRectArray; }
  const HGTargetRect* GetResolveRectArray() const { return m_resolveRectArray; }
  float GetTilingClearZ() const { return m_tilingClearZ; }
  float GetResolveClearZ() const { return m_resolveClearZ; }
  uint32_t GetTilingClearStencil() const { return m_tilingClearStencil; }
  uint32_t GetResolveClearStencil() const { return m_resolveClearStencil; }
  const float* GetTilingClearColor() const { return m_tilingClearColor; }
  const float* GetResolveClearColor() const { return m_resolveClearColor; }
  const uint32_t* GetResolveClearParam() const {
    return m_isExistResolveClearParam == 1 ? m_resolveClearParam : nullptr;
  }

private:
  uint32_t m_hRenderTargetSurfaceEntity;
  uint32_t m_hDepthStencilSurfaceEntity;
  uint32_t m_hResolveTextureEntity;
  uint32_t m_hResolveDepthStencilTextureEntity;
  uint32_t m_tilingFlag = 0;
  uint32_t m_resolveFlag = 0;
  uint8_t m_isExistResolveClearParam = 0;
  uint32_t m_rectNum = 0;
  HGTargetRect m_tilingRectArray[kHGDrawPlanMaxTiles] = {};
  HGTargetRect m_resolveRectArray[kHGDrawPlanMaxTiles] = {};
  float m_tilingClearZ = 0;
  float m_resolveClearZ = 0;
  uint32_t m_tilingClearStencil = 0;
  uint32_t m_resolveClearStencil = 0;
  float m_tilingClearColor[4] = {};
  float m_resolveClearColor[4] = {};
  uint32_t m_resolveClearParam[3] = {};
};

class HGDrawPlan_BeginTargetCamera : public HGDrawPlanValueNode<HGDrawPlan_Begin<kHGDrawPlanTargetCamera>> {
public:
  using HGDrawPlanValueNode::HGDrawPlanValueNode;
  uint32_t GetCameraEntity() const { return GetValue(); }
};
class HGDrawPlan_BeginTargetScene : public HGDrawPlanValueNode<HGDrawPlan_Begin<kHGDrawPlanTargetScene>> {
public:
  using HGDrawPlanValueNode::HGDrawPlanValueNode;
  uint32_t GetSceneEntity() const { return GetValue(); }
};

// Leaf commands naming one entity.
template <uint32_t Id> class HGDrawPlanLeafHandleNode : public HGDrawPlanValueNode<HGDrawPlan_Begin<Id>> {
public:
  using HGDrawPlanValueNode<HGDrawPlan_Begin<Id>>::HGDrawPlanValueNode;
  uint32_t GetEntity() const { return this->GetValue(); }
};
using HGDrawPlan_BeginCreateRenderTarget = HGDrawPlanLeafHandleNode<kHGDrawPlanCreateRenderTarget>;
using HGDrawPlan_BeginDestroyRenderTarget = HGDrawPlanLeafHandleNode<kHGDrawPlanDestroyRenderTarget>;
using HGDrawPlan_BeginCustomCommand = HGDrawPlanLeafHandleNode<kHGDrawPlanCustomCommand>;
using HGDrawPlan_BeginScreenShot = HGDrawPlanLeafHandleNode<kHGDrawPlanScreenShot>;
using HGDrawPlan_BeginPrecompiledDrawPlan = HGDrawPlanLeafHandleNode<kHGDrawPlanPrecompiledDrawPlan>;
using HGDrawPlan_BeginFlipSurface = HGDrawPlanLeafHandleNode<kHGDrawPlanFlipSurface>;
using HGDrawPlan_BeginDecompressDepthSurface = HGDrawPlanLeafHandleNode<kHGDrawPlanDecompressDepthSurface>;

// The flush node's 40-byte parameter block. Only the clear-colour pointer is
// interpreted here: the node keeps its own copy of the colour.
struct HGFlushParameters {
  uint64_t first;
  const float* clearColor;
  uint8_t middle[16];
  uint64_t last;
};
static_assert(sizeof(HGFlushParameters) == 40, "the flush parameter block is 40 bytes");

class alignas(16) HGDrawPlan_BeginFlushRenderTarget : public HGDrawPlan_Begin<kHGDrawPlanFlushRenderTarget> {
public:
  static constexpr uint32_t kDefaultSrcRect = 1;
  static constexpr uint32_t kDefaultDstPoint = 2;
  static constexpr uint32_t kDefaultParam = 4;
  // Null optional arguments are "not given".
  HGDrawPlan_BeginFlushRenderTarget(uint32_t surface, uint32_t texture, uint32_t flag, const HGTargetRect* srcRect,
                                    const HGTargetPoint* dstPoint, uint32_t mipLevel, uint32_t sliceOrFace,
                                    const HGFlushParameters* param, uint8_t isAsync);
  uint32_t GetSurfaceEntity() const { return m_hSurfaceEntity; }
  uint32_t GetTextureEntity() const { return m_hTextureEntity; }
  uint32_t GetFlag() const { return m_flag; }
  // A command entity's update: a value not given keeps its storage and only
  // its flag bit changes; the colour is copied only when the block has one.
  void Set(uint32_t surface, uint32_t texture, uint32_t flag, const HGTargetRect* srcRect,
           const HGTargetPoint* dstPoint, uint32_t mipLevel, uint32_t sliceOrFace, const HGFlushParameters* param,
           uint8_t isAsync);
  const HGTargetRect* GetSrcRect() const { return m_defaultFlags & kDefaultSrcRect ? nullptr : &m_srcRect; }
  const HGTargetPoint* GetDstPoint() const { return m_defaultFlags & kDefaultDstPoint ? nullptr : &m_dstPoint; }
  uint32_t GetDstMipLevel() const { return m_dstMipLevel; }
  uint32_t GetDstSliceOrFace() const { return m_dstSliceOrFace; }
  const HGFlushParameters* GetParam() const { return m_defaultFlags & kDefaultParam ? nullptr : &m_param; }
  const float* GetClearColor() const { return m_clearColor; }
  uint32_t GetDefaultFlags() const { return m_defaultFlags; }
  uint8_t IsAsync() const { return m_isAsync; }

private:
  uint32_t m_hSurfaceEntity;
  uint32_t m_hTextureEntity;
  uint32_t m_flag;
  HGTargetRect m_srcRect;
  HGTargetPoint m_dstPoint;
  uint32_t m_dstMipLevel;
  uint32_t m_dstSliceOrFace;
  HGFlushParameters m_param;
  float m_clearColor[4] = {};
  uint32_t m_defaultFlags = 0;
  uint8_t m_isAsync;
};

class HGDrawPlan_BeginClearRenderTarget : public HGDrawPlan_Begin<kHGDrawPlanClearRenderTarget> {
public:
  HGDrawPlan_BeginClearRenderTarget(uint32_t flag, uint32_t color, float depth, uint32_t stencil)
      : m_clearFlag(flag), m_color(color), m_depth(depth), m_stencil(stencil) {}
  uint32_t GetClearFlag() const { return m_clearFlag; }
  const uint32_t* GetColor() const { return &m_color; }
  float GetDepth() const { return m_depth; }
  uint32_t GetStencil() const { return m_stencil; }
  void Set(uint32_t flag, uint32_t color, float depth, uint32_t stencil) {
    m_clearFlag = flag;
    m_color = color;
    m_depth = depth;
    m_stencil = stencil;
  }

private:
  uint32_t m_clearFlag;
  uint32_t m_color;
  float m_depth;
  uint32_t m_stencil;
};

class HGDrawPlan_BeginClearRenderTargetIndex : public HGDrawPlan_Begin<kHGDrawPlanClearRenderTargetIndex> {
public:
  HGDrawPlan_BeginClearRenderTargetIndex(uint32_t index, uint32_t color) : m_index(index), m_color(color) {}
  uint32_t GetIndex() const { return m_index; }
  const uint32_t* GetColor() const { return &m_color; }

private:
  uint32_t m_index;
  uint32_t m_color;
};

class HGDrawPlan_BeginFlushRenderTarget_Own : public HGDrawPlan_Begin<kHGDrawPlanFlushRenderTargetOwn> {
public:
  HGDrawPlan_BeginFlushRenderTarget_Own(uint32_t surface, const HGTargetRect* srcRect)
      : m_hSurfaceEntity(surface), m_srcRect(srcRect ? *srcRect : HGTargetRect{}), m_IsDefaultSrcRect(srcRect ? 0 : 1) {
  }
  uint32_t GetSurfaceEntity() const { return m_hSurfaceEntity; }
  const HGTargetRect* GetSrcRect() const { return m_IsDefaultSrcRect & 1 ? nullptr : &m_srcRect; }

private:
  uint32_t m_hSurfaceEntity;
  HGTargetRect m_srcRect;
  uint32_t m_IsDefaultSrcRect;
};

class HGDrawPlan_BeginStretchRect : public HGDrawPlan_Begin<kHGDrawPlanStretchRect> {
public:
  HGDrawPlan_BeginStretchRect(uint32_t src, uint32_t dst, const HGTargetRect* srcRect, const HGTargetRect* dstRect,
                              const uint32_t parameters[3]);
  uint32_t GetSrcEntity() const { return m_hSrcEntity; }
  uint32_t GetDstEntity() const { return m_hDstEntity; }
  const HGTargetRect* GetSrcRect() const { return m_defaultFlags & 1 ? nullptr : &m_srcRect; }
  const HGTargetRect* GetDstRect() const { return m_defaultFlags & 2 ? nullptr : &m_dstRect; }
  const uint32_t* GetStretchParameters() const { return m_stretchParameters; }

private:
  uint32_t m_hSrcEntity;
  uint32_t m_hDstEntity;
  HGTargetRect m_srcRect = {};
  HGTargetRect m_dstRect = {};
  uint32_t m_stretchParameters[3];
  // Bit 0: no source rectangle; bit 1: no destination rectangle.
  uint32_t m_defaultFlags = 0;
};

class HGDrawPlan_BeginSetCheckerboardState : public HGDrawPlan_Begin<kHGDrawPlanSetCheckerboardState> {
public:
  HGDrawPlan_BeginSetCheckerboardState(uint8_t enable, uint8_t parameter)
      : m_checkerboardEnable(enable), m_checkerboardParameter(parameter) {}
  uint8_t GetCheckerboardEnable() const { return m_checkerboardEnable; }
  uint8_t GetCheckerboardParameter() const { return m_checkerboardParameter; }

private:
  uint8_t m_checkerboardEnable;
  uint8_t m_checkerboardParameter;
};

// The End of every leaf command.
template <uint32_t Id> using HGDrawPlanLeafEnd = HGDrawPlan_End<Id>;

// Add nodes.
template <uint32_t Id> class HGDrawPlanAddValueNode : public HGDrawPlanValueNode<HGDrawPlan_Add<Id>> {
public:
  using HGDrawPlanValueNode<HGDrawPlan_Add<Id>>::HGDrawPlanValueNode;
};
using HGDrawPlan_AddCullingCamera = HGDrawPlanAddValueNode<kHGDrawPlanCullingCamera>;
using HGDrawPlan_AddLight = HGDrawPlanAddValueNode<kHGDrawPlanLight>;
using HGDrawPlan_AddDrawContextFactory = HGDrawPlanAddValueNode<kHGDrawPlanDrawContextFactory>;
using HGDrawPlan_AddCollectorFactory = HGDrawPlanAddValueNode<kHGDrawPlanCollectorFactory>;
using HGDrawPlan_AddDrawStageMask = HGDrawPlanAddValueNode<kHGDrawPlanDrawStageMask>;
using HGDrawPlan_AddDrawGroupMask = HGDrawPlanAddValueNode<kHGDrawPlanDrawGroupMask>;
using HGDrawPlan_AddSurfaceViewportRect = HGDrawPlanAddValueNode<kHGDrawPlanSurfaceViewportRect>;
using HGDrawPlan_AddTextureViewportRect = HGDrawPlanAddValueNode<kHGDrawPlanTextureViewportRect>;
using HGDrawPlan_AddSurfaceScissorBox = HGDrawPlanAddValueNode<kHGDrawPlanSurfaceScissorBox>;
using HGDrawPlan_AddTextureScissorBox = HGDrawPlanAddValueNode<kHGDrawPlanTextureScissorBox>;
using HGDrawPlan_AddSwapTexture = HGDrawPlanAddValueNode<kHGDrawPlanSwapTexture>;

struct HGDrawPlanViewport {
  HGTargetRect rect;
  float minZ;
  float maxZ;
};

class HGDrawPlan_AddViewport : public HGDrawPlan_Add<kHGDrawPlanViewport> {
public:
  explicit HGDrawPlan_AddViewport(const HGDrawPlanViewport& viewport) : m_viewport(viewport) {}
  const HGDrawPlanViewport* GetViewport() const { return &m_viewport; }
  void SetViewport(const HGDrawPlanViewport& viewport) { m_viewport = viewport; }

private:
  HGDrawPlanViewport m_viewport;
};
class HGDrawPlan_AddViewportRect : public HGDrawPlan_Add<kHGDrawPlanViewportRect> {
public:
  explicit HGDrawPlan_AddViewportRect(const HGTargetRect& rect) : m_viewportRect(rect) {}
  const HGTargetRect* GetViewportRect() const { return &m_viewportRect; }
  void SetViewportRect(const HGTargetRect& rect) { m_viewportRect = rect; }

private:
  HGTargetRect m_viewportRect;
};
class HGDrawPlan_AddViewportZ : public HGDrawPlan_Add<kHGDrawPlanViewportZ> {
public:
  HGDrawPlan_AddViewportZ(float nearZ, float farZ) : m_viewportNearZ(nearZ), m_viewportFarZ(farZ) {}
  float GetViewportNearZ() const { return m_viewportNearZ; }
  float GetViewportFarZ() const { return m_viewportFarZ; }
  void SetViewportZ(float nearZ, float farZ) {
    m_viewportNearZ = nearZ;
    m_viewportFarZ = farZ;
  }

private:
  float m_viewportNearZ;
  float m_viewportFarZ;
};
class HGDrawPlan_AddScissorBox : public HGDrawPlan_Add<kHGDrawPlanScissorBox> {
public:
  explicit HGDrawPlan_AddScissorBox(const HGTargetRect& rect) : m_scissorBox(rect) {}
  const HGTargetRect* GetScissorBox() const { return &m_scissorBox; }
  void SetScissorBox(const HGTargetRect& rect) { m_scissorBox = rect; }

private:
  HGTargetRect m_scissorBox;
};

} // namespace KSHG
