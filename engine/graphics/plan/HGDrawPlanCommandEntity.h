#pragma once
// Draw-plan command entities: one draw-plan command held as a fixed member
// of an entity with a stable handle. A plan includes the entity by naming
// it in an AddDrawPlan node; the walk then yields the entity's node (or its
// Begin and End nodes, back to back) at that place. The main thread changes
// the command's parameters with one recorded command of the member's kind,
// or switches it off with kind 21, without rebuilding any plan.
//
// Contract: render thread only. The nodes are never allocated separately;
// a parameter command is applied in place and whole: a payload too short for
// its fields (or a tiled target with more than 16 tiles) changes nothing.
// Handles in the payloads are stored unchanged and never looked up here.
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "engine/graphics/plan/HGDrawPlanEntity.h"

namespace KSHG {

// A member holding one node: a leaf, or the Begin or End half of a block.
template <class Node> class HGDrawPlanLeafCommandEntity : public HGDrawPlanContainerEntity {
public:
  template <class... Args>
  HGDrawPlanLeafCommandEntity(HGSystem* system, uint32_t handle, Args&&... args)
      : HGDrawPlanContainerEntity(system, handle), m_node(std::forward<Args>(args)...) {}
  const HGDrawPlan* GetNode(uint32_t index) const override { return index == 0 ? &m_node : nullptr; }
  const Node& GetCommandNode() const { return m_node; }

protected:
  Node m_node;
};

// A member holding a whole block command: its Begin node, then its End node.
template <class BeginNode, class EndNode> class HGDrawPlanBlockCommandEntity : public HGDrawPlanContainerEntity {
public:
  template <class... Args>
  HGDrawPlanBlockCommandEntity(HGSystem* system, uint32_t handle, Args&&... args)
      : HGDrawPlanContainerEntity(system, handle), m_beginNode(std::forward<Args>(args)...) {}
  const HGDrawPlan* GetNode(uint32_t index) const override {
    return index == 0 ? static_cast<const HGDrawPlan*>(&m_beginNode) : index == 1 ? &m_endNode : nullptr;
  }
  const BeginNode& GetCommandNode() const { return m_beginNode; }

protected:
  BeginNode m_beginNode;
  EndNode m_endNode;
};

// The tiled target's member: its Begin node, then the viewport and the
// scissor box of the resolve texture, so that the body of a plan including
// it draws at the texture's size.
class HGDrawPlanTiledCommandEntity : public HGDrawPlanContainerEntity {
public:
  HGDrawPlanTiledCommandEntity(HGSystem* system, uint32_t handle, const HGTilingParameters& fresh)
      : HGDrawPlanContainerEntity(system, handle), m_node(0, 0, 0, 0, 0, fresh, fresh) {}
  const HGDrawPlan* GetNode(uint32_t index) const override {
    if (index == 0) return &m_node;
    if (index == 1) return &m_viewportNode;
    return index == 2 ? &m_scissorNode : nullptr;
  }
  const HGDrawPlan_BeginPredicatedTilingTargetSurface& GetCommandNode() const { return m_node; }
  uint32_t GetResolveTexture() const { return m_viewportNode.GetValue(); }

protected:
  // The colour resolve texture, or the depth one without it; with neither
  // the Add nodes keep the texture they had.
  void SetResolveTexture(uint32_t colour, uint32_t depth) {
    const uint32_t texture = colour ? colour : depth;
    if (!texture) return;
    m_viewportNode.SetValue(texture);
    m_scissorNode.SetValue(texture);
  }

  HGDrawPlan_BeginPredicatedTilingTargetSurface m_node;
  HGDrawPlan_AddTextureViewportRect m_viewportNode;
  HGDrawPlan_AddTextureScissorBox m_scissorNode;
};

// The entity class, its seed and its creator for one member.
#define KSHG_DRAW_PLAN_COMMAND_ENTITY(Name, ...)                                                                       \
  class HGDrawPlan_##Name##Entity final : public __VA_ARGS__ {                                                         \
  public:                                                                                                              \
    using Base = __VA_ARGS__;                                                                                          \
    static constexpr uint32_t kParameterKind = kHGCommandDrawPlan_##Name;                                              \
    HGDrawPlan_##Name##Entity(HGSystem* system, uint32_t handle);                                                      \
    KSRF::KSRuntimeClass* GetRuntimeClass() const override;                                                            \
    bool ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) override;                                         \
                                                                                                                       \
  private:                                                                                                             \
    bool ApplyParameters(HGCommandBuffer& reader);                                                                     \
  };                                                                                                                   \
  class HGDrawPlan_##Name##EntitySeed final : public HGDrawPlanContainerEntitySeed {                                   \
  public:                                                                                                              \
    KSRF::KSRuntimeClass* GetRuntimeClass() const override;                                                            \
    HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;                                          \
  };                                                                                                                   \
  uint32_t CreateDrawPlan_##Name##Entity(HGSystem* system)

KSHG_DRAW_PLAN_COMMAND_ENTITY(AddDrawPlan, HGDrawPlanLeafCommandEntity<HGDrawPlan_AddDrawPlan>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(BeginTargetSurface, HGDrawPlanLeafCommandEntity<HGDrawPlan_BeginTargetSurface>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(EndTargetSurface, HGDrawPlanLeafCommandEntity<HGDrawPlan_EndTargetSurface>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(AddTargetSurface, HGDrawPlanLeafCommandEntity<HGDrawPlan_AddTargetSurface>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(BeginPredicatedTilingTargetSurface, HGDrawPlanTiledCommandEntity);
KSHG_DRAW_PLAN_COMMAND_ENTITY(EndPredicatedTilingTargetSurface,
                              HGDrawPlanLeafCommandEntity<HGDrawPlan_EndPredicatedTilingTargetSurface>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(BeginTargetCamera, HGDrawPlanLeafCommandEntity<HGDrawPlan_BeginTargetCamera>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(EndTargetCamera, HGDrawPlanLeafCommandEntity<HGDrawPlan_EndTargetCamera>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(BeginTargetScene, HGDrawPlanLeafCommandEntity<HGDrawPlan_BeginTargetScene>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(EndTargetScene, HGDrawPlanLeafCommandEntity<HGDrawPlan_EndTargetScene>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(AddTargetScene,
                              HGDrawPlanBlockCommandEntity<HGDrawPlan_BeginTargetScene, HGDrawPlan_EndTargetScene>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(
    AddCreateRenderTarget,
    HGDrawPlanBlockCommandEntity<HGDrawPlan_BeginCreateRenderTarget, HGDrawPlanLeafEnd<kHGDrawPlanCreateRenderTarget>>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(AddDestroyRenderTarget,
                              HGDrawPlanBlockCommandEntity<HGDrawPlan_BeginDestroyRenderTarget,
                                                           HGDrawPlanLeafEnd<kHGDrawPlanDestroyRenderTarget>>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(
    AddFlushRenderTarget,
    HGDrawPlanBlockCommandEntity<HGDrawPlan_BeginFlushRenderTarget, HGDrawPlanLeafEnd<kHGDrawPlanFlushRenderTarget>>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(
    AddClearRenderTarget,
    HGDrawPlanBlockCommandEntity<HGDrawPlan_BeginClearRenderTarget, HGDrawPlanLeafEnd<kHGDrawPlanClearRenderTarget>>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(
    AddScreenShot, HGDrawPlanBlockCommandEntity<HGDrawPlan_BeginScreenShot, HGDrawPlanLeafEnd<kHGDrawPlanScreenShot>>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(AddCullingCamera, HGDrawPlanLeafCommandEntity<HGDrawPlan_AddCullingCamera>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(AddLight, HGDrawPlanLeafCommandEntity<HGDrawPlan_AddLight>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(AddDrawContextFactory, HGDrawPlanLeafCommandEntity<HGDrawPlan_AddDrawContextFactory>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(AddCollectorFactory, HGDrawPlanLeafCommandEntity<HGDrawPlan_AddCollectorFactory>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(AddDrawStageMask, HGDrawPlanLeafCommandEntity<HGDrawPlan_AddDrawStageMask>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(AddDrawGroupMask, HGDrawPlanLeafCommandEntity<HGDrawPlan_AddDrawGroupMask>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(AddViewport, HGDrawPlanLeafCommandEntity<HGDrawPlan_AddViewport>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(AddViewportRect, HGDrawPlanLeafCommandEntity<HGDrawPlan_AddViewportRect>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(AddViewportZ, HGDrawPlanLeafCommandEntity<HGDrawPlan_AddViewportZ>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(AddSurfaceViewportRect, HGDrawPlanLeafCommandEntity<HGDrawPlan_AddSurfaceViewportRect>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(AddTextureViewportRect, HGDrawPlanLeafCommandEntity<HGDrawPlan_AddTextureViewportRect>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(AddScissorBox, HGDrawPlanLeafCommandEntity<HGDrawPlan_AddScissorBox>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(AddSurfaceScissorBox, HGDrawPlanLeafCommandEntity<HGDrawPlan_AddSurfaceScissorBox>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(AddTextureScissorBox, HGDrawPlanLeafCommandEntity<HGDrawPlan_AddTextureScissorBox>);
KSHG_DRAW_PLAN_COMMAND_ENTITY(AddSwapTexture, HGDrawPlanLeafCommandEntity<HGDrawPlan_AddSwapTexture>);

#undef KSHG_DRAW_PLAN_COMMAND_ENTITY

// Main thread: the parameter commands. Every field of a member's payload is
// always written; 32-bit values (handles, masks, indices) go in table order.
void RecordDrawPlanCommandValues(HGCommandBuffer& buffer, uint32_t entity, uint32_t kind,
                                 std::initializer_list<uint32_t> values);
// Kinds 47 and 51.
void RecordDrawPlanCommandRect(HGCommandBuffer& buffer, uint32_t entity, uint32_t kind, const HGTargetRect& rect);
void RecordDrawPlanViewport(HGCommandBuffer& buffer, uint32_t entity, const HGDrawPlanViewport& viewport);
void RecordDrawPlanViewportZ(HGCommandBuffer& buffer, uint32_t entity, float nearZ, float farZ);
void RecordDrawPlanClear(HGCommandBuffer& buffer, uint32_t entity, uint32_t flag, uint32_t color, float depth,
                         uint32_t stencil);
// Kind 36; null optional arguments are "not given".
void RecordDrawPlanFlush(HGCommandBuffer& buffer, uint32_t entity, uint32_t surface, uint32_t texture, uint32_t flag,
                         const HGTargetRect* srcRect, const HGTargetPoint* dstPoint, uint32_t mipLevel,
                         uint32_t sliceOrFace, const HGFlushParameters* param, uint8_t isAsync);
// Kind 27: the handles, the count and both records with the data they
// announce (at most 16 tiles; rects may be null only with count 0).
void RecordDrawPlanTilingTarget(HGCommandBuffer& buffer, uint32_t entity, uint32_t colour, uint32_t depth,
                                uint32_t resolveColour, uint32_t resolveDepth, uint32_t count,
                                const HGTilingParameters& tiling, const HGTilingParameters& resolve);

} // namespace KSHG
