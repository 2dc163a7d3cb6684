// This file implements the collector base and the add-order, ordering-table
// and region-tree collectors.
#include "engine/graphics/draw/HGDrawEntityCollector.h"

#include <cmath>

#include "engine/graphics/draw/HGCameraEntity.h"
#include "engine/graphics/draw/HGDrawEntity.h"
#include "engine/graphics/draw/HGDrawEntityBuffers.h"
#include "engine/graphics/draw/HGDrawEntitySelector.h"
#include "engine/graphics/draw/HGRegion.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGDrawEntityCollector, "HGDrawEntityCollector");
KS_RUNTIME_CLASS(KSHG::HGDrawEntityAddOrderCollector, "HGDrawEntityAddOrderCollector");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawEntityAddOrderCollector, KSHG::HGDrawEntityCollector);
KS_RUNTIME_CLASS(KSHG::HGDrawEntityOrderingTableCollector, "HGDrawEntityOrderingTableCollector");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawEntityOrderingTableCollector, KSHG::HGDrawEntityCollector);
KS_RUNTIME_CLASS(KSHG::HGDrawEntityRegionTreeCollector, "HGDrawEntityRegionTreeCollector");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawEntityRegionTreeCollector, KSHG::HGDrawEntityCollector);

namespace KSHG {

namespace {

void DrawItems(const HGDrawEntityItem* item, HGDrawContext& context) {
  for (; item; item = item->next)
    item->entity->Draw(context, item->user);
}
} // namespace

KSRF::KSRuntimeClass* HGDrawEntityCollector::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawEntityCollector>::GetInstance();
}
void HGDrawEntityCollector::Prepare(HGCameraEntity*) {}
void HGDrawEntityCollector::BeginRegion(const HGRegion&) {}
void HGDrawEntityCollector::EndRegion() {}
bool HGDrawEntityCollector::Push(HGDrawEntity*, uint64_t) { return false; }
void HGDrawEntityCollector::Draw(HGDrawContext&) {}

HGDrawEntityItemChunks::HGDrawEntityItemChunks(HGDrawEntityItemBuffer* buffer) : buffer_(buffer) { NextChunk(); }

KSRF::KSRuntimeClass* HGDrawEntityAddOrderCollector::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawEntityAddOrderCollector>::GetInstance();
}

void HGDrawEntityAddOrderCollector::Draw(HGDrawContext& context) { DrawItems(first_, context); }

void HGDrawEntityAddOrderCollector::AppendMatching(const HGDrawEntityCandidate* first,
                                                   const HGDrawEntityCandidate* last, uint32_t stageMask,
                                                   uint32_t groupMask) {
  constexpr size_t kChunk = HGDrawEntityItemChunks::kItemsPerChunk;
  const auto matches = [stageMask, groupMask](const HGDrawEntityCandidate& c) {
    return (c.stageMask & stageMask) && (c.groupMask & groupMask);
  };
  // Locals rather than members: every item written could alias a member
  // of the same pointer type and force them back to memory on each entity.
  HGDrawEntityItem* next = items_.next_;
  HGDrawEntityItem* end = items_.end_;
  HGDrawEntityItem* tail = last_;
  HGDrawEntityItem** link = tail ? &tail->next : &first_;
  // Where the latest carve began: the only one that may hold chunks the
  // run turned out not to need.
  HGDrawEntityItem* carvedFrom = nullptr;
  for (const HGDrawEntityCandidate* c = last; c != first;) {
    if (next == end) {
      // Append would ask for a chunk at the next candidate that matches,
      // not before.
      while (c != first && !matches(c[-1]))
        --c;
      if (c == first) break;
      // Chunks for every candidate left at once: sequential chunks are
      // back to back, so this is the memory Append would have taken, and
      // the items run on from one to the next without a link each.
      size_t carved = 0;
      auto* chunks = static_cast<HGDrawEntityItem*>(items_.buffer_->CarveUpTo(
          kChunk * sizeof(HGDrawEntityItem), (static_cast<size_t>(c - first) + kChunk - 1) / kChunk, carved));
      if (!chunks) {
        // Refused and counted for this candidate only: the next one that
        // matches asks again, as Append would.
        --c;
        continue;
      }
      next = carvedFrom = chunks;
      end = chunks + carved * kChunk;
    }
    // At most as many candidates as free items: none can run past the end.
    const size_t room = static_cast<size_t>(end - next);
    const size_t left = static_cast<size_t>(c - first);
    const HGDrawEntityCandidate* const stop = c - (room < left ? room : left);
    HGDrawEntityItem* const from = next;
    while (c != stop) {
      // Candidates in a row with the same masks are matched once.
      const size_t same = c[-1].sameMasks ? c[-1].sameMasks : 1;
      const HGDrawEntityCandidate* const to = c - (same < static_cast<size_t>(c - stop) ? same : c - stop);
      if (!matches(c[-1])) {
        c = to;
        continue;
      }
      while (c != to) {
        --c;
        *next = {next + 1, c->entity, c->user};
        ++next;
      }
    }
    if (next != from) {
      *link = from;
      tail = next - 1;
      link = &tail->next;
    }
  }
  *link = nullptr;
  last_ = tail;
  if (carvedFrom) {
    // Keep only the chunks up to the one holding the last item, as taking
    // one chunk at a time would have.
    const size_t used = (static_cast<size_t>(next - carvedFrom) + kChunk - 1) / kChunk * kChunk;
    items_.buffer_->GiveBack(static_cast<size_t>(end - (carvedFrom + used)) * sizeof(HGDrawEntityItem));
    end = carvedFrom + used;
  }
  items_.next_ = next;
  items_.end_ = end;
}

HGDrawEntityOrderingTableCollector::HGDrawEntityOrderingTableCollector(HGDrawEntityItemBuffer* buffer,
                                                                       HGDrawEntityItem** buckets, int32_t count,
                                                                       float nearDepth, float farDepth)
    : count_(count < 1 ? 1 : count), near_(nearDepth), far_(farDepth), view_(), buckets_(buckets), items_(buffer) {
  for (int32_t i = 0; i < count_; ++i)
    buckets_[i] = nullptr;
}

HGDrawEntityOrderingTableCollector::~HGDrawEntityOrderingTableCollector() { KSDeleteObject(buckets_); }

KSRF::KSRuntimeClass* HGDrawEntityOrderingTableCollector::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawEntityOrderingTableCollector>::GetInstance();
}

void HGDrawEntityOrderingTableCollector::Prepare(HGCameraEntity* camera) {
  if (camera) view_ = camera->GetViewMatrix();
}

int32_t HGOrderingTableBucket(float depth, float nearDepth, float farDepth, int32_t count) {
  if (std::isnan(depth)) return count - 1;
  if (!(farDepth > nearDepth)) return 0;
  const float d = std::fmin(farDepth, std::fmax(nearDepth, depth));
  // Scaled by the count over the range, so the whole range maps onto the
  // buckets; the clamp keeps rounding at the far end inside the array.
  const float index = (d - nearDepth) * static_cast<float>(count) / (farDepth - nearDepth) + 0.5f;
  if (!(index < static_cast<float>(count))) return count - 1;
  return index < 0.0f ? 0 : static_cast<int32_t>(index);
}

int32_t HGDrawEntityOrderingTableCollector::BucketOf(float depth) const {
  return HGOrderingTableBucket(depth, near_, far_, count_);
}

bool HGDrawEntityOrderingTableCollector::Push(HGDrawEntity* entity, uint64_t user) {
  HGDrawEntityItem* item = items_.Take(entity, user);
  if (!item) return false;
  const int32_t bucket = BucketOf(entity->GetRegion().GetViewDepth(view_));
  item->next = buckets_[bucket];
  buckets_[bucket] = item;
  return true;
}

void HGDrawEntityOrderingTableCollector::Draw(HGDrawContext& context) {
  for (int32_t i = 0; i < count_; ++i)
    DrawItems(buckets_[i], context);
}

HGDrawEntityRegionTreeCollector::HGDrawEntityRegionTreeCollector(HGDrawEntityItemBuffer* buffer,
                                                                 KSKR::KSAllocator* allocator)
    : allocator_(allocator), items_(buffer), buffer_(buffer) {
  root_ = TakeNode();
  if (!root_) root_ = &fallbackRoot_;
  current_ = root_;
}

HGDrawEntityRegionTreeCollector::~HGDrawEntityRegionTreeCollector() {
  // Every node but the root holds a clone; walk the tree as Draw does.
  for (Node* n = root_; n;) {
    if (n->region) {
      n->region->~HGRegion();
      KSFreeTo(n->region, alignof(HGRegion), allocator_);
      n->region = nullptr;
    }
    if (n->firstChild) {
      n = n->firstChild;
      continue;
    }
    while (n && !n->nextSibling)
      n = n->parent;
    if (n) n = n->nextSibling;
  }
}

KSRF::KSRuntimeClass* HGDrawEntityRegionTreeCollector::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawEntityRegionTreeCollector>::GetInstance();
}

HGDrawEntityRegionTreeCollector::Node* HGDrawEntityRegionTreeCollector::TakeNode() {
  if (nodesUsed_ >= kNodesPerChunk) {
    Node* chunk = static_cast<Node*>(buffer_->Carve(kNodesPerChunk * sizeof(Node)));
    if (!chunk) return nullptr;
    nodeChunk_ = chunk;
    nodesUsed_ = 0;
  }
  Node* node = &nodeChunk_[nodesUsed_++];
  *node = {};
  return node;
}

void HGDrawEntityRegionTreeCollector::BeginRegion(const HGRegion& region) {
  Node* node = TakeNode();
  if (!node) {
    ++lostDepth_;
    return;
  }
  node->parent = current_;
  node->region = region.Clone(allocator_);
  if (current_->lastChild) {
    current_->lastChild->nextSibling = node;
  } else {
    current_->firstChild = node;
  }
  current_->lastChild = node;
  current_ = node;
}

void HGDrawEntityRegionTreeCollector::EndRegion() {
  if (lostDepth_) {
    --lostDepth_;
    return;
  }
  if (current_->parent) current_ = current_->parent;
}

bool HGDrawEntityRegionTreeCollector::Push(HGDrawEntity* entity, uint64_t user) {
  HGDrawEntityItem* item = items_.Take(entity, user);
  if (!item) return false;
  item->next = current_->firstItem;
  current_->firstItem = item;
  return true;
}

void HGDrawEntityRegionTreeCollector::Draw(HGDrawContext& context) {
  for (const Node* n = root_; n;) {
    DrawItems(n->firstItem, context);
    if (n->firstChild) {
      n = n->firstChild;
      continue;
    }
    while (n && !n->nextSibling)
      n = n->parent;
    if (n) n = n->nextSibling;
  }
}

} // namespace KSHG
