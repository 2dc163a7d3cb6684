// This file implements deferred recording of mapped data and the command
// lists: a list holds its own snapshot of every byte written through a map,
// so a recorded draw never sees bytes written after it was recorded.
#include <cstring>
#include <optional>

#include "platform/gpu/ContextEntry.h"
#include "platform/gpu/Contract.h"
#include "platform/gpu/Gpu.h"

namespace platform::gpu {

namespace {

constexpr uint8_t kPoison = 0xCD;

std::shared_ptr<Storage> CopyOf(const Storage& s) {
  auto copy = std::make_shared<Storage>(s.size);
  std::memcpy(copy->bytes.get(), s.bytes.get(), s.size);
  return copy;
}

} // namespace

Context::Mirror* Context::FindMirror(const Resource* resource, uint32_t subresource) {
  for (Mirror& m : mirrors_)
    if (m.resource.Get() == resource && m.subresource == subresource) return &m;
  return nullptr;
}

Result Context::MapDeferred(Resource* resource, uint32_t subresource, MapKind kind, MappedSubresource* mapped) {
  if (kind != MapKind::WriteDiscard && kind != MapKind::WriteNoOverwrite)
    return Refuse(Result::InvalidArgument, "deferred contexts map only with discard or no-overwrite");
  if (resource->GetUsage() != Usage::Dynamic)
    return Refuse(Result::InvalidArgument, "deferred map of a resource that is not dynamic");
  const SubresourceLayout& layout = resource->GetLayout(subresource);
  Mirror* m = FindMirror(resource, subresource);
  if (kind == MapKind::WriteNoOverwrite && !m)
    ContractStop("NO_OVERWRITE map of #%llu before its first DISCARD on this deferred context",
                 static_cast<unsigned long long>(resource->GetSerial()));
  if (m && m->mapped)
    ContractStop("subresource %u of #%llu mapped twice", subresource,
                 static_cast<unsigned long long>(resource->GetSerial()));
  if (InjectedFailure(CallKind::Map)) return Result::Failed;
  if (kind == MapKind::WriteDiscard) {
    if (!m) {
      mirrors_.push_back(Mirror{Ref<Resource>(resource), subresource, nullptr, nullptr, kind, false});
      m = &mirrors_.back();
    }
    m->current = std::make_shared<Storage>(layout.size);
    std::memset(m->current->bytes.get(), PoisonMappedMemory() ? kPoison : 0, layout.size);
    m->recorded.reset();
  } else if (m->current == m->recorded) {
    // The list holds these bytes as they were at the unmap: writes go to a
    // copy of them.
    m->current = CopyOf(*m->recorded);
  }
  m->mapped = true;
  m->mappedAs = kind;
  *mapped = MappedSubresource{m->current->bytes.get(), layout.rowPitch, layout.depthPitch};
  return Result::Ok;
}

void Context::UnmapDeferred(Resource* resource, uint32_t subresource) {
  Mirror* m = FindMirror(resource, subresource);
  if (!m || !m->mapped)
    ContractStop("Unmap of subresource %u of #%llu, which is not mapped", subresource,
                 static_cast<unsigned long long>(resource->GetSerial()));
  m->mapped = false;
  Ref<Resource> target = m->resource;
  if (m->mappedAs == MapKind::WriteDiscard) {
    // The list takes the written bytes themselves; a later no-overwrite map
    // writes into a copy (see MapDeferred), so they never change under it.
    m->recorded = m->current;
    Record([target, subresource, bytes = m->recorded](Context&) {
      WriteRecorded(target.Get(), subresource, bytes, 0, true);
    });
    return;
  }
  // Only the bytes written since the last unmap go into the list.
  const uint8_t* now = m->current->bytes.get();
  uint8_t* before = m->recorded->bytes.get();
  const size_t size = m->current->size;
  size_t first = 0;
  while (first < size && now[first] == before[first])
    ++first;
  if (first == size) return;
  size_t end = size;
  while (now[end - 1] == before[end - 1])
    --end;
  auto piece = std::make_shared<Storage>(end - first);
  std::memcpy(piece->bytes.get(), now + first, end - first);
  Record(
      [target, subresource, piece, first](Context&) { WriteRecorded(target.Get(), subresource, piece, first, false); });
  if (m->recorded.use_count() > 1)
    m->recorded = CopyOf(*m->current); // the list shares the old snapshot
  else
    std::memcpy(before + first, now + first, end - first);
}

void Context::WriteRecorded(Resource* resource, uint32_t subresource, std::shared_ptr<Storage> bytes, size_t offset,
                            bool discard) {
  Resource::Subresource& sub = resource->At(subresource);
  if (discard) {
    sub.storage = std::move(bytes); // shared with the list until either side writes
    return;
  }
  std::memcpy(resource->GetWritableBytes(subresource) + offset, bytes->bytes.get(), bytes->size);
}

Result Context::FinishCommandList(bool restoreDeferredState, CommandList** list) {
  Entry e(this);
  if (!list) ContractStop("FinishCommandList without an output");
  *list = nullptr;
  if (!Recording()) ContractStop("FinishCommandList on the immediate context");
  for (const Mirror& m : mirrors_)
    if (m.mapped)
      ContractStop("command list finished while #%llu is still mapped",
                   static_cast<unsigned long long>(m.resource->GetSerial()));
  auto* made = new CommandList;
  // Moved over one by one, so that the context keeps its capacity for the
  // next list instead of growing it again.
  made->commands_.reserve(recorded_.size());
  for (RecordedCall& command : recorded_)
    made->commands_.emplace_back(std::move(command));
  recorded_.clear();
  mirrors_.clear();
  if (!restoreDeferredState) ResetBindings();
  *list = made;
  return Result::Ok;
}

void Context::ExecuteCommandList(CommandList* list, bool restoreState) {
  Entry e(this);
  if (!list) ContractStop("ExecuteCommandList without a list");
  if (Recording()) ContractStop("ExecuteCommandList on a deferred context");
  std::optional<Bindings> saved;
  if (restoreState) saved.emplace(std::move(bound_));
  ResetBindings(); // a list starts from the cleared state it was recorded in
  for (const RecordedCall& command : list->commands_)
    command(*this);
  if (saved) {
    bound_ = std::move(*saved);
    TouchAll(); // what the caller had bound may be in any slot
  } else {
    ResetBindings();
  }
}

} // namespace platform::gpu
