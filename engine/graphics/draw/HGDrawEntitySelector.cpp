// This file implements the draw-entity selector: camera registration,
// entries and their collectors, culling and matching.
#include "engine/graphics/draw/HGDrawEntitySelector.h"

#include <algorithm>
#include <bit>
#include <new>
#include <typeinfo>

#include "engine/graphics/draw/HGCameraEntity.h"
#include "engine/graphics/draw/HGDrawEntity.h"
#include "engine/graphics/draw/HGDrawEntityBuffers.h"
#include "engine/graphics/draw/HGDrawEntityCollector.h"
#include "engine/graphics/draw/HGFactoryEntity.h"
#include "engine/graphics/draw/HGRegion.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"

namespace KSHG {

HGDrawEntitySelector::HGDrawEntitySelector(HGSystem* system) : system_(system) {}

HGDrawEntitySelector::~HGDrawEntitySelector() {
  // Entries are filled in order: none past the count holds a collector.
  uint32_t left = entryCount_;
  for (EntryBlock* block = &first_; block && left; block = block->next) {
    const uint32_t filled = std::min(left, kEntriesPerBlock);
    left -= filled;
    for (uint32_t k = 0; k < filled; ++k) {
      HGDrawEntityCollector* collector = block->entries[k].collector;
      if (!collector) continue;
      if (block->ownedMask & (1u << k)) {
        KSDeleteObject(collector);
      } else {
        collector->~HGDrawEntityCollector();
      }
      block->entries[k].collector = nullptr;
    }
  }
}

HGDrawEntitySelector* HGDrawEntitySelector::Create(HGSystem* system, HGDrawEntitySelectorBuffer& buffer) {
  void* memory = buffer.Allocate(sizeof(HGDrawEntitySelector));
  return memory ? new (memory) HGDrawEntitySelector(system) : nullptr;
}

void HGDrawEntitySelector::Destroy(HGDrawEntitySelector* selector) {
  if (selector) selector->~HGDrawEntitySelector();
}

uint32_t HGDrawEntitySelector::AddRegion(uint32_t cameraHandle) {
  const HGCameraEntity* camera = cameraHandle ? HGFindEntity<HGCameraEntity>(system_, cameraHandle) : nullptr;
  if (!camera) return 0;
  for (uint32_t slot = 0; slot < kRegionSlots; ++slot) {
    if (regionHandles_[slot] == cameraHandle) return 1u << slot;
    if (regionHandles_[slot] == 0) {
      regionHandles_[slot] = cameraHandle;
      regions_[slot] = &camera->GetWorldFrustum();
      active_ |= 1u << slot;
      return 1u << slot;
    }
  }
  return 0;
}

HGDrawEntityCollector* HGDrawEntitySelector::AddCollector(uint32_t factoryHandle, HGDrawEntityItemBuffer* items,
                                                          HGDrawEntitySelectorBuffer* selectors, uint32_t requiredMask,
                                                          uint32_t stageMask, uint32_t groupMask) {
  EntryBlock* block = &first_;
  for (uint32_t i = entryCount_ / kEntriesPerBlock; i > 0; --i) {
    if (!block->next) {
      void* memory = selectors->Allocate(sizeof(EntryBlock));
      if (!memory) return nullptr;
      block->next = new (memory) EntryBlock{};
    }
    block = block->next;
  }
  const uint32_t k = entryCount_ % kEntriesPerBlock;
  HGDrawEntityCollector* collector = nullptr;
  HGDrawEntityCollectorFactoryEntity* factory =
      factoryHandle ? HGFindEntity<HGDrawEntityCollectorFactoryEntity>(system_, factoryHandle) : nullptr;
  if (factory) collector = factory->CreateCollector(items);
  if (collector) {
    block->ownedMask |= 1u << k;
    if (typeid(*collector) == typeid(HGDrawEntityAddOrderCollector)) block->addOrderMask |= 1u << k;
  } else if (void* memory = selectors->Allocate(sizeof(HGDrawEntityAddOrderCollector))) {
    collector = new (memory) HGDrawEntityAddOrderCollector(items);
    block->addOrderMask |= 1u << k;
  }
  block->entries[k] = {collector, requiredMask, stageMask, groupMask};
  ++entryCount_;
  return collector;
}

void HGDrawEntitySelector::Cull(const HGRegion& region) {
  for (uint32_t undecided = intersecting_; undecided; undecided &= undecided - 1) {
    const int slot = std::countr_zero(undecided);
    // Where the entity's region lies relative to the camera's frustum; the
    // frustum's own dispatch and the region's give the same answer.
    const int32_t result = region.ClassifyIn(*regions_[slot]);
    if (result == kHGIntersecting) continue;
    intersecting_ &= ~(1u << slot);
    if (result == kHGInside) inside_ |= 1u << slot;
  }
}

void HGDrawEntitySelector::CullTransformed(const HGRegion& region, const KSMT::KS_MATRIX44& matrix) {
  alignas(16) unsigned char local[kHGMaxRegionSize];
  // A region class larger than the frustum would overrun the copy.
  if (region.GetSize() > sizeof local)
    KS_PANIC("HGDrawEntitySelector", __LINE__, "a region of %llu bytes exceeds the %llu-byte culling copy",
             static_cast<unsigned long long>(region.GetSize()), static_cast<unsigned long long>(sizeof local));
  HGRegion* copy = region.CopyTo(local);
  copy->Transform(matrix);
  Cull(*copy);
  copy->~HGRegion();
}

template <class Visit> void HGDrawEntitySelector::ForEachVisibleEntry(Visit&& visit) {
  const uint32_t seen = intersecting_ | inside_;
  for (EntryBlock* block = &first_; block; block = block->next) {
    for (uint32_t k = 0; k < kEntriesPerBlock; ++k) {
      Entry& entry = block->entries[k];
      if (!entry.collector) break;
      if ((entry.requiredMask & seen) == entry.requiredMask) visit(entry, k);
    }
  }
}

void HGDrawEntitySelector::BeginRegion(const HGRegion& region) {
  ForEachVisibleEntry([&](Entry& entry, uint32_t) { entry.collector->BeginRegion(region); });
}

void HGDrawEntitySelector::EndRegion() {
  ForEachVisibleEntry([](Entry& entry, uint32_t) { entry.collector->EndRegion(); });
}

uint32_t HGDrawEntitySelector::Match(HGDrawEntity* entity, uint32_t stageMask, uint32_t groupMask, uint64_t user,
                                     uint32_t seen) {
  uint32_t result = 0;
  for (EntryBlock* block = &first_; block; block = block->next) {
    for (uint32_t k = 0; k < kEntriesPerBlock; ++k) {
      Entry& entry = block->entries[k];
      if (!entry.collector) break;
      if ((entry.requiredMask & seen) != entry.requiredMask || !(entry.stageMask & stageMask) ||
          !(entry.groupMask & groupMask))
        continue;
      const bool taken = (block->addOrderMask >> k & 1u)
                             ? static_cast<HGDrawEntityAddOrderCollector*>(entry.collector)->Append(entity, user)
                             : entry.collector->Push(entity, user);
      if (taken) result |= 1u << k;
    }
  }
  return result;
}

void HGDrawEntitySelector::MatchUnculledRun(const HGDrawEntityCandidate* first, const HGDrawEntityCandidate* last) {
  intersecting_ = active_;
  inside_ = 0;
  if (first == last) return;
  // The entries every candidate may reach are the same for the whole run:
  // with culling reset, an entry is seen when all its cameras are active.
  uint32_t visible = 0;
  uint32_t blocks = 0;
  const Entry* only = nullptr;
  for (EntryBlock* block = &first_; block; block = block->next, ++blocks) {
    for (uint32_t k = 0; k < kEntriesPerBlock && block->entries[k].collector; ++k) {
      const Entry& entry = block->entries[k];
      if ((entry.requiredMask & active_) != entry.requiredMask) continue;
      ++visible;
      only = (block->addOrderMask >> k & 1u) ? &entry : nullptr;
    }
  }
  if (visible == 0) return;
  if (visible == 1 && only) {
    // The common case of one add-order list: no entry walk per entity.
    static_cast<HGDrawEntityAddOrderCollector*>(only->collector)
        ->AppendMatching(first, last, only->stageMask, only->groupMask);
    return;
  }
  for (const HGDrawEntityCandidate* c = last; c != first;) {
    --c;
    Match(c->entity, c->stageMask, c->groupMask, c->user, active_);
  }
}

uint32_t MatchDrawEntitySelectors(HGDrawEntitySelector& selector, HGDrawEntity* entity, uint64_t user) {
  const uint32_t seen = selector.intersecting_ | selector.inside_;
  if (selector.entryCount_ == 1 && (selector.first_.addOrderMask & 1u)) {
    // The common single add-order list, without the walk over the blocks.
    const HGDrawEntitySelector::Entry& entry = selector.first_.entries[0];
    if ((entry.requiredMask & seen) != entry.requiredMask || !(entry.stageMask & entity->GetDrawStageMask()) ||
        !(entry.groupMask & entity->GetDrawGroupMask()))
      return 0;
    return static_cast<HGDrawEntityAddOrderCollector*>(entry.collector)->Append(entity, user) ? 1u : 0u;
  }
  return selector.Match(entity, entity->GetDrawStageMask(), entity->GetDrawGroupMask(), user, seen);
}

} // namespace KSHG
