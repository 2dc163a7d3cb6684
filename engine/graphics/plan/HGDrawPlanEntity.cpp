// This file implements the draw-plan container, the draw-plan entity with its
// append records, the precompiled plan entity, their seeds and recorders.
#include "engine/graphics/plan/HGDrawPlanEntity.h"

#include <algorithm>
#include <new>

#include "engine/graphics/debug/HGDebugRecord.h"
#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/plan/HGDrawPlanExecutant.h"
#include "engine/graphics/plan/HGDrawPlanRecord.h"
#include "engine/graphics/system/HGCommandBuffer.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/KSAsan.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSTrace.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGDrawPlanContainerEntity, "HGDrawPlanContainerEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlanContainerEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlanEntity, "HGDrawPlanEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlanEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGPrecompiledDrawPlanEntity, "HGPrecompiledDrawPlanEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGPrecompiledDrawPlanEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlanContainerEntitySeed, "HGDrawPlanContainerEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlanContainerEntitySeed, KSHG::HGEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlanEntitySeed, "HGDrawPlanEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlanEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGPrecompiledDrawPlanEntitySeed, "HGPrecompiledDrawPlanEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGPrecompiledDrawPlanEntitySeed, KSHG::HGEntitySeed);

namespace KSHG {

namespace {

constexpr char kTrace[] = "HGDrawPlan";

using RecordReader = HGDrawPlanRecordReader;

// The tiled target's two records as recorded: five members, the resolve one
// with its clear-parameter pointer.
struct TilingRecord {
  uint32_t flags;
  uint32_t padding;
  uint64_t rects;
  uint64_t clearColor;
  float clearZ;
  uint32_t clearStencil;
};
struct ResolveRecord {
  TilingRecord base;
  uint64_t clearParam;
};
static_assert(sizeof(TilingRecord) == 32 && sizeof(ResolveRecord) == 40, "the tiled target's record sizes");

} // namespace

// ---------------------------------------------------------------------------
// Shared records

bool HGReadDrawPlanFlushRecord(HGCommandBuffer& reader, HGDrawPlanFlushRecord& out) {
  RecordReader in(reader);
  out.surface = in.U32();
  out.texture = in.U32();
  out.flag = in.U32();
  out.hasRect = in.Present();
  if (out.hasRect) out.rect = in.Rect();
  out.hasPoint = in.Present();
  if (out.hasPoint) out.point = in.Get<HGTargetPoint>(4);
  out.mipLevel = in.U32();
  out.sliceOrFace = in.U32();
  out.hasParam = in.Present();
  if (out.hasParam) {
    out.param = in.Get<HGFlushParameters>(8);
    // The pointer only tells whether the colour follows in the record.
    if (out.param.clearColor) {
      struct Color {
        float c[4];
      };
      const Color read = in.Get<Color>(16);
      std::copy(read.c, read.c + 4, out.color);
      out.param.clearColor = out.color;
    }
  }
  out.isAsync = in.Byte();
  return in.Ok();
}

bool HGReadDrawPlanTilingRecord(HGCommandBuffer& reader, HGDrawPlanTilingRecord& out) {
  RecordReader in(reader);
  out.colour = in.U32();
  out.depth = in.U32();
  out.resolveColour = in.U32();
  out.resolveDepth = in.U32();
  out.count = in.U32();
  const TilingRecord tiling = in.Get<TilingRecord>(8);
  const ResolveRecord resolve = in.Get<ResolveRecord>(8);
  if (!in.Ok()) return false;
  if (out.count > kHGDrawPlanMaxTiles) {
    KSTraceCategory(kTrace, "a tiled target with %u tiles is refused (at most 16)", out.count);
    return false;
  }
  struct Color {
    float c[4];
  };
  struct Param {
    uint32_t v[3];
  };
  const Color tilingColor = tiling.clearColor ? in.Get<Color>(16) : Color{};
  const Color resolveColor = resolve.base.clearColor ? in.Get<Color>(16) : Color{};
  const Param clearParam = resolve.clearParam ? in.Get<Param>(4) : Param{};
  for (uint32_t i = 0; i < out.count; ++i)
    out.tilingRects[i] = in.Rect();
  for (uint32_t i = 0; i < out.count; ++i)
    out.resolveRects[i] = in.Rect();
  if (!in.Ok()) return false;
  std::copy(tilingColor.c, tilingColor.c + 4, out.tilingColor);
  std::copy(resolveColor.c, resolveColor.c + 4, out.resolveColor);
  std::copy(clearParam.v, clearParam.v + 3, out.clearParam);
  out.tiling = {tiling.flags,  out.tilingRects,     tiling.clearColor ? out.tilingColor : nullptr,
                tiling.clearZ, tiling.clearStencil, nullptr};
  out.resolve = {resolve.base.flags,  out.resolveRects,          resolve.base.clearColor ? out.resolveColor : nullptr,
                 resolve.base.clearZ, resolve.base.clearStencil, resolve.clearParam ? out.clearParam : nullptr};
  return true;
}

// ---------------------------------------------------------------------------
// Container

KSRF::KSRuntimeClass* HGDrawPlanContainerEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlanContainerEntity>::GetInstance();
}

bool HGDrawPlanContainerEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind != kHGCommandDrawPlanSetDisabled) return HGEntity::ExecuteBasicCommand(kind, reader);
  uint8_t value = 0;
  if (!reader.Read(value, 1)) return false;
  m_disabled = value;
  return true;
}

// ---------------------------------------------------------------------------
// Draw-plan entity

HGDrawPlanEntity::HGDrawPlanEntity(HGSystem* system, uint32_t handle)
    : HGDrawPlanContainerEntity(system, handle), m_nodes(system->GetAllocator()), runOf_(system->GetAllocator()),
      runs_(system->GetAllocator()) {}

HGDrawPlanEntity::~HGDrawPlanEntity() {
  ClearNodes();
  FreeNodeChunks();
}

KSRF::KSRuntimeClass* HGDrawPlanEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlanEntity>::GetInstance();
}

const HGDrawPlan* HGDrawPlanEntity::GetNode(uint32_t index) const {
  return index < m_nodes.size() ? m_nodes[index] : nullptr;
}

const HGDrawPlanAddSummary* HGDrawPlanEntity::GetAddRun(uint32_t index, uint32_t& count) const {
  count = 0;
  if (index >= runOf_.size() || runOf_[index] == 0) return nullptr;
  const AddRun& run = runs_[runOf_[index] - 1];
  count = run.end - index;
  return index == run.start && run.folded ? &run.summary : nullptr;
}

void HGDrawPlanEntity::NoteAddRun(const HGDrawPlan* node) {
  if (!HGDrawPlanLex::IsRunAdd(node)) {
    runOf_.push_back(0);
    return;
  }
  const auto index = static_cast<uint32_t>(runOf_.size());
  if (index == 0 || runOf_.back() == 0) runs_.push_back({index, index, true, {}});
  AddRun& run = runs_.back();
  run.end = index + 1;
  run.folded = run.folded && run.summary.Fold(*node);
  runOf_.push_back(static_cast<uint32_t>(runs_.size()));
}

void HGDrawPlanEntity::ClearNodes() {
  for (HGDrawPlan* node : m_nodes)
    if (node) node->~HGDrawPlan();
  m_nodes.clear();
  runOf_.clear();
  runs_.clear();
  for (NodeChunk* chunk = chunks_; chunk; chunk = chunk->next) {
    KSKR::KSAsanPoison(chunk + 1, chunk->used);
    chunk->used = 0;
  }
  filling_ = chunks_;
  RaiseVersion();
}

void* HGDrawPlanEntity::TakeNodeMemory(size_t size, size_t alignment) {
  NodeChunk* last = nullptr;
  for (NodeChunk* chunk = filling_; chunk; chunk = chunk->next) {
    const size_t at = (chunk->used + alignment - 1) & ~(alignment - 1);
    if (at + size <= chunk->capacity) {
      chunk->used = at + size;
      filling_ = chunk;
      auto* node = reinterpret_cast<uint8_t*>(chunk + 1) + at;
      KSKR::KSAsanUnpoison(node, size);
      return node;
    }
    last = chunk;
  }
  // No chunk to go on with (chunks exist only with one filling): a new one
  // after the last. Its header keeps the bytes after it 16-byte aligned.
  static_assert(sizeof(NodeChunk) % 16 == 0);
  const size_t capacity = std::max(kNodeChunkBytes, size);
  void* block = KSAllocateFrom(sizeof(NodeChunk) + capacity, 16, GetSystem()->GetAllocator());
  if (!block) return nullptr;
  NodeChunk* chunk = new (block) NodeChunk{nullptr, capacity, size};
  (last ? last->next : chunks_) = chunk;
  filling_ = chunk;
  KSKR::KSAsanPoison(reinterpret_cast<uint8_t*>(chunk + 1) + size, capacity - size);
  return chunk + 1;
}

void HGDrawPlanEntity::FreeNodeChunks() {
  while (NodeChunk* chunk = chunks_) {
    chunks_ = chunk->next;
    KSKR::KSAsanUnpoison(chunk + 1, chunk->capacity);
    KSDelete(chunk);
  }
  filling_ = nullptr;
}

bool HGDrawPlanEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  switch (kind) {
  case kHGCommandDrawPlanExecuteImmediate: {
    uint64_t size = 0;
    if (!reader.Read(size, 8)) return false;
    ExecuteImmediate(size);
    return true;
  }
  case kHGCommandDrawPlanClearNodes:
    ClearNodes();
    return true;
  case kHGCommandDrawPlanAppend:
    Append(reader);
    return true;
  default:
    return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
  }
}

void HGDrawPlanEntity::ExecuteImmediate(uint64_t size) {
  HGSystem* system = GetSystem();
  // The recorder sizes the work area; a frame's command memory is the most
  // any execution is given, so a larger request is a fault of the recorder.
  size = std::min(size, system->GetCommandBufferSize());
  if (size == 0) return;
  void* block = KSAllocateFrom(size, 16, system->GetAllocator());
  if (!block) return;
  HGDrawPlanWorkArea workArea;
  workArea.Make(block, size);
  HGDrawPlanExecutant executant(system, system->GetDrawDevice(), GetHandle(), &workArea);
  executant.SetResult(system->ExecuteDrawPlan(system->GetDrawDevice(), GetHandle(), &workArea, 16));
  workArea.Reset();
  KSDelete(block);
}

template <class Node, class... Args> void HGDrawPlanEntity::AppendNode(Args&&... args) {
  static_assert(alignof(Node) <= 16);
  constexpr size_t alignment = alignof(Node) > 8 ? 16 : 8;
  void* block = TakeNodeMemory(sizeof(Node), alignment);
  // A null entry ends this container's walk, as an exhausted heap should.
  m_nodes.push_back(block ? new (block) Node(std::forward<Args>(args)...) : nullptr);
  NoteAddRun(m_nodes.back());
  RaiseVersion();
}

template <uint32_t Id, class Node, class... Args> void HGDrawPlanEntity::AppendLeaf(Args&&... args) {
  AppendNode<Node>(std::forward<Args>(args)...);
  AppendNode<HGDrawPlanLeafEnd<Id>>();
}

bool HGDrawPlanEntity::Append(HGCommandBuffer& reader) {
  RecordReader in(reader);
  const uint32_t op = in.U32();
  if (!in.Ok()) return false;
  switch (op) {
  case kHGDrawPlanFlushRenderTarget:
    return AppendFlush(reader);
  case HGDrawPlanKind(kHGDrawPlanCategoryBegin, kHGDrawPlanPredicatedTilingTargetSurface):
    return AppendTiling(reader);
  case kHGDrawPlanStretchRect:
    return AppendStretch(reader);
  default:
    break;
  }
  // Every other op: its fields first, nodes only once the whole record read.
  uint32_t a = 0, b = 0, c = 0;
  float x = 0, y = 0;
  HGTargetRect rect{};
  bool hasRect = false;
  uint8_t byte0 = 0, byte1 = 0;
  switch (op) {
  case kHGDrawPlanCreateRenderTarget:
  case kHGDrawPlanDestroyRenderTarget:
  case kHGDrawPlanCustomCommand:
  case kHGDrawPlanScreenShot:
  case kHGDrawPlanPrecompiledDrawPlan:
  case kHGDrawPlanFlipSurface:
  case kHGDrawPlanDecompressDepthSurface:
  case HGDrawPlanKind(kHGDrawPlanCategoryBegin, kHGDrawPlanTargetCamera):
  case HGDrawPlanKind(kHGDrawPlanCategoryBegin, kHGDrawPlanTargetScene):
    a = in.U32();
    break;
  case kHGDrawPlanClearRenderTarget:
    a = in.U32();
    b = in.U32();
    x = in.Float();
    c = in.U32();
    break;
  case kHGDrawPlanClearRenderTargetIndex:
  case HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanTargetSurface):
    a = in.U32();
    b = in.U32();
    break;
  case kHGDrawPlanFlushRenderTargetOwn:
    a = in.U32();
    hasRect = in.Present();
    if (hasRect) rect = in.Rect();
    break;
  case kHGDrawPlanSetCheckerboardState:
    byte0 = in.Byte();
    byte1 = in.Byte();
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryBegin, kHGDrawPlanTargetSurface):
  case HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanDrawPlan):
    a = in.U32();
    b = in.U32();
    c = in.U32();
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanViewport):
    rect = in.Rect();
    x = in.Float();
    y = in.Float();
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanViewportRect):
  case HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanScissorBox):
    rect = in.Rect();
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanViewportZ):
    x = in.Float();
    y = in.Float();
    break;
  default:
    if ((op >> 16) == kHGDrawPlanCategoryAdd && (op & 0xFFFF) >= kHGDrawPlanCullingCamera &&
        (op & 0xFFFF) <= kHGDrawPlanSwapTexture)
      a = in.U32();
    break;
  }
  if (!in.Ok()) return false;
  const size_t before = m_nodes.size();
  switch (op) {
  case kHGDrawPlanCreateRenderTarget:
    AppendLeaf<kHGDrawPlanCreateRenderTarget, HGDrawPlan_BeginCreateRenderTarget>(a);
    break;
  case kHGDrawPlanDestroyRenderTarget:
    AppendLeaf<kHGDrawPlanDestroyRenderTarget, HGDrawPlan_BeginDestroyRenderTarget>(a);
    break;
  case kHGDrawPlanClearRenderTarget:
    AppendLeaf<kHGDrawPlanClearRenderTarget, HGDrawPlan_BeginClearRenderTarget>(a, b, x, c);
    break;
  case kHGDrawPlanClearRenderTargetIndex:
    AppendLeaf<kHGDrawPlanClearRenderTargetIndex, HGDrawPlan_BeginClearRenderTargetIndex>(a, b);
    break;
  case kHGDrawPlanCustomCommand:
    AppendLeaf<kHGDrawPlanCustomCommand, HGDrawPlan_BeginCustomCommand>(a);
    break;
  case kHGDrawPlanScreenShot:
    AppendLeaf<kHGDrawPlanScreenShot, HGDrawPlan_BeginScreenShot>(a);
    break;
  case kHGDrawPlanFlushRenderTargetOwn:
    AppendLeaf<kHGDrawPlanFlushRenderTargetOwn, HGDrawPlan_BeginFlushRenderTarget_Own>(a, hasRect ? &rect : nullptr);
    break;
  case kHGDrawPlanPrecompiledDrawPlan:
    AppendLeaf<kHGDrawPlanPrecompiledDrawPlan, HGDrawPlan_BeginPrecompiledDrawPlan>(a);
    break;
  case kHGDrawPlanBeginFrame:
    AppendLeaf<kHGDrawPlanBeginFrame, HGDrawPlan_BeginBeginFrame>();
    break;
  case kHGDrawPlanEnableObjectIds:
    AppendLeaf<kHGDrawPlanEnableObjectIds, HGDrawPlan_BeginEnableObjectIds>();
    break;
  case kHGDrawPlanDisableObjectIds:
    AppendLeaf<kHGDrawPlanDisableObjectIds, HGDrawPlan_BeginDisableObjectIds>();
    break;
  case kHGDrawPlanSetCheckerboardState:
    AppendLeaf<kHGDrawPlanSetCheckerboardState, HGDrawPlan_BeginSetCheckerboardState>(byte0, byte1);
    break;
  case kHGDrawPlanFlipSurface:
    AppendLeaf<kHGDrawPlanFlipSurface, HGDrawPlan_BeginFlipSurface>(a);
    break;
  case kHGDrawPlanDecompressDepthSurface:
    AppendLeaf<kHGDrawPlanDecompressDepthSurface, HGDrawPlan_BeginDecompressDepthSurface>(a);
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryBegin, kHGDrawPlanDrawPlan):
    AppendNode<HGDrawPlan_BeginDrawPlan>();
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryBegin, kHGDrawPlanTargetSurface):
    AppendNode<HGDrawPlan_BeginTargetSurface>(a, b, c);
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryBegin, kHGDrawPlanTargetCamera):
    AppendNode<HGDrawPlan_BeginTargetCamera>(a);
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryBegin, kHGDrawPlanTargetScene):
    AppendNode<HGDrawPlan_BeginTargetScene>(a);
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryBegin, kHGDrawPlanDeferredDrawPlan):
    AppendNode<HGDrawPlan_BeginDeferredDrawPlan>();
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryEnd, kHGDrawPlanDrawPlan):
    AppendNode<HGDrawPlan_EndDrawPlan>();
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryEnd, kHGDrawPlanTargetSurface):
    AppendNode<HGDrawPlan_EndTargetSurface>();
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryEnd, kHGDrawPlanPredicatedTilingTargetSurface):
    AppendNode<HGDrawPlan_EndPredicatedTilingTargetSurface>();
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryEnd, kHGDrawPlanTargetCamera):
    AppendNode<HGDrawPlan_EndTargetCamera>();
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryEnd, kHGDrawPlanTargetScene):
    AppendNode<HGDrawPlan_EndTargetScene>();
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryEnd, kHGDrawPlanDeferredDrawPlan):
    AppendNode<HGDrawPlan_EndDeferredDrawPlan>();
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanDrawPlan):
    AppendNode<HGDrawPlan_AddDrawPlan>(a, b, c);
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanTargetSurface):
    AppendNode<HGDrawPlan_AddTargetSurface>(a, b);
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanCullingCamera):
    AppendNode<HGDrawPlan_AddCullingCamera>(a);
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanLight):
    AppendNode<HGDrawPlan_AddLight>(a);
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanDrawContextFactory):
    AppendNode<HGDrawPlan_AddDrawContextFactory>(a);
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanCollectorFactory):
    AppendNode<HGDrawPlan_AddCollectorFactory>(a);
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanDrawStageMask):
    AppendNode<HGDrawPlan_AddDrawStageMask>(a);
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanDrawGroupMask):
    AppendNode<HGDrawPlan_AddDrawGroupMask>(a);
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanViewport):
    AppendNode<HGDrawPlan_AddViewport>(HGDrawPlanViewport{rect, x, y});
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanViewportRect):
    AppendNode<HGDrawPlan_AddViewportRect>(rect);
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanViewportZ):
    AppendNode<HGDrawPlan_AddViewportZ>(x, y);
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanSurfaceViewportRect):
    AppendNode<HGDrawPlan_AddSurfaceViewportRect>(a);
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanTextureViewportRect):
    AppendNode<HGDrawPlan_AddTextureViewportRect>(a);
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanScissorBox):
    AppendNode<HGDrawPlan_AddScissorBox>(rect);
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanSurfaceScissorBox):
    AppendNode<HGDrawPlan_AddSurfaceScissorBox>(a);
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanTextureScissorBox):
    AppendNode<HGDrawPlan_AddTextureScissorBox>(a);
    break;
  case HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanSwapTexture):
    AppendNode<HGDrawPlan_AddSwapTexture>(a);
    break;
  default:
    break;
  }
  return m_nodes.size() != before;
}

bool HGDrawPlanEntity::AppendFlush(HGCommandBuffer& reader) {
  HGDrawPlanFlushRecord r;
  if (!HGReadDrawPlanFlushRecord(reader, r)) return false;
  AppendLeaf<kHGDrawPlanFlushRenderTarget, HGDrawPlan_BeginFlushRenderTarget>(
      r.surface, r.texture, r.flag, r.hasRect ? &r.rect : nullptr, r.hasPoint ? &r.point : nullptr, r.mipLevel,
      r.sliceOrFace, r.hasParam ? &r.param : nullptr, r.isAsync);
  return true;
}

bool HGDrawPlanEntity::AppendTiling(HGCommandBuffer& reader) {
  HGDrawPlanTilingRecord r;
  if (!HGReadDrawPlanTilingRecord(reader, r)) return false;
  AppendNode<HGDrawPlan_BeginPredicatedTilingTargetSurface>(r.colour, r.depth, r.resolveColour, r.resolveDepth, r.count,
                                                            r.tiling, r.resolve);
  return true;
}

bool HGDrawPlanEntity::AppendStretch(HGCommandBuffer& reader) {
  RecordReader in(reader);
  const uint32_t src = in.U32();
  const uint32_t dst = in.U32();
  HGTargetRect srcRect{}, dstRect{};
  const bool hasSrc = in.Present();
  if (hasSrc) srcRect = in.Rect();
  const bool hasDst = in.Present();
  if (hasDst) dstRect = in.Rect();
  const uint32_t parameters[3] = {in.U32(), in.U32(), in.U32()};
  if (!in.Ok()) return false;
  AppendLeaf<kHGDrawPlanStretchRect, HGDrawPlan_BeginStretchRect>(src, dst, hasSrc ? &srcRect : nullptr,
                                                                  hasDst ? &dstRect : nullptr, parameters);
  return true;
}

// ---------------------------------------------------------------------------
// Precompiled entity

HGPrecompiledDrawPlanEntity::~HGPrecompiledDrawPlanEntity() { ReleaseCompilation(); }

KSRF::KSRuntimeClass* HGPrecompiledDrawPlanEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGPrecompiledDrawPlanEntity>::GetInstance();
}

bool HGPrecompiledDrawPlanEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind != kHGCommandCompileDrawPlan) return HGEntity::ExecuteBasicCommand(kind, reader);
  uint32_t plan = 0;
  if (!reader.Read(plan, 4)) return false;
  Compile(plan);
  return true;
}

void HGPrecompiledDrawPlanEntity::ReleaseCompilation() {
  if (root_) root_->~HGPrecompiledDrawPlanParser();
  root_ = nullptr;
  if (workArea_) {
    void* block = workArea_->start;
    workArea_->Reset();
    KSDelete(workArea_);
    KSDelete(block);
    workArea_ = nullptr;
  }
  KSDeleteObject(lexer_);
  lexer_ = nullptr;
  if (entered_) {
    for (const Entered& entry : *entered_)
      entry.entity->Release();
    KSDeleteObject(entered_);
    entered_ = nullptr;
  }
  m_hSourceDrawPlanEntity = 0;
  height_ = 0;
  ++generation_;
}

void HGPrecompiledDrawPlanEntity::Compile(uint32_t planHandle) {
  // A plan that splices this entity while it compiles sees it uncompiled.
  if (compiling_) return;
  ReleaseCompilation();
  if (planHandle == 0) return;
  HGSystem* system = GetSystem();
  KSKR::KSAllocator* allocator = system->GetAllocator();
  compiling_ = true;
  const uint64_t size = HGMeasureDrawPlan(system, planHandle);
  void* block = KSAllocateFrom(size, 16, allocator);
  lexer_ = block ? KSNewObject<HGDrawPlanLex>(allocator, system, planHandle) : nullptr;
  workArea_ =
      lexer_ ? static_cast<HGDrawPlanWorkArea*>(KSAllocateFrom(sizeof(HGDrawPlanWorkArea), 16, allocator)) : nullptr;
  entered_ = workArea_ ? KSNewObject<KSUT::KSVector<Entered>>(allocator, allocator) : nullptr;
  if (!entered_) {
    KSDeleteObject(lexer_);
    lexer_ = nullptr;
    KSDelete(workArea_);
    workArea_ = nullptr;
    KSDelete(block);
    compiling_ = false;
    return;
  }
  new (workArea_) HGDrawPlanWorkArea();
  workArea_->Make(block, size);
  void* rootBlock = workArea_->Take(sizeof(HGPrecompiledDrawPlanParser));
  HGPrecompiledDrawPlanParser* root =
      rootBlock ? new (rootBlock) HGPrecompiledDrawPlanParser(system, lexer_, workArea_) : nullptr;
  HGDebugRecord* debug = system->GetDebugRecord();
  if (root) {
    if (debug) debug->GetTimer(3).Start();
    root->MakeTree();
    if (debug) debug->GetTimer(3).Stop();
    if (debug) debug->GetTimer(4).Start();
    root->FixTree();
    if (debug) debug->GetTimer(4).Stop();
    height_ = root->GetHeight();
  }
  // The compiled tree points at the nodes of every container the walk
  // entered: hold them, and note their versions to see them change.
  for (HGDrawPlanContainerEntity* container : lexer_->GetEnteredContainers()) {
    container->AddRef();
    entered_->push_back({container, container->GetVersion(), false});
  }
  // The same for the compiled trees it shares: theirs must not be replaced
  // while this one points into them.
  for (HGPrecompiledDrawPlanEntity* spliced : lexer_->GetSplicedPlans()) {
    spliced->AddRef();
    entered_->push_back({spliced, spliced->generation_, true});
  }
  root_ = root;
  m_hSourceDrawPlanEntity = planHandle;
  compiling_ = false;
}

bool HGPrecompiledDrawPlanEntity::IsStale() const { return IsStale(0); }

bool HGPrecompiledDrawPlanEntity::IsStale(uint32_t depth) const {
  if (!entered_) return false;
  // Dependencies form no cycle (a plan compiling is spliced by nobody), but
  // a bound keeps the question cheap whatever the graph.
  if (depth > HGDrawPlanLex::kMaxDepth) return true;
  for (const Entered& entry : *entered_) {
    if (!entry.precompiled) {
      if (static_cast<HGDrawPlanContainerEntity*>(entry.entity)->GetVersion() != entry.version) return true;
      continue;
    }
    const auto* spliced = static_cast<const HGPrecompiledDrawPlanEntity*>(entry.entity);
    if (spliced->generation_ != entry.version || spliced->IsStale(depth + 1)) return true;
  }
  return false;
}

HGPrecompiledDrawPlanParser* HGPrecompiledDrawPlanEntity::GetCompiledRoot() {
  if (root_ && IsStale()) Compile(m_hSourceDrawPlanEntity);
  return compiling_ ? nullptr : root_;
}

uint64_t EstimateParserBytes(HGSystem* system, uint32_t planHandle) {
  HGDrawPlanLex lexer(system, planHandle);
  uint64_t size = 0;
  for (const HGDrawPlan* node = lexer.GetCurrent(); node->m_kind != 0; lexer.Advance(), node = lexer.GetCurrent())
    if (node->GetCategory() == kHGDrawPlanCategoryBegin) size += HGDrawPlanParserSize(node->GetId());
  return size;
}

uint64_t HGMeasureDrawPlan(HGSystem* system, uint32_t planHandle) {
  const uint64_t root = (sizeof(HGPrecompiledDrawPlanParser) + 15) & ~uint64_t{15};
  // Add tokens wait in the work area until their block is resolved.
  uint64_t adds = 0;
  HGDrawPlanLex lexer(system, planHandle);
  for (const HGDrawPlan* node = lexer.GetCurrent(); node->m_kind != 0; lexer.Advance(), node = lexer.GetCurrent())
    if (node->GetCategory() == kHGDrawPlanCategoryAdd) adds += kHGDrawPlanPendingAddSize;
  // The first carve may need to align the block's start.
  return root + EstimateParserBytes(system, planHandle) + adds + 16;
}

// ---------------------------------------------------------------------------
// Seeds and recorders

KSRF::KSRuntimeClass* HGDrawPlanContainerEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlanContainerEntitySeed>::GetInstance();
}

KSRF::KSRuntimeClass* HGDrawPlanEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlanEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlanEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlanEntity>(system, handle);
}

KSRF::KSRuntimeClass* HGPrecompiledDrawPlanEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGPrecompiledDrawPlanEntitySeed>::GetInstance();
}

HGEntity* HGPrecompiledDrawPlanEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  HGPrecompiledDrawPlanEntity* entity = HGNewEntity<HGPrecompiledDrawPlanEntity>(system, handle);
  if (entity && source_ != 0) entity->Compile(source_);
  return entity;
}

uint32_t CreateDrawPlanEntity(HGSystem* system) { return HGRecordCreate<HGDrawPlanEntitySeed>(system, {}); }

uint32_t CreatePrecompiledDrawPlanEntity(HGSystem* system, uint32_t source) {
  return HGRecordCreate<HGPrecompiledDrawPlanEntitySeed>(system, {}, source);
}

void RecordExecuteImmediate(HGCommandBuffer& buffer, uint32_t plan, uint64_t workSize) {
  buffer.BeginCommand(kHGCommandDrawPlanExecuteImmediate, plan);
  buffer.Write(workSize, 8);
  buffer.EndCommand();
}

void RecordClearNodes(HGCommandBuffer& buffer, uint32_t plan) {
  buffer.BeginCommand(kHGCommandDrawPlanClearNodes, plan);
  buffer.EndCommand();
}

void RecordSetDisabled(HGCommandBuffer& buffer, uint32_t container, uint8_t disabled) {
  buffer.BeginCommand(kHGCommandDrawPlanSetDisabled, container);
  buffer.Write(disabled, 1);
  buffer.EndCommand();
}

HGDrawPlanRecordWriter::HGDrawPlanRecordWriter(HGCommandBuffer& buffer, uint32_t kind, uint32_t handle)
    : buffer_(buffer) {
  buffer_.BeginCommand(kind, handle);
}

HGDrawPlanRecordWriter::~HGDrawPlanRecordWriter() { buffer_.EndCommand(); }

HGDrawPlanAppendRecord::HGDrawPlanAppendRecord(HGCommandBuffer& buffer, uint32_t plan, uint32_t op)
    : HGDrawPlanRecordWriter(buffer, kHGCommandDrawPlanAppend, plan) {
  U32(op);
}

HGDrawPlanRecordWriter& HGDrawPlanRecordWriter::U32(uint32_t value) {
  buffer_.Write(value, 4);
  return *this;
}

HGDrawPlanRecordWriter& HGDrawPlanRecordWriter::Float(float value) {
  buffer_.Write(value, 4);
  return *this;
}

HGDrawPlanRecordWriter& HGDrawPlanRecordWriter::Byte(uint8_t value) {
  buffer_.Write(value, 1);
  return *this;
}

HGDrawPlanRecordWriter& HGDrawPlanRecordWriter::Rect(const HGTargetRect& rect) {
  buffer_.Write(rect, 4);
  return *this;
}

HGDrawPlanRecordWriter& HGDrawPlanRecordWriter::OptionalRect(const HGTargetRect* rect) {
  Byte(rect ? 0 : 1);
  if (rect) Rect(*rect);
  return *this;
}

HGDrawPlanRecordWriter& HGDrawPlanRecordWriter::OptionalPoint(const HGTargetPoint* point) {
  Byte(point ? 0 : 1);
  if (point) buffer_.Write(*point, 4);
  return *this;
}

HGDrawPlanRecordWriter& HGDrawPlanRecordWriter::OptionalFlushParameters(const HGFlushParameters* param) {
  Byte(param ? 0 : 1);
  if (!param) return *this;
  buffer_.Write(*param, 8);
  if (param->clearColor) buffer_.WriteBytes(param->clearColor, 16, 16);
  return *this;
}

HGDrawPlanRecordWriter& HGDrawPlanRecordWriter::Bytes(const void* data, uint64_t size, uint64_t alignment) {
  buffer_.WriteBytes(data, size, alignment);
  return *this;
}

void AppendDrawPlanKind(HGCommandBuffer& buffer, uint32_t plan, uint32_t kind) {
  HGDrawPlanAppendRecord(buffer, plan, kind);
}

void AppendDrawPlanValue(HGCommandBuffer& buffer, uint32_t plan, uint32_t op, uint32_t value) {
  HGDrawPlanAppendRecord(buffer, plan, op).U32(value);
}

void AppendDrawPlanInclude(HGCommandBuffer& buffer, uint32_t plan, uint32_t included, uint32_t include,
                           uint32_t argument) {
  HGDrawPlanAppendRecord(buffer, plan, HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanDrawPlan))
      .U32(included)
      .U32(include)
      .U32(argument);
}

} // namespace KSHG
