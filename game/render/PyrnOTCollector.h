#pragma once
// The game's ordering-table collector: sorts the draw entities of one scene
// pass into depth buckets between a near and a far depth, each bucket with
// an opaque list (newest first) and a translucent list kept from far to near
// (equal depths in arrival order), and draws them bucket by bucket. A
// translucent pass interleaves the items of an effects collector by depth.
// Two modes wrap a whole draw: a clip-plane pass under a horizontal plane
// (only entities marked for it) and a depth-bias pass. Its factory entity
// holds the parameters and makes a collector whenever a plan adds one.
//
// Contract: a collector is used by one thread at a time, for one plan
// execution; its heads and nodes come from the plan's item buffer and are
// never freed one by one. When the buffer runs out an entity is refused.
// The child collector is owned and destroyed with it.
#include <cstdint>

#include "engine/graphics/draw/HGDrawEntityCollector.h"
#include "engine/graphics/draw/HGFactoryEntity.h"
#include "engine/math/KSVector.h"

namespace KSHG {
class HGDrawEntityItemBuffer;
}

namespace NS_PYRN {

class PyrnDrawContext;

// What the ordering table asks of the effects collector it interleaves:
// sort its items once per draw, then draw them up to a depth with a cursor.
class PyrnFXHGDrawEntityCollector : public KSHG::HGDrawEntityCollector {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  virtual void SortItems() {}
  virtual void DrawUpTo(KSHG::HGDrawContext&, float) {}
};

constexpr uint32_t kPyrnCommandSetClipHeight = 0x805C;
constexpr uint32_t kTranslucentStageBit = 1u << 24;
constexpr uint32_t kEffectStageBits = 0x2040000; // stages 17 and 25
constexpr uint32_t kGroupBitToChild = 0x8;
constexpr uint32_t kGroupBitsFarDepth = 0x33;
constexpr uint8_t kDrawPropertyAlsoClip = 0x40;
constexpr uint8_t kDrawPropertyOnlyClip = 0x80;

struct PyrnOTParameters {
  int32_t bucketCount;
  float nearDepth;
  float farDepth;
  uint32_t reverseStageMask;
  uint8_t depthBiasMode;
  uint8_t clipPlaneMode;
  float clipHeight;
};

class PyrnOTCollector : public KSHG::HGDrawEntityCollector {
public:
  static constexpr int32_t kNodesPerChunk = 32;
  struct Node {
    Node* next;
    KSHG::HGDrawEntity* entity;
    uint64_t value;
    float depth;
  };

  // The heads are three arrays of bucketCount pointers carved by the
  // factory (opaque heads, translucent heads, translucent tails).
  PyrnOTCollector(KSHG::HGDrawEntityItemBuffer* items, Node** heads, const PyrnOTParameters& parameters,
                  KSHG::HGDrawEntityCollector* child);
  ~PyrnOTCollector() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Prepare(KSHG::HGCameraEntity* camera) override;
  bool Push(KSHG::HGDrawEntity* entity, uint64_t value) override;
  void Draw(KSHG::HGDrawContext& context) override;

  int32_t BucketOf(float depth) const;
  const Node* GetOpaqueHead(int32_t bucket) const { return opaqueHeads_[bucket]; }
  const Node* GetTranslucentHead(int32_t bucket) const { return translucentHeads_[bucket]; }
  uint8_t GetAfterTranslucentHook() const { return afterTranslucentHook_; }
  KSHG::HGDrawEntityCollector* GetChild() const { return child_; }

private:
  Node* NewNode(KSHG::HGDrawEntity* entity, uint64_t value, float depth);
  bool PushOpaque(float depth, KSHG::HGDrawEntity* entity, uint64_t value);
  bool InsertTranslucent(float depth, KSHG::HGDrawEntity* entity, uint64_t value);
  // The draw without a child, with the child's effects after it, or
  // interleaved by depth.
  enum class Effects { kNone, kAfter, kInterleaved };
  void DrawLists(KSHG::HGDrawContext& context, Node* const* lists, bool reverse, Effects effects);
  bool BeginClipPlane(KSHG::HGDrawContext& context);
  void EndClipPlane(KSHG::HGDrawContext& context);
  void BeginDepthBias(KSHG::HGDrawContext& context);
  void EndDepthBias(KSHG::HGDrawContext& context);

  PyrnOTParameters parameters_;
  KSHG::HGDrawEntityCollector* child_;
  KSMT::KS_MATRIX44 view_;
  Node** opaqueHeads_;
  Node** translucentHeads_;
  Node** translucentTails_;
  Node* nodeChunk_ = nullptr;
  int32_t nodeCount_ = kNodesPerChunk;
  KSHG::HGDrawEntityItemBuffer* items_;
  int32_t savedDepthStencilIndex_ = 0;
  uint8_t afterTranslucentHook_ = 0;
};

class PyrnOTCollectorFactoryEntity : public KSHG::HGDrawEntityCollectorFactoryEntity {
public:
  PyrnOTCollectorFactoryEntity(KSHG::HGSystem* system, uint32_t handle, const PyrnOTParameters& parameters,
                               uint32_t childFactory);
  ~PyrnOTCollectorFactoryEntity() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) override;
  KSHG::HGDrawEntityCollector* CreateCollector(KSHG::HGDrawEntityItemBuffer* items) override;

  // Main thread: command 0x805C.
  static void SetClipHeight(KSHG::HGCommandBuffer& buffer, uint32_t handle, float height);

  const PyrnOTParameters& GetParameters() const { return parameters_; }
  KSHG::HGDrawEntityCollectorFactoryEntity* GetChildFactory() const { return child_; }

private:
  PyrnOTParameters parameters_;
  KSHG::HGDrawEntityCollectorFactoryEntity* child_ = nullptr; // one entity reference
};

class PyrnOTCollectorFactoryEntitySeed : public KSHG::HGDrawEntityCollectorFactoryEntitySeed {
public:
  PyrnOTCollectorFactoryEntitySeed(int32_t n, float nearZ, float farZ, uint32_t reverse, uint8_t bias, uint8_t clip,
                                   uint32_t child)
      : bucketCount(n), nearDepth(nearZ), farDepth(farZ), reverseStageMask(reverse), depthBiasMode(bias),
        clipPlaneMode(clip), childFactory(child) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;

  int32_t bucketCount;
  float nearDepth;
  float farDepth;
  uint32_t reverseStageMask;
  uint8_t depthBiasMode;
  uint8_t clipPlaneMode;
  uint32_t childFactory;
};

} // namespace NS_PYRN
