#pragma once
// Draw-entity collectors: the draw lists of one plan execution. A selector
// pushes each matching entity with a 64-bit user value; the target-scene
// node later draws the list in the collector's own order. Three orders are
// provided: arrival (add order), depth buckets (ordering table) and a tree
// of nested regions (region tree). Items and region nodes come in chunks
// from the plan's item buffer, so pushing never allocates; when the buffer
// is exhausted Push refuses the entity (returns false).
//
// Contract: filled on the render thread while scenes collect, drawn by one
// thread (the render thread or an HG worker). The thin aliases (Begin,
// PushNode, PopNode, Add) are the names other code knows the operations by.
#include <cstdint>

#include "engine/graphics/draw/HGDrawEntityBuffers.h"
#include "engine/math/KSVector.h"

namespace KSKR {
class KSAllocator;
}
namespace KSRF {
class KSRuntimeClass;
}

namespace KSHG {

class HGCameraEntity;
class HGDrawContext;
class HGDrawEntity;
class HGRegion;
struct HGDrawEntityCandidate;

// The ordering-table bucket of a depth: the depth clamped to [near, far]
// mapped onto count buckets, rounded half up; a NaN depth goes to the last
// bucket and an empty range (far <= near) puts everything in the first.
int32_t HGOrderingTableBucket(float depth, float nearDepth, float farDepth, int32_t count);

struct HGDrawEntityItem {
  HGDrawEntityItem* next;
  HGDrawEntity* entity;
  uint64_t user;
};

class HGDrawEntityCollector {
public:
  HGDrawEntityCollector() = default;
  HGDrawEntityCollector(const HGDrawEntityCollector&) = delete;
  HGDrawEntityCollector& operator=(const HGDrawEntityCollector&) = delete;

  virtual KSRF::KSRuntimeClass* GetRuntimeClass() const;
  virtual ~HGDrawEntityCollector() = default;
  virtual void Prepare(HGCameraEntity* camera);
  virtual void BeginRegion(const HGRegion& region);
  virtual void EndRegion();
  // True when the collector took the entity.
  virtual bool Push(HGDrawEntity* entity, uint64_t user);
  virtual void Draw(HGDrawContext& context);

  void Begin(HGCameraEntity* camera) { Prepare(camera); }
  void PushNode(const HGRegion& region) { BeginRegion(region); }
  void PopNode() { EndRegion(); }
  bool Add(HGDrawEntity* entity, uint64_t user) { return Push(entity, user); }
};

// Items taken eight at a time from the item buffer.
class HGDrawEntityItemChunks {
public:
  static constexpr uint32_t kItemsPerChunk = 8;

  explicit HGDrawEntityItemChunks(HGDrawEntityItemBuffer* buffer);
  // A fresh item, or null when the buffer is exhausted.
  HGDrawEntityItem* Take(HGDrawEntity* entity, uint64_t user) {
    if (next_ == end_ && !NextChunk()) return nullptr;
    HGDrawEntityItem* item = next_++;
    *item = {nullptr, entity, user};
    return item;
  }

private:
  friend class HGDrawEntityAddOrderCollector;
  bool NextChunk() {
    auto* chunk = static_cast<HGDrawEntityItem*>(buffer_->Carve(kItemsPerChunk * sizeof(HGDrawEntityItem)));
    if (!chunk) return false;
    next_ = chunk;
    end_ = chunk + kItemsPerChunk;
    return true;
  }

  // The free items of the current chunk: none before the first chunk, and
  // none for good once the buffer refused one.
  HGDrawEntityItem* next_ = nullptr;
  HGDrawEntityItem* end_ = nullptr;
  HGDrawEntityItemBuffer* buffer_;
};

class HGDrawEntityAddOrderCollector : public HGDrawEntityCollector {
public:
  explicit HGDrawEntityAddOrderCollector(HGDrawEntityItemBuffer* buffer) : items_(buffer) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool Push(HGDrawEntity* entity, uint64_t user) override { return Append(entity, user); }
  void Draw(HGDrawContext& context) override;
  // Push without the virtual call, for a selector that built this class
  // itself and so knows it.
  bool Append(HGDrawEntity* entity, uint64_t user) {
    HGDrawEntityItem* item = items_.Take(entity, user);
    if (!item) return false;
    (last_ ? last_->next : first_) = item;
    last_ = item;
    return true;
  }
  // Appends each candidate from last - 1 down to first whose masks meet
  // both given masks, exactly as Append one candidate at a time would (the
  // same items in the same places, the same refusals once the buffer is
  // exhausted, the same chunk to go on with). The chunks the rest of the
  // run may need are carved at once and those left unused given back.
  void AppendMatching(const HGDrawEntityCandidate* first, const HGDrawEntityCandidate* last, uint32_t stageMask,
                      uint32_t groupMask);

private:
  HGDrawEntityItem* first_ = nullptr;
  HGDrawEntityItem* last_ = nullptr;
  HGDrawEntityItemChunks items_;
};

// Depth buckets: bucket = (depth - near) * count / (far - near) + 0.5,
// truncated and held to 0 .. count - 1 (a NaN depth goes last, a range with
// far <= near puts everything in bucket 0). Buckets draw from 0 up; within a
// bucket the entity pushed last draws first.
class HGDrawEntityOrderingTableCollector : public HGDrawEntityCollector {
public:
  // buckets holds max(count, 1) item pointers; the collector owns it and
  // frees it through the heap that owns its memory.
  HGDrawEntityOrderingTableCollector(HGDrawEntityItemBuffer* buffer, HGDrawEntityItem** buckets, int32_t count,
                                     float nearDepth, float farDepth);
  ~HGDrawEntityOrderingTableCollector() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Prepare(HGCameraEntity* camera) override;
  bool Push(HGDrawEntity* entity, uint64_t user) override;
  void Draw(HGDrawContext& context) override;

  int32_t BucketOf(float depth) const;
  int32_t GetBucketCount() const { return count_; }
  const HGDrawEntityItem* GetBucket(int32_t index) const { return buckets_[index]; }

private:
  int32_t count_;
  float near_;
  float far_;
  KSMT::KS_MATRIX44 view_;
  HGDrawEntityItem** buckets_;
  HGDrawEntityItemChunks items_;
};

// A tree of regions begun and ended while entities are pushed: a node's
// items draw before its children, children in the order they were begun,
// the items of one node most recent first.
class HGDrawEntityRegionTreeCollector : public HGDrawEntityCollector {
public:
  struct Node {
    Node* parent;
    Node* nextSibling;
    Node* firstChild;
    // Children are appended, so siblings run oldest first and drawing needs
    // no recursion.
    Node* lastChild;
    HGRegion* region;
    HGDrawEntityItem* firstItem;
  };
  static constexpr uint32_t kNodesPerChunk = 4;

  // allocator: where the region clones come from and go back to.
  HGDrawEntityRegionTreeCollector(HGDrawEntityItemBuffer* buffer, KSKR::KSAllocator* allocator);
  ~HGDrawEntityRegionTreeCollector() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // With no node left in the buffer the region is not entered (its end is
  // matched and skipped).
  void BeginRegion(const HGRegion& region) override;
  // Ignored at the root.
  void EndRegion() override;
  bool Push(HGDrawEntity* entity, uint64_t user) override;
  void Draw(HGDrawContext& context) override;

  const Node* GetRoot() const { return root_; }

private:
  Node* TakeNode();
  void DrawNode(const Node* node, HGDrawContext& context) const;

  KSKR::KSAllocator* allocator_;
  Node* root_ = nullptr;
  Node* current_ = nullptr;
  HGDrawEntityItemChunks items_;
  HGDrawEntityItemBuffer* buffer_;
  Node* nodeChunk_ = nullptr;
  uint32_t nodesUsed_ = kNodesPerChunk;
  // Regions begun while no node could be taken; their ends are skipped so
  // the tree stays balanced.
  uint32_t lostDepth_ = 0;
  Node fallbackRoot_ = {};
};

} // namespace KSHG
