// This file implements the draw-plan lexer, the parser nodes' tree building,
// state resolution, selector building and drawing, and the leaf effects.
#include "engine/graphics/plan/HGDrawPlanParser.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/graphics/debug/HGDebugRecord.h"
#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/draw/HGCameraEntity.h"
#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/draw/HGDrawEntityCollector.h"
#include "engine/graphics/draw/HGDrawEntitySelector.h"
#include "engine/graphics/draw/HGSceneEntity.h"
#include "engine/graphics/plan/HGDrawPlanEntity.h"
#include "engine/graphics/resource/HGCustomCommandEntity.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/graphics/resource/HGScreenShotEntity.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/runtime/KSTrace.h"

namespace KSHG {

namespace {

constexpr char kParserTrace[] = "HGDrawPlan";
constexpr size_t kEnteredReserve = 8;

// Four handles by value: std::copy of a member array reached through another
// object becomes a call to memmove here.
void CopyTargets(uint32_t (&to)[4], const uint32_t (&from)[4]) { std::memcpy(to, from, sizeof to); }

KSGR::KSRect ToDeviceRect(const HGTargetRect& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

template <class P> uint64_t SizeOf() { return (sizeof(P) + 15) & ~uint64_t{15}; }

template <uint32_t Id, class Node> using Leaf = HGDrawPlanLeafParser<Id, Node>;

// Makes the parser node of a Begin node's id at the given place; null for
// an id without a node class.
HGDrawPlanParser* ConstructParser(uint32_t id, void* at, HGDrawPlanParser* parent, const HGDrawPlan& node) {
  switch (id) {
  case kHGDrawPlanDrawPlan:
    return new (at) HGDrawPlanParser_DrawPlan(parent);
  case kHGDrawPlanTargetSurface:
    return new (at) HGDrawPlanParser_TargetSurface(parent, node);
  case kHGDrawPlanPredicatedTilingTargetSurface:
    return new (at) HGDrawPlanParser_PredicatedTilingTargetSurface(parent, node);
  case kHGDrawPlanTargetCamera:
    return new (at) HGDrawPlanParser_TargetCamera(parent, node);
  case kHGDrawPlanTargetScene:
    return new (at) HGDrawPlanParser_TargetScene(parent, node);
  case kHGDrawPlanCreateRenderTarget:
    return new (at) HGDrawPlanParser_CreateRenderTarget(parent, 6, node);
  case kHGDrawPlanDestroyRenderTarget:
    return new (at) HGDrawPlanParser_DestroyRenderTarget(parent, 7, node);
  case kHGDrawPlanFlushRenderTarget:
    return new (at) HGDrawPlanParser_FlushRenderTarget(parent, 8, node);
  case kHGDrawPlanClearRenderTarget:
    return new (at) HGDrawPlanParser_ClearRenderTarget(parent, 9, node);
  case kHGDrawPlanClearRenderTargetIndex:
    return new (at) HGDrawPlanParser_ClearRenderTargetIndex(parent, 9, node);
  case kHGDrawPlanCustomCommand:
    return new (at) HGDrawPlanParser_CustomCommand(parent, 9, node);
  case kHGDrawPlanScreenShot:
    return new (at) HGDrawPlanParser_ScreenShot(parent, 10, node);
  case kHGDrawPlanFlushRenderTargetOwn:
    return new (at) HGDrawPlanParser_FlushRenderTarget_Own(parent, 11, node);
  case kHGDrawPlanStretchRect:
    return new (at) HGDrawPlanParser_StretchRect(parent, 12, node);
  case kHGDrawPlanPushMarker:
    return new (at) HGDrawPlanParser_BeginPushMarker(parent);
  case kHGDrawPlanPopMarker:
    return new (at) HGDrawPlanParser_BeginPopMarker(parent);
  case kHGDrawPlanPrecompiledDrawPlan:
    return new (at) HGDrawPlanParser_BeginPrecompiledDrawPlanParser(parent, node);
  case kHGDrawPlanDeferredDrawPlan:
    return new (at) HGDrawPlanParser_DeferredDrawPlan(parent);
  case kHGDrawPlanBeginFrame:
    return new (at) HGDrawPlanParser_BeginBeginFrame(parent, 14, node);
  case kHGDrawPlanEnableObjectIds:
    return new (at) HGDrawPlanParser_BeginEnableObjectIDs(parent, 14, node);
  case kHGDrawPlanDisableObjectIds:
    return new (at) HGDrawPlanParser_BeginDisableObjectIDs(parent, 14, node);
  case kHGDrawPlanSetCheckerboardState:
    return new (at) HGDrawPlanParser_SetCheckerboardState(parent, 1, node);
  case kHGDrawPlanFlipSurface:
    return new (at) HGDrawPlanParser_FlipSurface(parent, 1, node);
  case kHGDrawPlanDecompressDepthSurface:
    return new (at) HGDrawPlanParser_DecompressDepthSurface(parent, 1, node);
  default:
    return nullptr;
  }
}

} // namespace

uint64_t HGDrawPlanParserSize(uint32_t id) {
  switch (id) {
  case kHGDrawPlanDrawPlan:
    return SizeOf<HGDrawPlanParser_DrawPlan>();
  case kHGDrawPlanTargetSurface:
    return SizeOf<HGDrawPlanParser_TargetSurface>();
  case kHGDrawPlanPredicatedTilingTargetSurface:
    return SizeOf<HGDrawPlanParser_PredicatedTilingTargetSurface>();
  case kHGDrawPlanTargetCamera:
    return SizeOf<HGDrawPlanParser_TargetCamera>();
  case kHGDrawPlanTargetScene:
    return SizeOf<HGDrawPlanParser_TargetScene>();
  case kHGDrawPlanCreateRenderTarget:
  case kHGDrawPlanDestroyRenderTarget:
  case kHGDrawPlanFlushRenderTarget:
  case kHGDrawPlanClearRenderTarget:
  case kHGDrawPlanClearRenderTargetIndex:
  case kHGDrawPlanCustomCommand:
  case kHGDrawPlanScreenShot:
  case kHGDrawPlanFlushRenderTargetOwn:
  case kHGDrawPlanStretchRect:
  case kHGDrawPlanBeginFrame:
  case kHGDrawPlanEnableObjectIds:
  case kHGDrawPlanDisableObjectIds:
  case kHGDrawPlanSetCheckerboardState:
  case kHGDrawPlanFlipSurface:
  case kHGDrawPlanDecompressDepthSurface:
    // Every leaf parser is a base node and one reference.
    return SizeOf<HGDrawPlanParser_CreateRenderTarget>();
  case kHGDrawPlanPushMarker:
    return SizeOf<HGDrawPlanParser_BeginPushMarker>();
  case kHGDrawPlanPopMarker:
    return SizeOf<HGDrawPlanParser_BeginPopMarker>();
  case kHGDrawPlanPrecompiledDrawPlan:
    return SizeOf<HGDrawPlanParser_BeginPrecompiledDrawPlanParser>();
  case kHGDrawPlanDeferredDrawPlan:
    return SizeOf<HGDrawPlanParser_DeferredDrawPlan>();
  default:
    return 0;
  }
}

// ---------------------------------------------------------------------------
// Lexer

HGDrawPlanLex::HGDrawPlanLex(HGSystem* system, uint32_t rootHandle)
    : system_(system), current_(&HGDrawPlan_None::GetInstance()), entered_(system->GetAllocator()),
      spliced_(system->GetAllocator()) {
  // Room for a root and a few inclusions without regrowing on every frame.
  entered_.reserve(kEnteredReserve);
  if (HGDebugRecord* debug = system->GetDebugRecord()) trace_ = debug->ConsumeDebugValue(kHGDebugValueLexerTrace);
  Push(rootHandle);
  Advance();
}

void HGDrawPlanLex::Warn(const char* reason) {
  if (warnings_++ == 0) KSTraceCategory(kParserTrace, "%s", reason);
}

void HGDrawPlanLex::Stop(const char* reason) {
  if (stopped_) return;
  stopped_ = true;
  Warn(reason);
  current_ = &HGDrawPlan_None::GetInstance();
}

void HGDrawPlanLex::Push(uint32_t handle) {
  if (handle == 0) return;
  HGDrawPlanContainerEntity* container = HGFindEntity<HGDrawPlanContainerEntity>(system_, handle);
  if (!container) {
    Warn("a draw plan names an entity that is no draw-plan container: skipped");
    return;
  }
  for (uint32_t i = 0; i < frameCount_; ++i) {
    if (frames_[i].container == container) {
      Warn("a draw plan includes itself: the inclusion is skipped");
      return;
    }
  }
  if (frameCount_ >= kMaxDepth) {
    Warn("draw plans nest too deep: the inclusion is skipped");
    return;
  }
  uint32_t count = 0;
  const HGDrawPlan* const* nodes = container->m_disabled ? nullptr : container->GetNodeArray(count);
  frames_[frameCount_++] = {handle, container, 0, nodes ? count : 0, nodes};
  if (std::find(entered_.begin(), entered_.end(), container) == entered_.end()) entered_.push_back(container);
  traceDepth_ = frameCount_;
}

void HGDrawPlanLex::NoteSplicedPlan(HGPrecompiledDrawPlanEntity* plan) {
  if (std::find(spliced_.begin(), spliced_.end(), plan) == spliced_.end()) spliced_.push_back(plan);
}

const HGDrawPlan* const* HGDrawPlanLex::TakeAddRun(uint32_t& count, const HGDrawPlanAddSummary*& summary) {
  count = 1;
  summary = nullptr;
  if (frameCount_ == 0) return nullptr;
  Frame& top = frames_[frameCount_ - 1];
  // The current token came from the top frame's array when it sits just
  // before the frame's index there.
  if (top.index == 0 || top.index > top.count || top.nodes[top.index - 1] != current_) return nullptr;
  const uint32_t start = top.index - 1;
  uint32_t end = top.index;
  uint32_t known = 0;
  const HGDrawPlanAddSummary* kept = top.container->GetAddRun(start, known);
  if (known != 0 && known <= top.count - start) {
    end = start + known;
    summary = kept;
  } else {
    while (end < top.count && IsRunAdd(top.nodes[end]))
      ++end;
  }
  top.index = end;
  current_ = top.nodes[end - 1];
  count = end - start;
  return top.nodes + start;
}

void HGDrawPlanLex::AdvanceSlowly() {
  while (!stopped_ && frameCount_ != 0) {
    Frame& top = frames_[frameCount_ - 1];
    const HGDrawPlan* node = top.container->m_disabled ? nullptr : top.container->GetNode(top.index++);
    if (!node) {
      --frameCount_;
      continue;
    }
    if (node->m_kind != kIncludeKind) {
      current_ = node;
      return;
    }
    const auto& include = static_cast<const HGDrawPlan_AddDrawPlan&>(*node);
    // No include protocol exists: an include entity is refused, not guessed.
    if (include.GetDrawPlanIncludeEntity() != 0) {
      Warn("a draw-plan include entity is not supported: the inclusion is skipped");
      continue;
    }
    Push(include.GetDrawPlanEntity());
  }
  current_ = &HGDrawPlan_None::GetInstance();
}

// ---------------------------------------------------------------------------
// Parser nodes

HGDrawEntitySelector* HGDrawPlanSceneList::SelectorOf(HGSystem* system, uint32_t scene) {
  for (const Entry& entry : entries)
    if (entry.scene == scene) return entry.selector;
  HGDrawEntitySelector* selector = HGDrawEntitySelector::Create(system, *selectorBuffer);
  if (selector) entries.push_back({scene, selector});
  return selector;
}

HGDrawPlanParser::HGDrawPlanParser(HGSystem* system, HGDrawPlanLex* lexer, HGDrawPlanWorkArea* workArea)
    : system_(system), lexer_(lexer), workArea_(workArea), typeCode_(0), parent_(nullptr), depth_(0),
      m_cullingCameraVector(system->GetAllocator()), m_lightVector(system->GetAllocator()) {}

HGDrawPlanParser::HGDrawPlanParser(HGDrawPlanParser* parent, uint32_t typeCode)
    : system_(parent->system_), lexer_(parent->lexer_), workArea_(parent->workArea_), typeCode_(typeCode),
      parent_(parent), depth_(parent->depth_ + 1), flags_(parent->flags_ & 7),
      m_hTargetDepthStencilSurfaceEntity(parent->m_hTargetDepthStencilSurfaceEntity),
      m_hTargetObjectIDSurfaceEntity(parent->m_hTargetObjectIDSurfaceEntity),
      m_hTargetCameraEntity(parent->m_hTargetCameraEntity), m_hTargetSceneEntity(parent->m_hTargetSceneEntity),
      // The root checked the allocator once: copying its allocator checks
      // nothing again.
      m_cullingCameraVector(parent->m_cullingCameraVector.get_allocator()),
      m_lightVector(parent->m_lightVector.get_allocator()) {
  CopyTargets(m_hTargetRenderTargetSurfaceEntityArray, parent->m_hTargetRenderTargetSurfaceEntityArray);
}

HGDrawPlanParser::~HGDrawPlanParser() {
  for (HGDrawPlanParser* child = children_.empty() ? nullptr : children_[0]; child;) {
    HGDrawPlanParser* next = child->nextSibling_;
    child->~HGDrawPlanParser();
    child = next;
  }
}

HGDrawPlanParser* HGDrawPlanParserList::operator[](size_t index) const {
  HGDrawPlanParser* node = first_;
  for (; node && index; --index)
    node = node->nextSibling_;
  return node;
}

void HGDrawPlanParserList::Append(HGDrawPlanParser* child) {
  child->nextSibling_ = nullptr;
  if (last_)
    last_->nextSibling_ = child;
  else
    first_ = child;
  last_ = child;
  ++count_;
}

void HGDrawPlanParser::MakeTree() {
  static_assert(sizeof(PendingAdd) <= kHGDrawPlanPendingAddSize, "an Add token's entry fits what it is measured at");
  for (;;) {
    if (lexer_->IsStopped()) return;
    const HGDrawPlan* token = lexer_->GetCurrent();
    const uint32_t category = token->GetCategory();
    if (token->m_kind == 0) {
      OnEndOfStream();
      return;
    }
    bool more = true;
    if (category == kHGDrawPlanCategoryAdd) {
      auto* add = static_cast<PendingAdd*>(workArea_->Take(kHGDrawPlanPendingAddSize));
      if (!add) {
        lexer_->Stop("the draw-plan work area is too small: the plan runs truncated");
        return;
      }
      *add = {nullptr, nullptr, 0, token, nullptr};
      add->first = lexer_->TakeAddRun(add->count, add->summary);
      if (!add->first) add->first = &add->single;
      (lastAdd_ ? lastAdd_->next : firstAdd_) = add;
      lastAdd_ = add;
    } else if (category == kHGDrawPlanCategoryBegin) {
      more = OnBegin(*token);
    } else if (category == kHGDrawPlanCategoryEnd) {
      more = OnEnd(*token);
    }
    if (!more || lexer_->IsStopped()) return;
    lexer_->Advance();
  }
}

bool HGDrawPlanParser::OnBegin(const HGDrawPlan& node) {
  const uint32_t id = node.GetId();
  const uint64_t size = HGDrawPlanParserSize(id);
  // An id without a block class (a command that only exists as Add, 13 to
  // 27) is skipped like any unknown word.
  if (size == 0) return true;
  if (depth_ + 1 > kMaxDepth) {
    lexer_->Stop("draw-plan blocks nest too deep: the plan runs truncated");
    return false;
  }
  void* at = workArea_->Take(size);
  if (!at) {
    lexer_->Stop("the draw-plan work area is too small: the plan runs truncated");
    return false;
  }
  HGDrawPlanParser* child = ConstructParser(id, at, this, node);
  children_.Append(child);
  lexer_->Advance();
  child->MakeTree();
  return true;
}

namespace {

// Appends to the block's own list, which starts as a copy of the inherited
// one the first time the block adds to it. Out of line, like the lookups
// below, so that the plain Adds, most of a plan, save no registers.
[[gnu::noinline]] void AppendOwn(KSUT::KSVector<uint32_t>& own, const KSUT::KSVector<uint32_t>*& view, uint32_t value) {
  if (view != &own) {
    own.assign(view->begin(), view->end());
    view = &own;
  }
  own.push_back(value);
}

// The viewport rect or scissor box of a surface or texture entity; a handle
// that names none leaves both as they were.
template <class Entity>
[[gnu::noinline]] void RectsOf(HGSystem* system, uint32_t handle, HGTargetRect* viewport, HGTargetRect* scissor) {
  if (Entity* entity = HGFindEntity<Entity>(system, handle)) {
    if (viewport)
      entity->GetViewportRect(viewport);
    else
      entity->GetScissorRect(scissor);
  }
}

} // namespace

template <uint32_t Id> uint32_t AddValue(const HGDrawPlan& node) {
  return static_cast<const HGDrawPlanAddValueNode<Id>&>(node).GetValue();
}

bool HGDrawPlanAddSummary::Fold(const HGDrawPlan& add) {
  switch (add.GetId()) {
  case kHGDrawPlanDrawContextFactory:
    drawContextFactory = AddValue<kHGDrawPlanDrawContextFactory>(add);
    set |= kDrawContextFactory;
    return true;
  case kHGDrawPlanCollectorFactory:
    collectorFactory = AddValue<kHGDrawPlanCollectorFactory>(add);
    set |= kCollectorFactory;
    return true;
  case kHGDrawPlanDrawStageMask:
    drawStageMask &= AddValue<kHGDrawPlanDrawStageMask>(add);
    return true;
  case kHGDrawPlanDrawGroupMask:
    drawGroupMask &= AddValue<kHGDrawPlanDrawGroupMask>(add);
    return true;
  case kHGDrawPlanSwapTexture:
    swapTexture = AddValue<kHGDrawPlanSwapTexture>(add);
    set |= kSwapTexture;
    return true;
  case kHGDrawPlanViewport:
    viewport = *static_cast<const HGDrawPlan_AddViewport&>(add).GetViewport();
    set |= kViewportRect | kViewportZ;
    return true;
  case kHGDrawPlanViewportRect:
    viewport.rect = *static_cast<const HGDrawPlan_AddViewportRect&>(add).GetViewportRect();
    set |= kViewportRect;
    return true;
  case kHGDrawPlanViewportZ: {
    const auto& node = static_cast<const HGDrawPlan_AddViewportZ&>(add);
    viewport.minZ = node.GetViewportNearZ();
    viewport.maxZ = node.GetViewportFarZ();
    set |= kViewportZ;
    return true;
  }
  case kHGDrawPlanScissorBox:
    scissorBox = *static_cast<const HGDrawPlan_AddScissorBox&>(add).GetScissorBox();
    set |= kScissorBox;
    return true;
  case kHGDrawPlanTargetSurface:
  case kHGDrawPlanCullingCamera:
  case kHGDrawPlanLight:
  case kHGDrawPlanSurfaceViewportRect:
  case kHGDrawPlanSurfaceScissorBox:
  case kHGDrawPlanTextureViewportRect:
  case kHGDrawPlanTextureScissorBox:
    return false;
  default:
    // Changes nothing.
    return true;
  }
}

void HGDrawPlanParser::ApplySummary(const HGDrawPlanAddSummary& summary) {
  using S = HGDrawPlanAddSummary;
  m_drawStageMask &= summary.drawStageMask;
  m_drawGroupMask &= summary.drawGroupMask;
  const uint32_t set = summary.set;
  if (set == 0) return;
  if (set & S::kViewportRect) m_viewport.rect = summary.viewport.rect;
  if (set & S::kViewportZ) {
    m_viewport.minZ = summary.viewport.minZ;
    m_viewport.maxZ = summary.viewport.maxZ;
  }
  if (set & S::kScissorBox) m_scissorBox = summary.scissorBox;
  if (set & S::kDrawContextFactory) m_hDrawContextFactoryEntity = summary.drawContextFactory;
  if (set & S::kCollectorFactory) m_hCollectorFactoryEntity = summary.collectorFactory;
  if (set & S::kSwapTexture) m_swapTexture = summary.swapTexture;
}

void HGDrawPlanParser::ApplyOtherAdd(const HGDrawPlan& node) {
  switch (node.GetId()) {
  case kHGDrawPlanTargetSurface: {
    const auto& add = static_cast<const HGDrawPlan_AddTargetSurface&>(node);
    const uint32_t index = add.GetRenderTargetIndex();
    // Slots 5, 6 and from 8 on are not defined: they touch nothing.
    if (index < 4)
      m_hTargetRenderTargetSurfaceEntityArray[index] = add.GetTargetSurfaceEntity();
    else if (index == HGDrawPlan_AddTargetSurface::kDepthStencilIndex)
      m_hTargetDepthStencilSurfaceEntity = add.GetTargetSurfaceEntity();
    else if (index == HGDrawPlan_AddTargetSurface::kObjectIdIndex)
      m_hTargetObjectIDSurfaceEntity = add.GetTargetSurfaceEntity();
    else
      return;
    m_tileCount = 0;
    m_tiles = nullptr;
    return;
  }
  case kHGDrawPlanCullingCamera:
    AppendOwn(m_cullingCameraVector, cullingCameras_, AddValue<kHGDrawPlanCullingCamera>(node));
    return;
  case kHGDrawPlanLight:
    AppendOwn(m_lightVector, lights_, AddValue<kHGDrawPlanLight>(node));
    return;
  case kHGDrawPlanSurfaceViewportRect:
    RectsOf<HGSurfaceEntity>(system_, AddValue<kHGDrawPlanSurfaceViewportRect>(node), &m_viewport.rect, nullptr);
    return;
  case kHGDrawPlanSurfaceScissorBox:
    RectsOf<HGSurfaceEntity>(system_, AddValue<kHGDrawPlanSurfaceScissorBox>(node), nullptr, &m_scissorBox);
    return;
  case kHGDrawPlanTextureViewportRect:
    RectsOf<HGTextureEntity>(system_, AddValue<kHGDrawPlanTextureViewportRect>(node), &m_viewport.rect, nullptr);
    return;
  case kHGDrawPlanTextureScissorBox:
    RectsOf<HGTextureEntity>(system_, AddValue<kHGDrawPlanTextureScissorBox>(node), nullptr, &m_scissorBox);
    return;
  default:
    return;
  }
}

void HGDrawPlanParser::ApplyAdd(const HGDrawPlan& node) {
  HGDrawPlanAddSummary one;
  if (one.Fold(node))
    ApplySummary(one);
  else
    ApplyOtherAdd(node);
}

void HGDrawPlanParser::OnAdd(const HGDrawPlan& node) { ApplyAdd(node); }

void HGDrawPlanParser::FixTree() {
  if (parent_) {
    if (parent_->flags_ & kExistSurfaceFlag) {
      CopyTargets(m_hTargetRenderTargetSurfaceEntityArray, parent_->m_hTargetRenderTargetSurfaceEntityArray);
      m_tileCount = parent_->m_tileCount;
      m_tiles = parent_->m_tiles;
    }
    cullingCameras_ = parent_->cullingCameras_;
    lights_ = parent_->lights_;
    m_hDrawContextFactoryEntity = parent_->m_hDrawContextFactoryEntity;
    m_hCollectorFactoryEntity = parent_->m_hCollectorFactoryEntity;
    m_drawStageMask = parent_->m_drawStageMask;
    m_drawGroupMask = parent_->m_drawGroupMask;
    m_viewport = parent_->m_viewport;
    m_scissorBox = parent_->m_scissorBox;
    m_swapTexture = parent_->m_swapTexture;
  }
  for (const PendingAdd* add = firstAdd_; add; add = add->next) {
    if (add->summary) {
      ApplySummary(*add->summary);
      continue;
    }
    // The Adds that fold are applied together, in order with the others.
    HGDrawPlanAddSummary values;
    for (uint32_t i = 0; i < add->count; ++i) {
      if (values.Fold(*add->first[i])) continue;
      ApplySummary(values);
      values = {};
      ApplyOtherAdd(*add->first[i]);
    }
    ApplySummary(values);
  }
  firstAdd_ = lastAdd_ = nullptr;
  for (HGDrawPlanParser* child : children_) {
    child->FixTree();
    m_hDrawContextFactoryEntity = child->GetDrawContextFactory();
    m_swapTexture = child->GetSwapTexture();
    if (flags_ & kExistSurfaceFlag) {
      CopyTargets(m_hTargetRenderTargetSurfaceEntityArray, child->m_hTargetRenderTargetSurfaceEntityArray);
      m_tileCount = child->m_tileCount;
      m_tiles = child->m_tiles;
    }
    if (flags_ & kExistCameraFlag) {
      m_viewport = child->m_viewport;
      m_scissorBox = child->m_scissorBox;
    }
  }
}

void HGDrawPlanParser::MakeSelector(HGDrawPlanSceneList& scenes) {
  for (HGDrawPlanParser* child : children_)
    if (system_->TakeDrawPlanStep()) child->MakeSelector(scenes);
}

void HGDrawPlanParser::Draw(HGDrawContext& context) { DrawChildren(context); }

void HGDrawPlanParser::DrawChildren(HGDrawContext& context) {
  for (HGDrawPlanParser* child : children_)
    if (system_->TakeDrawPlanStep()) child->Draw(context);
}

uint32_t HGDrawPlanParser::GetHeight() const {
  uint32_t height = 0;
  for (const HGDrawPlanParser* child : children_)
    height = std::max(height, child->GetHeight() + 1);
  return height;
}

void HGDrawPlanParser::CopyResolvedState(const HGDrawPlanParser& from) {
  flags_ = from.flags_ & 7;
  CopyTargets(m_hTargetRenderTargetSurfaceEntityArray, from.m_hTargetRenderTargetSurfaceEntityArray);
  m_hTargetDepthStencilSurfaceEntity = from.m_hTargetDepthStencilSurfaceEntity;
  m_hTargetCameraEntity = from.m_hTargetCameraEntity;
  m_hTargetSceneEntity = from.m_hTargetSceneEntity;
  cullingCameras_ = from.cullingCameras_;
  lights_ = from.lights_;
  m_hDrawContextFactoryEntity = from.m_hDrawContextFactoryEntity;
  m_hCollectorFactoryEntity = from.m_hCollectorFactoryEntity;
  m_drawStageMask = from.m_drawStageMask;
  m_drawGroupMask = from.m_drawGroupMask;
  m_viewport = from.m_viewport;
  m_scissorBox = from.m_scissorBox;
  m_tileCount = from.m_tileCount;
  m_tiles = from.m_tiles;
  m_swapTexture = from.m_swapTexture;
}

HGDrawPlanParser_TargetSurface::HGDrawPlanParser_TargetSurface(HGDrawPlanParser* parent, const HGDrawPlan& node)
    : HGDrawPlanParser(parent, 2) {
  const auto& begin = static_cast<const HGDrawPlan_BeginTargetSurface&>(node);
  flags_ |= kExistSurfaceFlag;
  m_hTargetRenderTargetSurfaceEntityArray[0] = begin.GetRenderTargetSurfaceEntity();
  m_hTargetDepthStencilSurfaceEntity = begin.GetDepthStencilSurfaceEntity();
  m_targetArgument = begin.GetTargetSurfaceArgument();
}

void HGDrawPlanParser_TargetSurface::Draw(HGDrawContext& context) {
  context.SetTargetSurfaces(m_hTargetRenderTargetSurfaceEntityArray, m_hTargetDepthStencilSurfaceEntity);
  DrawChildren(context);
  context.RestoreTargetSurfaces();
}

HGDrawPlanParser_PredicatedTilingTargetSurface::HGDrawPlanParser_PredicatedTilingTargetSurface(HGDrawPlanParser* parent,
                                                                                               const HGDrawPlan& node)
    : HGDrawPlanNodeParser(parent, 3, node) {
  flags_ |= kExistSurfaceFlag;
  m_hTargetRenderTargetSurfaceEntityArray[0] = node_.GetRenderTargetSurfaceEntity();
  m_hTargetDepthStencilSurfaceEntity = node_.GetDepthStencilSurfaceEntity();
  m_tileCount = node_.GetRectNum();
  m_tiles = node_.GetResolveRectArray();
}

uint32_t HGDrawPlanParser_PredicatedTilingTargetSurface::ColourResolveFlags(uint32_t word) {
  return word & ~(0x7u | 0x200u);
}

uint32_t HGDrawPlanParser_PredicatedTilingTargetSurface::DepthResolveFlags(uint32_t word) {
  const uint32_t flags = word & ~(0x7u | 0x100u);
  switch (flags & 0x70u) {
  case 0x00u:
  case 0x50u:
  case 0x70u:
    return (flags & ~0x60u) | 0x10u;
  case 0x60u:
    return (flags & ~0x40u) | 0x30u;
  default:
    return flags;
  }
}

void HGDrawPlanParser_PredicatedTilingTargetSurface::Draw(HGDrawContext& context) {
  context.SetTargetSurfaces(m_hTargetRenderTargetSurfaceEntityArray, m_hTargetDepthStencilSurfaceEntity);
  DrawChildren(context);
  HGSurfaceEntity* colour = HGFindEntity<HGSurfaceEntity>(system_, m_hTargetRenderTargetSurfaceEntityArray[0]);
  HGSurfaceEntity* depth = HGFindEntity<HGSurfaceEntity>(system_, m_hTargetDepthStencilSurfaceEntity);
  HGTileResolveParameters parameters{};
  std::copy(node_.GetResolveClearColor(), node_.GetResolveClearColor() + 4, parameters.box);
  parameters.depth = node_.GetResolveClearZ();
  parameters.word = node_.GetResolveClearStencil();
  const uint32_t* block = node_.GetResolveClearParam();
  parameters.hasBlock = block ? 1 : 0;
  for (uint32_t i = 0; i < 3; ++i)
    parameters.block[i] = block ? block[i] : 0x7FFFFFFFu;
  const int32_t colourFlags = static_cast<int32_t>(ColourResolveFlags(node_.GetResolveFlag()));
  const int32_t depthFlags = static_cast<int32_t>(DepthResolveFlags(node_.GetResolveFlag()));
  for (uint32_t i = 0; i < node_.GetRectNum(); ++i) {
    const HGTargetRect& tile = node_.GetResolveRectArray()[i];
    const HGTargetPoint offset{tile.left, tile.top};
    if (colour && node_.GetResolveTextureEntity())
      colour->FlushRenderTarget(&context, node_.GetResolveTextureEntity(), colourFlags, &tile, &offset, 0, 0,
                                &parameters, true);
    if (depth && node_.GetResolveDepthStencilTextureEntity())
      depth->FlushRenderTarget(&context, node_.GetResolveDepthStencilTextureEntity(), depthFlags, &tile, &offset, 0, 0,
                               &parameters, true);
  }
  context.RestoreTargetSurfaces();
}

HGDrawPlanParser_TargetCamera::HGDrawPlanParser_TargetCamera(HGDrawPlanParser* parent, const HGDrawPlan& node)
    : HGDrawPlanParser(parent, 4) {
  flags_ |= kExistCameraFlag;
  m_hTargetCameraEntity = static_cast<const HGDrawPlan_BeginTargetCamera&>(node).GetCameraEntity();
}

void HGDrawPlanParser_TargetCamera::Draw(HGDrawContext& context) {
  context.SetCamera(m_hTargetCameraEntity);
  context.SetViewport(ToDeviceRect(m_viewport.rect), m_viewport.minZ, m_viewport.maxZ);
  context.SetScissorBox(ToDeviceRect(m_scissorBox));
  for (int32_t stage = 0; stage < kHGDrawStages; ++stage) {
    if (!(m_drawStageMask >> stage & 1u)) continue;
    context.SetDrawStage(stage);
    DrawChildren(context);
  }
}

HGDrawPlanParser_TargetScene::HGDrawPlanParser_TargetScene(HGDrawPlanParser* parent, const HGDrawPlan& node)
    : HGDrawPlanParser(parent, 5) {
  flags_ |= kExistSceneFlag;
  m_hTargetSceneEntity = static_cast<const HGDrawPlan_BeginTargetScene&>(node).GetSceneEntity();
}

void HGDrawPlanParser_TargetScene::MakeSelector(HGDrawPlanSceneList& scenes) {
  collector_ = nullptr;
  // Its collector is prepared with the camera of the block: outside any
  // camera block there is none, and the scene is skipped.
  HGSceneEntity* scene = HGFindEntity<HGSceneEntity>(system_, m_hTargetSceneEntity);
  HGDrawEntitySelector* selector =
      (flags_ & kExistCameraFlag) && scene ? scenes.SelectorOf(system_, m_hTargetSceneEntity) : nullptr;
  if (selector) {
    uint32_t regions = 0;
    for (uint32_t camera : *cullingCameras_)
      regions |= selector->AddRegion(camera);
    collector_ = selector->AddCollector(m_hCollectorFactoryEntity, scenes.itemBuffer, scenes.selectorBuffer, regions,
                                        m_drawStageMask, m_drawGroupMask);
    if (collector_) collector_->Prepare(HGFindEntity<HGCameraEntity>(system_, m_hTargetCameraEntity));
  }
  HGDrawPlanParser::MakeSelector(scenes);
}

void HGDrawPlanParser_TargetScene::Draw(HGDrawContext& context) {
  if (!collector_) return;
  context.SetDrawGroupMask(m_drawGroupMask);
  collector_->Draw(context);
}

namespace {

// Nesting of compilations started while a tree is being built: each one
// builds a tree of its own on this stack.
thread_local uint32_t spliceNesting = 0;
constexpr uint32_t kMaxSpliceNesting = 4;

} // namespace

HGDrawPlanParser_BeginPrecompiledDrawPlanParser::HGDrawPlanParser_BeginPrecompiledDrawPlanParser(
    HGDrawPlanParser* parent, const HGDrawPlan& node)
    : HGDrawPlanParser(parent, 15) {
  const uint32_t handle = static_cast<const HGDrawPlan_BeginPrecompiledDrawPlan&>(node).GetEntity();
  HGPrecompiledDrawPlanEntity* plan = HGFindEntity<HGPrecompiledDrawPlanEntity>(system_, handle);
  if (!plan || spliceNesting >= kMaxSpliceNesting) {
    if (handle) lexer_->Warn("a precompiled draw plan names no precompiled plan entity: skipped");
    return;
  }
  ++spliceNesting;
  HGPrecompiledDrawPlanParser* root = plan->GetCompiledRoot();
  --spliceNesting;
  if (!root || depth_ + plan->GetCompiledHeight() > kMaxDepth) return;
  children_ = root->GetChildren();
  CopyResolvedState(*root);
  lexer_->NoteSplicedPlan(plan);
  spliced_ = true;
}

HGDrawPlanParser_BeginPrecompiledDrawPlanParser::~HGDrawPlanParser_BeginPrecompiledDrawPlanParser() {
  // The children belong to the compiled tree.
  children_.Clear();
}

void HGDrawPlanParser_BeginPrecompiledDrawPlanParser::MakeTree() {}

void HGDrawPlanParser_DeferredDrawPlan::Draw(HGDrawContext& context) {
  // The worker's context is begun now, between the end of this one and the
  // beginning of the next, so device contexts run in plan order.
  context.End();
  system_->SubmitDrawItem(this);
  context.Begin();
}

// ---------------------------------------------------------------------------
// Leaf effects

void HGDrawLeaf(const HGDrawPlanParser& block, const HGDrawPlan_BeginCreateRenderTarget& node, HGDrawContext&) {
  if (HGSurfaceEntity* surface = HGFindEntity<HGSurfaceEntity>(block.GetSystem(), node.GetEntity()))
    surface->CreateRenderTarget();
}

void HGDrawLeaf(const HGDrawPlanParser& block, const HGDrawPlan_BeginDestroyRenderTarget& node, HGDrawContext&) {
  if (HGSurfaceEntity* surface = HGFindEntity<HGSurfaceEntity>(block.GetSystem(), node.GetEntity()))
    surface->DestroyRenderTarget();
}

void HGDrawLeaf(const HGDrawPlanParser& block, const HGDrawPlan_BeginFlushRenderTarget& node, HGDrawContext& context) {
  if (block.GetTileCount() >= 2) return;
  if (HGSurfaceEntity* surface = HGFindEntity<HGSurfaceEntity>(block.GetSystem(), node.GetSurfaceEntity()))
    surface->FlushRenderTarget(&context, node.GetTextureEntity(), static_cast<int32_t>(node.GetFlag()),
                               node.GetSrcRect(), node.GetDstPoint(), static_cast<int32_t>(node.GetDstMipLevel()),
                               static_cast<int32_t>(node.GetDstSliceOrFace()), node.GetParam(), node.IsAsync() != 0);
}

void HGDrawLeaf(const HGDrawPlanParser&, const HGDrawPlan_BeginClearRenderTarget& node, HGDrawContext& context) {
  KSGR::KSDrawContext* device = context.GetDeviceContext();
  const uint32_t flags = node.GetClearFlag() & (KSGR::KS_CLEAR_TARGET | KSGR::KS_CLEAR_DEPTH | KSGR::KS_CLEAR_STENCIL);
  if (device && flags) device->Clear(flags, *node.GetColor(), node.GetDepth(), static_cast<uint8_t>(node.GetStencil()));
}

void HGDrawLeaf(const HGDrawPlanParser&, const HGDrawPlan_BeginClearRenderTargetIndex& node, HGDrawContext& context) {
  KSGR::KSDrawContext* device = context.GetDeviceContext();
  // Slots above 3 do not exist: the command is skipped.
  if (device && node.GetIndex() < KSGR::KSDrawContext::kColorTargets)
    device->ClearRenderTargetIndex(node.GetIndex(), *node.GetColor());
}

void HGDrawLeaf(const HGDrawPlanParser& block, const HGDrawPlan_BeginCustomCommand& node, HGDrawContext& context) {
  if (HGCustomCommandEntity* entity = HGFindEntity<HGCustomCommandEntity>(block.GetSystem(), node.GetEntity()))
    entity->Execute(&context, 0);
}

void HGDrawLeaf(const HGDrawPlanParser& block, const HGDrawPlan_BeginScreenShot& node, HGDrawContext&) {
  if (HGScreenShotEntity* entity = HGFindEntity<HGScreenShotEntity>(block.GetSystem(), node.GetEntity()))
    entity->Capture();
}

void HGDrawLeaf(const HGDrawPlanParser& block, const HGDrawPlan_BeginFlushRenderTarget_Own& node,
                HGDrawContext& context) {
  HGSurfaceEntity* surface = HGFindEntity<HGSurfaceEntity>(block.GetSystem(), node.GetSurfaceEntity());
  if (!surface) return;
  if (block.GetTileCount() < 2) {
    surface->FlushRenderTargetOwn(&context, node.GetSrcRect());
    return;
  }
  for (uint32_t i = 0; i < block.GetTileCount(); ++i) {
    HGTargetRect rect = block.GetTiles()[i];
    if (const HGTargetRect* own = node.GetSrcRect()) {
      rect.left = std::max(rect.left, own->left);
      rect.top = std::max(rect.top, own->top);
      rect.right = std::min(rect.right, own->right);
      rect.bottom = std::min(rect.bottom, own->bottom);
    }
    surface->FlushRenderTargetOwn(&context, &rect);
  }
}

// The device layer performs no stretch on this platform.
void HGDrawLeaf(const HGDrawPlanParser&, const HGDrawPlan_BeginStretchRect&, HGDrawContext&) {}

void HGDrawLeaf(const HGDrawPlanParser&, const HGDrawPlan_BeginBeginFrame&, HGDrawContext& context) {
  if (KSGR::KSDrawDevice* device = context.GetDrawDevice()) device->AdvanceFrameCounter();
}

void HGDrawLeaf(const HGDrawPlanParser&, const HGDrawPlan_BeginEnableObjectIds&, HGDrawContext&) {}
void HGDrawLeaf(const HGDrawPlanParser&, const HGDrawPlan_BeginDisableObjectIds&, HGDrawContext&) {}
void HGDrawLeaf(const HGDrawPlanParser&, const HGDrawPlan_BeginSetCheckerboardState&, HGDrawContext&) {}

void HGDrawLeaf(const HGDrawPlanParser& block, const HGDrawPlan_BeginFlipSurface& node, HGDrawContext&) {
  if (HGSurfaceEntity* surface = HGFindEntity<HGSurfaceEntity>(block.GetSystem(), node.GetEntity()))
    surface->FlipSurface();
}

void HGDrawLeaf(const HGDrawPlanParser&, const HGDrawPlan_BeginDecompressDepthSurface&, HGDrawContext&) {}

} // namespace KSHG
