// This file implements the ordering-table collector and its factory entity.
#include "game/render/PyrnOTCollector.h"

#include <cfloat>
#include <new>

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/device/KSStandardRenderStates.h"
#include "engine/graphics/draw/HGCameraEntity.h"
#include "engine/graphics/draw/HGDrawEntity.h"
#include "engine/graphics/draw/HGDrawEntityBuffers.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/graphics/system/HGCommandBuffer.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/math/KSMatrix44.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "game/render/DrawEnvMan.h"
#include "game/render/PyrnDrawContext.h"
#include "game/render/PyrnDrawEntity.h"

KS_RUNTIME_CLASS(NS_PYRN::PyrnFXHGDrawEntityCollector, "PyrnFXHGDrawEntityCollector");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnFXHGDrawEntityCollector, KSHG::HGDrawEntityCollector);
KS_RUNTIME_CLASS(NS_PYRN::PyrnOTCollector, "PyrnOTCollector");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnOTCollector, KSHG::HGDrawEntityCollector);
KS_RUNTIME_CLASS(NS_PYRN::PyrnOTCollectorFactoryEntity, "PyrnOTCollectorFactoryEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnOTCollectorFactoryEntity, KSHG::HGDrawEntityCollectorFactoryEntity);
KS_RUNTIME_CLASS(NS_PYRN::PyrnOTCollectorFactoryEntitySeed, "PyrnOTCollectorFactoryEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnOTCollectorFactoryEntitySeed, KSHG::HGDrawEntityCollectorFactoryEntitySeed);

namespace NS_PYRN {

namespace {

constexpr float kFarthest = FLT_MAX;
constexpr int32_t kClipDepthStencil = 2;

template <class T> T* As(KSRF::KSRuntimeClass* cls, void* object) {
  return cls->IsDerivedFrom(KSRF::KSRuntimeClassImpl<T>::GetInstance()) ? static_cast<T*>(object) : nullptr;
}

PyrnFXHGDrawEntityCollector* EffectsOf(KSHG::HGDrawEntityCollector* child) {
  return child ? As<PyrnFXHGDrawEntityCollector>(child->GetRuntimeClass(), child) : nullptr;
}

PyrnDrawContext* GameContextOf(KSHG::HGDrawContext& context) {
  return As<PyrnDrawContext>(context.GetRuntimeClass(), &context);
}

} // namespace

KSRF::KSRuntimeClass* PyrnFXHGDrawEntityCollector::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnFXHGDrawEntityCollector>::GetInstance();
}

PyrnOTCollector::PyrnOTCollector(KSHG::HGDrawEntityItemBuffer* items, Node** heads, const PyrnOTParameters& parameters,
                                 KSHG::HGDrawEntityCollector* child)
    : parameters_(parameters), child_(child), opaqueHeads_(heads), translucentHeads_(heads + parameters.bucketCount),
      translucentTails_(heads + 2 * parameters.bucketCount), items_(items) {
  KSMT::MatrixSetIdentity44(&view_);
  for (int32_t i = 0; i < 3 * parameters_.bucketCount; ++i)
    heads[i] = nullptr;
}

PyrnOTCollector::~PyrnOTCollector() {
  if (child_) KSDeleteObject(child_);
}

KSRF::KSRuntimeClass* PyrnOTCollector::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnOTCollector>::GetInstance();
}

void PyrnOTCollector::Prepare(KSHG::HGCameraEntity* camera) {
  if (camera) view_ = camera->GetViewMatrix();
  if (child_) child_->Prepare(camera);
}

int32_t PyrnOTCollector::BucketOf(float depth) const {
  return KSHG::HGOrderingTableBucket(depth, parameters_.nearDepth, parameters_.farDepth, parameters_.bucketCount);
}

PyrnOTCollector::Node* PyrnOTCollector::NewNode(KSHG::HGDrawEntity* entity, uint64_t value, float depth) {
  if (nodeCount_ >= kNodesPerChunk) {
    void* chunk = items_ ? items_->Carve(sizeof(Node) * kNodesPerChunk) : nullptr;
    if (!chunk) return nullptr;
    nodeChunk_ = static_cast<Node*>(chunk);
    nodeCount_ = 0;
  }
  Node* node = &nodeChunk_[nodeCount_++];
  *node = {nullptr, entity, value, depth};
  return node;
}

bool PyrnOTCollector::PushOpaque(float depth, KSHG::HGDrawEntity* entity, uint64_t value) {
  Node* node = NewNode(entity, value, depth);
  if (!node) return false;
  Node*& head = opaqueHeads_[BucketOf(depth)];
  node->next = head;
  head = node;
  return true;
}

bool PyrnOTCollector::InsertTranslucent(float depth, KSHG::HGDrawEntity* entity, uint64_t value) {
  Node* node = NewNode(entity, value, depth);
  if (!node) return false;
  const int32_t bucket = BucketOf(depth);
  Node*& head = translucentHeads_[bucket];
  Node*& tail = translucentTails_[bucket];
  // "depth <= x" is false for NaN on either side: a NaN node goes to the
  // tail, and the walk below never passes one.
  if (!head) {
    head = tail = node;
  } else if (depth > head->depth) {
    node->next = head;
    head = node;
  } else if (!(depth > tail->depth)) {
    // Nearest so far, or equal to the last: appended without a walk, so a
    // bucket of many equal depths fills in linear time.
    tail->next = node;
    tail = node;
  } else {
    Node* at = head;
    while (at->next && at->next->depth >= depth)
      at = at->next;
    node->next = at->next;
    at->next = node;
    if (!node->next) tail = node;
  }
  return true;
}

bool PyrnOTCollector::Push(KSHG::HGDrawEntity* entity, uint64_t value) {
  if (!entity) return false;
  const uint32_t groups = entity->KSHG::HGDrawEntity::GetDrawGroupMask();
  if (groups & kGroupBitToChild) return child_ ? child_->Push(entity, value) : false;
  const uint32_t stages = entity->GetDrawStageMask();
  const bool opaque = (stages & ~kTranslucentStageBit) != 0;
  const bool translucent = (stages & kTranslucentStageBit) != 0;
  PyrnDrawEntity* game = As<PyrnDrawEntity>(entity->GetRuntimeClass(), entity);
  if (!game) {
    bool taken = true;
    if (opaque) taken = PushOpaque(kFarthest, entity, value) && taken;
    if (translucent) taken = InsertTranslucent(kFarthest, entity, value) && taken;
    return taken;
  }
  PyrnDrawProperties properties;
  game->GetDrawProperties(properties);
  const uint8_t flags = properties.bytes[0];
  const bool accepted = parameters_.clipPlaneMode ? (flags & (kDrawPropertyAlsoClip | kDrawPropertyOnlyClip)) != 0
                                                  : (flags & kDrawPropertyOnlyClip) == 0;
  if (!accepted) return true;
  bool taken = true;
  if (opaque) taken = PushOpaque(game->GetFarSortDepth(view_), entity, value);
  if (translucent) {
    const float depth = (groups & kGroupBitsFarDepth) ? game->GetFarSortDepth(view_) : game->GetCenterSortDepth(view_);
    taken = InsertTranslucent(depth, entity, value) && taken;
    if (game->GetCollectorFlag()) afterTranslucentHook_ = 1;
  }
  return taken;
}

bool PyrnOTCollector::BeginClipPlane(KSHG::HGDrawContext& context) {
  PyrnDrawContext* game = GameContextOf(context);
  DrawEnvManEntity* environment = game ? game->GetEnvironment() : nullptr;
  if (!game || !environment || !environment->GetFlag20()) return false;
  // The plane y = clipHeight, taken into clip space by the inverse
  // transpose of view times projection.
  KSMT::KS_VECTOR4AL plane = {0.0f, 1.0f, 0.0f, -parameters_.clipHeight};
  if (KSHG::HGCameraEntity* camera = context.GetCamera()) {
    KSMT::KS_MATRIX44 viewProjection;
    KSMT::MatrixMultiply44Out(camera->GetViewMatrix(), &viewProjection, camera->GetProjectionMatrix());
    KSMT::KS_MATRIX44 inverse;
    float determinant = 0.0f;
    if (KSMT::MatrixInverse44(&inverse, &determinant, viewProjection)) {
      const float in[4] = {plane.x, plane.y, plane.z, plane.w};
      float out[4];
      for (int32_t j = 0; j < 4; ++j) {
        const KSMT::KS_VECTOR4AL& row = inverse[static_cast<uint32_t>(j)];
        out[j] = in[0] * row.x + in[1] * row.y + in[2] * row.z + in[3] * row.w;
      }
      plane = {out[0], out[1], out[2], out[3]};
    }
  }
  if (KSGR::KSDrawContext* device = context.GetDeviceContext())
    device->SetClipPlane(1, KSGR::KSVector4{plane.x, plane.y, plane.z, plane.w});
  savedDepthStencilIndex_ = game->GetDepthStencilIndex();
  game->SetDepthStencilState(kClipDepthStencil);
  game->SetClipPlaneActive(1);
  game->SetBlendState(game->GetBlendIndex() + kClipPlaneBlendBank);
  return true;
}

void PyrnOTCollector::EndClipPlane(KSHG::HGDrawContext& context) {
  if (KSGR::KSDrawContext* device = context.GetDeviceContext()) device->SetClipPlane(0, KSGR::KSVector4{0, 0, 0, 0});
  if (PyrnDrawContext* game = GameContextOf(context)) {
    game->SetDepthStencilState(savedDepthStencilIndex_);
    game->SetClipPlaneActive(0);
  }
}

void PyrnOTCollector::BeginDepthBias(KSHG::HGDrawContext& context) {
  if (PyrnDrawContext* game = GameContextOf(context)) {
    game->SetDepthBiasActive(1);
    game->SetRasterizerState(kRasterizerDepthBias);
  }
}

void PyrnOTCollector::EndDepthBias(KSHG::HGDrawContext& context) {
  if (PyrnDrawContext* game = GameContextOf(context)) {
    game->SetDepthBiasActive(0);
    game->SetRasterizerState(kRasterizerDefault);
  }
}

void PyrnOTCollector::DrawLists(KSHG::HGDrawContext& context, Node* const* lists, bool reverse, Effects effects) {
  if (parameters_.clipPlaneMode && !BeginClipPlane(context)) return;
  if (parameters_.depthBiasMode) BeginDepthBias(context);
  PyrnFXHGDrawEntityCollector* fx = effects == Effects::kNone ? nullptr : EffectsOf(child_);
  if (fx) fx->SortItems();
  float last = reverse ? kFarthest : -kFarthest;
  const int32_t n = parameters_.bucketCount;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t bucket = reverse ? n - 1 - k : k;
    for (Node* node = lists[bucket]; node; node = node->next) {
      if (fx && effects == Effects::kInterleaved && (reverse ? node->depth < last : node->depth > last)) {
        fx->DrawUpTo(context, node->depth);
        last = node->depth;
      }
      node->entity->Draw(context, node->value);
    }
  }
  if (fx) fx->DrawUpTo(context, reverse ? -kFarthest : kFarthest);
  if (parameters_.depthBiasMode) EndDepthBias(context);
  if (parameters_.clipPlaneMode) EndClipPlane(context);
}

void PyrnOTCollector::Draw(KSHG::HGDrawContext& context) {
  const uint32_t stage = context.GetDrawStageBit();
  Node* const* lists = (stage & ~kTranslucentStageBit) ? opaqueHeads_ : translucentHeads_;
  const bool reverse = (stage & parameters_.reverseStageMask) != 0;
  if (!child_) {
    DrawLists(context, lists, reverse, Effects::kNone);
  } else if (stage & kTranslucentStageBit) {
    DrawLists(context, lists, reverse, Effects::kInterleaved);
    // The draw context's after-translucent hook does nothing in this program.
    afterTranslucentHook_ = 0;
  } else if (stage & kEffectStageBits) {
    DrawLists(context, lists, reverse, Effects::kAfter);
  } else {
    DrawLists(context, lists, reverse, Effects::kNone);
  }
}

PyrnOTCollectorFactoryEntity::PyrnOTCollectorFactoryEntity(KSHG::HGSystem* system, uint32_t handle,
                                                           const PyrnOTParameters& parameters, uint32_t childFactory)
    : HGDrawEntityCollectorFactoryEntity(system, handle), parameters_(parameters) {
  if (childFactory) child_ = KSHG::HGFindEntity<KSHG::HGDrawEntityCollectorFactoryEntity>(system, childFactory);
  if (child_) child_->AddRef();
}

PyrnOTCollectorFactoryEntity::~PyrnOTCollectorFactoryEntity() {
  if (child_) child_->Release();
}

KSRF::KSRuntimeClass* PyrnOTCollectorFactoryEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnOTCollectorFactoryEntity>::GetInstance();
}

bool PyrnOTCollectorFactoryEntity::ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) {
  if (kind != kPyrnCommandSetClipHeight) return HGDrawEntityCollectorFactoryEntity::ExecuteCustomCommand(kind, reader);
  reader.Read(parameters_.clipHeight, 4);
  return true;
}

KSHG::HGDrawEntityCollector* PyrnOTCollectorFactoryEntity::CreateCollector(KSHG::HGDrawEntityItemBuffer* items) {
  if (!items) return nullptr;
  KSHG::HGDrawEntityCollector* child = child_ ? child_->CreateCollector(items) : nullptr;
  PyrnOTParameters parameters = parameters_;
  if (parameters.bucketCount < 1) parameters.bucketCount = 1;
  auto** heads = static_cast<PyrnOTCollector::Node**>(
      items->Carve(sizeof(PyrnOTCollector::Node*) * 3 * static_cast<size_t>(parameters.bucketCount)));
  KSKR::KSAllocator* allocator = GetSystem()->GetAllocator();
  void* block = heads ? KSAllocateFrom(sizeof(PyrnOTCollector), KSHG::HGDrawContext::kAlignment, allocator) : nullptr;
  if (!block) {
    if (child) KSDeleteObject(child);
    return nullptr;
  }
  return new (block) PyrnOTCollector(items, heads, parameters, child);
}

void PyrnOTCollectorFactoryEntity::SetClipHeight(KSHG::HGCommandBuffer& buffer, uint32_t handle, float height) {
  buffer.BeginCommand(kPyrnCommandSetClipHeight, handle);
  buffer.Write(height, 4);
  buffer.EndCommand();
}

KSRF::KSRuntimeClass* PyrnOTCollectorFactoryEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnOTCollectorFactoryEntitySeed>::GetInstance();
}

KSHG::HGEntity* PyrnOTCollectorFactoryEntitySeed::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {
  const PyrnOTParameters parameters = {bucketCount,   nearDepth,     farDepth, reverseStageMask,
                                       depthBiasMode, clipPlaneMode, 0.0f};
  return KSHG::HGNewEntity<PyrnOTCollectorFactoryEntity>(system, handle, parameters, childFactory);
}

} // namespace NS_PYRN
