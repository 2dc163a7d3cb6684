#pragma once
// The draw-entity selector of one scene in one plan execution: it matches
// each draw entity the scene offers against the entries the plan's
// target-scene nodes added (stage, group and the cameras that must see the
// entity) and pushes it into each matching entry's collector. Culling state
// lives in three 32-bit masks, one bit per registered camera, so one
// frustum test decides every entry that depends on that camera; a parent
// that culls first spares its children the cameras already decided.
//
// Contract: made in the selector buffer and used on the render thread while
// the plan is prepared and collected; destroyed (not freed) with the plan.
// It owns the collectors that factories made for it (freed to their heap)
// and destroys the fallback collectors it built in the selector buffer.
#include <cstdint>

#include "engine/math/KSVector.h"

namespace KSHG {

class HGDrawEntity;
class HGDrawEntityCollector;
class HGDrawEntityItemBuffer;
class HGDrawEntitySelectorBuffer;
class HGRegion;
class HGSystem;

// What the selector needs of an entity that collects by its masks, kept
// contiguous by whoever holds many of them.
struct HGDrawEntityCandidate {
  HGDrawEntity* entity;
  uint32_t stageMask;
  uint32_t groupMask;
  uint32_t user;
  // How many candidates in a row, up to and including this one, collect by
  // their masks (0 for one that collects through its own Collect), and how
  // many of those in a row have this one's masks, so that a selector matches
  // them once. Both start again after kMaxRun, which only splits a run.
  uint16_t maskRun;
  uint16_t sameMasks;

  static constexpr uint16_t kMaxRun = UINT16_MAX;
  // Sets both counts from the candidate before this one, if any.
  void FollowOn(const HGDrawEntityCandidate* previous, bool byMasks) {
    const bool run = byMasks && previous && previous->maskRun && previous->maskRun < kMaxRun;
    maskRun = byMasks ? static_cast<uint16_t>(run ? previous->maskRun + 1 : 1) : 0;
    sameMasks = byMasks
                    ? static_cast<uint16_t>(run && previous->stageMask == stageMask && previous->groupMask == groupMask
                                                ? previous->sameMasks + 1
                                                : 1)
                    : 0;
  }
};

class HGDrawEntitySelector {
public:
  static constexpr uint32_t kRegionSlots = 32;
  static constexpr uint32_t kEntriesPerBlock = 32;

  struct Entry {
    HGDrawEntityCollector* collector;
    uint32_t requiredMask;
    uint32_t stageMask;
    uint32_t groupMask;
  };
  struct EntryBlock {
    Entry entries[kEntriesPerBlock];
    uint32_t ownedMask;
    // Entries whose collector is exactly the add-order collector, pushed
    // without a virtual call.
    uint32_t addOrderMask;
    EntryBlock* next;
  };

  explicit HGDrawEntitySelector(HGSystem* system);
  HGDrawEntitySelector(const HGDrawEntitySelector&) = delete;
  HGDrawEntitySelector& operator=(const HGDrawEntitySelector&) = delete;
  virtual ~HGDrawEntitySelector();
  // Before each entity: every registered camera undecided, none containing it.
  virtual void ResetCulling() {
    intersecting_ = active_;
    inside_ = 0;
  }
  virtual void Hook() {}
  // Forwarded to the collectors of the entries whose cameras still see the
  // entity being offered.
  virtual void BeginRegion(const HGRegion& region);
  virtual void EndRegion();
  void Reset() { ResetCulling(); }
  void PushNode(const HGRegion& region) { BeginRegion(region); }
  void PopNode() { EndRegion(); }

  // A selector in the selector buffer; null when it is exhausted.
  static HGDrawEntitySelector* Create(HGSystem* system, HGDrawEntitySelectorBuffer& buffer);
  // Destroys without freeing: the buffer releases its chunks as a whole.
  static void Destroy(HGDrawEntitySelector* selector);

  // The bit of the camera's world frustum: the existing bit for a camera
  // already registered, the first free slot's for a new one, 0 when all 32
  // are taken or the handle names no camera (such a camera restricts
  // nothing).
  uint32_t AddRegion(uint32_t cameraHandle);
  uint32_t AddCullingRegion(uint32_t cameraHandle) { return AddRegion(cameraHandle); }
  // Appends an entry. The collector is the factory's (owned by the entry)
  // or, without a factory or when it makes none, an add-order collector in
  // the selector buffer. Null when no memory was left for it.
  HGDrawEntityCollector* AddCollector(uint32_t factoryHandle, HGDrawEntityItemBuffer* items,
                                      HGDrawEntitySelectorBuffer* selectors, uint32_t requiredMask, uint32_t stageMask,
                                      uint32_t groupMask);

  // For each candidate from last - 1 down to first (a holder that appends
  // keeps its newest last), what ResetCulling followed by
  // MatchDrawEntitySelectors gives an entity that does no culling of its
  // own, taken from the masks the holder keeps so the entity is not
  // touched. One entity after the other, as separate calls would be, so
  // collectors see the same order and an exhausted item buffer refuses the
  // same entities; culling is left reset. Only for a selector of this very
  // class (ResetCulling is not overridden).
  void MatchUnculledRun(const HGDrawEntityCandidate* first, const HGDrawEntityCandidate* last);

  // Classifies the region against every camera still undecided.
  void Cull(const HGRegion& region);
  // The same for a copy of the region transformed by the matrix; nothing is
  // allocated. A region class larger than the frustum stops the program.
  void CullTransformed(const HGRegion& region, const KSMT::KS_MATRIX44& matrix);
  void CullByRegion(const HGRegion& region) { Cull(region); }
  void CullByShape(const HGRegion& region, const KSMT::KS_MATRIX44& matrix) { CullTransformed(region, matrix); }

  HGSystem* GetSystem() const { return system_; }
  uint32_t GetActiveMask() const { return active_; }
  uint32_t GetInsideMask() const { return inside_; }
  uint32_t GetIntersectingMask() const { return intersecting_; }
  uint32_t GetEntryCount() const { return entryCount_; }
  const EntryBlock& GetFirstBlock() const { return first_; }
  const HGRegion* GetRegion(uint32_t slot) const { return regions_[slot]; }

private:
  friend uint32_t MatchDrawEntitySelectors(HGDrawEntitySelector& selector, HGDrawEntity* entity, uint64_t user);
  template <class Visit> void ForEachVisibleEntry(Visit&& visit);
  uint32_t Match(HGDrawEntity* entity, uint32_t stageMask, uint32_t groupMask, uint64_t user, uint32_t seen);

  HGSystem* system_;
  uint32_t active_ = 0;
  uint32_t inside_ = 0;
  uint32_t intersecting_ = 0;
  const HGRegion* regions_[kRegionSlots] = {};
  uint32_t regionHandles_[kRegionSlots] = {};
  EntryBlock first_ = {};
  uint32_t entryCount_ = 0;
};

// Pushes the entity into every matching entry's collector; bit k of the
// result is set when entry k of its block accepted it (entries 32 apart
// share a bit).
uint32_t MatchDrawEntitySelectors(HGDrawEntitySelector& selector, HGDrawEntity* entity, uint64_t user);

} // namespace KSHG
