// This file implements what contexts do to resource storage: maps, updates,
// copies and clears, and the queries.
#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/gpu/ContextEntry.h"
#include "platform/gpu/Contract.h"
#include "platform/gpu/Format.h"
#include "platform/gpu/Gpu.h"
#include "platform/os/time/Clock.h"

namespace platform::gpu {

namespace {

constexpr uint8_t kContextPoison = 0xCD;

// Bytes of a subresource range as (row offset, row bytes, row count, slices).
struct Region {
  size_t offset = 0; // of the first byte in the subresource
  uint32_t rowBytes = 0;
  uint32_t rows = 0;
  uint32_t slices = 0;
  uint32_t rowPitch = 0;
  uint32_t depthPitch = 0;
};

// Units of the format along x and y: texels, 4×4 blocks or texel pairs.
void Units(Format f, uint32_t* w, uint32_t* h) {
  *w = IsBlockCompressed(f) ? 4 : f == Format::G8R8G8B8Unorm ? 2 : 1;
  *h = IsBlockCompressed(f) ? 4 : 1;
}

// False when the box reaches outside the subresource.
bool RegionAt(const Resource& r, uint32_t sub, uint32_t x, uint32_t y, uint32_t z, uint32_t width, uint32_t height,
              uint32_t depth, Region* out) {
  const SubresourceLayout& l = r.GetLayout(sub);
  if (r.GetDimension() == ResourceDimension::Buffer) {
    if (static_cast<uint64_t>(x) + width > l.size) return false;
    *out = Region{x, width, 1, 1, l.rowPitch, l.depthPitch};
    return true;
  }
  if (static_cast<uint64_t>(x) + width > l.width || static_cast<uint64_t>(y) + height > l.height ||
      static_cast<uint64_t>(z) + depth > l.depth)
    return false;
  uint32_t uw, uh;
  Units(r.GetFormat(), &uw, &uh);
  const uint32_t bytes = GetFormatInfo(r.GetFormat()).bytes;
  const uint32_t x0 = x / uw, x1 = (x + width + uw - 1) / uw, y0 = y / uh, y1 = (y + height + uh - 1) / uh;
  *out = Region{static_cast<size_t>(z) * l.depthPitch + static_cast<size_t>(y0) * l.rowPitch + x0 * bytes,
                (x1 - x0) * bytes,
                y1 - y0,
                depth,
                l.rowPitch,
                l.depthPitch};
  return true;
}

bool RegionOfBox(const Resource& r, uint32_t sub, const Box* box, Region* out) {
  const SubresourceLayout& l = r.GetLayout(sub);
  if (!box)
    return RegionAt(r, sub, 0, 0, 0, r.GetDimension() == ResourceDimension::Buffer ? l.size : l.width, l.height,
                    l.depth, out);
  if (box->right < box->left || box->bottom < box->top || box->back < box->front) return false;
  return RegionAt(r, sub, box->left, box->top, box->front, box->right - box->left, box->bottom - box->top,
                  box->back - box->front, out);
}

void CopyRegion(uint8_t* dst, const Region& to, const uint8_t* src, const Region& from) {
  for (uint32_t z = 0; z < from.slices; ++z)
    for (uint32_t row = 0; row < from.rows; ++row)
      std::memcpy(dst + to.offset + static_cast<size_t>(z) * to.depthPitch + static_cast<size_t>(row) * to.rowPitch,
                  src + from.offset + static_cast<size_t>(z) * from.depthPitch +
                      static_cast<size_t>(row) * from.rowPitch,
                  from.rowBytes);
}

// Fills n bytes with a repeated texel by doubling copies.
void FillPattern(uint8_t* dst, size_t n, const uint8_t* texel, uint32_t size) {
  if (n == 0) return;
  size_t done = std::min<size_t>(size, n);
  std::memcpy(dst, texel, done);
  while (done < n) {
    size_t step = std::min(done, n - done);
    std::memcpy(dst + done, dst, step);
    done += step;
  }
}

// Subresources a render-target or depth view covers.
std::vector<uint32_t> CoveredSubresources(const View& view) {
  const Resource& r = *view.GetResource();
  const ViewDesc& d = view.GetDesc();
  std::vector<uint32_t> subs;
  for (uint32_t slice = d.firstArraySlice; slice < d.firstArraySlice + d.arraySize; ++slice)
    subs.push_back(slice * r.GetMipLevels() + d.mipSlice);
  return subs;
}

bool CompatibleForCopy(Format a, Format b) { return a == b || GetFormatInfo(a).family == GetFormatInfo(b).family; }

const char* MapRefusal(const Resource& r, MapKind kind) {
  const bool staging = r.GetUsage() == Usage::Staging, dynamic = r.GetUsage() == Usage::Dynamic;
  const uint32_t cpu = r.GetCpuAccessFlags();
  switch (kind) {
  case MapKind::Read:
    return staging && (cpu & kCpuAccessRead) ? nullptr : "read map of a resource that is not staging with CPU read";
  case MapKind::Write:
    return staging && (cpu & kCpuAccessWrite) ? nullptr : "write map of a resource that is not staging with CPU write";
  case MapKind::ReadWrite:
    return staging && cpu == (kCpuAccessRead | kCpuAccessWrite) ? nullptr
                                                                : "read-write map of a resource without both accesses";
  case MapKind::WriteDiscard:
    return dynamic ? nullptr : "discard map of a resource that is not dynamic";
  case MapKind::WriteNoOverwrite:
    return dynamic && r.GetDimension() == ResourceDimension::Buffer
               ? nullptr
               : "no-overwrite map of a resource that is not a dynamic buffer";
  }
  return "map kind";
}

} // namespace

Result Context::MapGuarded(Resource* resource, uint32_t subresource, MapKind kind, MappedSubresource* mapped) {
  Entry e(this);
  if (!resource || !mapped) ContractStop("Map without a resource or an output");
  *mapped = MappedSubresource();
  if (Recording()) return MapDeferred(resource, subresource, kind, mapped);
  Resource::Subresource& sub = resource->At(subresource);
  if (sub.mapped)
    ContractStop("subresource %u of #%llu mapped twice", subresource,
                 static_cast<unsigned long long>(resource->GetSerial()));
  if (const char* reason = MapRefusal(*resource, kind)) return Refuse(Result::InvalidArgument, reason);
  if (InjectedFailure(CallKind::Map)) return Result::Failed;
  if (kind == MapKind::WriteDiscard) {
    // Whoever still holds the old bytes (a command list) keeps them.
    if (sub.storage.use_count() > 1) sub.storage = std::make_shared<Storage>(sub.layout.size);
    if (PoisonMappedMemory()) std::memset(sub.storage->bytes.get(), kContextPoison, sub.layout.size);
  } else if (kind != MapKind::Read && sub.storage.use_count() > 1) {
    resource->GetWritableBytes(subresource); // a command list shares the bytes: take a private copy
  }
  sub.mapped = true;
  *mapped = MappedSubresource{sub.storage->bytes.get(), sub.layout.rowPitch, sub.layout.depthPitch};
  return Result::Ok;
}

void Context::UnmapGuarded(Resource* resource, uint32_t subresource) {
  Entry e(this);
  if (!resource) ContractStop("Unmap without a resource");
  if (Recording()) return UnmapDeferred(resource, subresource);
  Resource::Subresource& sub = resource->At(subresource);
  if (!sub.mapped)
    ContractStop("Unmap of subresource %u of #%llu, which is not mapped", subresource,
                 static_cast<unsigned long long>(resource->GetSerial()));
  sub.mapped = false;
}

void Context::UpdateSubresource(Resource* resource, uint32_t subresource, const Box* box, const void* data,
                                uint32_t rowPitch, uint32_t depthPitch) {
  Entry e(this);
  if (!resource || !data) ContractStop("UpdateSubresource without a resource or data");
  if (resource->GetUsage() != Usage::Default)
    ContractStop("UpdateSubresource of #%llu, which is not of default usage",
                 static_cast<unsigned long long>(resource->GetSerial()));
  Region to;
  if (!RegionOfBox(*resource, subresource, box, &to)) ContractStop("UpdateSubresource box outside the subresource");
  if (resource->GetDimension() == ResourceDimension::Buffer) rowPitch = to.rowBytes;
  if (to.rows > 1 && rowPitch < to.rowBytes) ContractStop("UpdateSubresource row pitch below the row size");
  if (to.slices > 1 && depthPitch < static_cast<uint64_t>(rowPitch) * to.rows)
    ContractStop("UpdateSubresource depth pitch below the slice size");
  Region from{0, to.rowBytes, to.rows, to.slices, rowPitch, depthPitch};
  if (Recording()) {
    // The list keeps its own packed copy: the caller's bytes may change.
    auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(to.rowBytes) * to.rows * to.slices);
    Region packed{0, to.rowBytes, to.rows, to.slices, to.rowBytes, to.rowBytes * to.rows};
    CopyRegion(bytes->data(), packed, static_cast<const uint8_t*>(data), from);
    std::optional<Box> b = box ? std::optional<Box>(*box) : std::nullopt;
    Record([r = Ref<Resource>(resource), subresource, b, bytes, packed](Context& c) {
      c.UpdateSubresource(r.Get(), subresource, b ? &*b : nullptr, bytes->data(), packed.rowPitch, packed.depthPitch);
    });
    return;
  }
  CopyRegion(resource->GetWritableBytes(subresource), to, static_cast<const uint8_t*>(data), from);
}

void Context::CopyResource(Resource* destination, Resource* source) {
  Entry e(this);
  if (!destination || !source || destination == source) ContractStop("CopyResource needs two different resources");
  if (destination->GetDimension() != source->GetDimension() ||
      destination->GetSubresourceCount() != source->GetSubresourceCount() ||
      !CompatibleForCopy(destination->GetFormat(), source->GetFormat()))
    ContractStop("CopyResource between resources of different kind, size or format");
  for (uint32_t i = 0; i < source->GetSubresourceCount(); ++i)
    if (destination->GetLayout(i).size != source->GetLayout(i).size)
      ContractStop("CopyResource between resources of different size");
  if (destination->GetUsage() == Usage::Immutable) ContractStop("CopyResource into an immutable resource");
  if (Recording()) {
    Record(
        [d = Ref<Resource>(destination), s = Ref<Resource>(source)](Context& c) { c.CopyResource(d.Get(), s.Get()); });
    return;
  }
  for (uint32_t i = 0; i < source->GetSubresourceCount(); ++i)
    std::memcpy(destination->GetWritableBytes(i), source->GetBytes(i), source->GetLayout(i).size);
}

void Context::CopySubresourceRegion(Resource* destination, uint32_t destinationSubresource, uint32_t x, uint32_t y,
                                    uint32_t z, Resource* source, uint32_t sourceSubresource, const Box* box) {
  Entry e(this);
  if (!destination || !source) ContractStop("CopySubresourceRegion without two resources");
  if (destination->GetDimension() != source->GetDimension() ||
      !CompatibleForCopy(destination->GetFormat(), source->GetFormat()))
    ContractStop("CopySubresourceRegion between resources of different kind or format");
  if (destination->GetUsage() == Usage::Immutable) ContractStop("CopySubresourceRegion into an immutable resource");
  Region from;
  if (!RegionOfBox(*source, sourceSubresource, box, &from))
    ContractStop("CopySubresourceRegion box outside the source");
  const SubresourceLayout& sl = source->GetLayout(sourceSubresource);
  Box whole{0,         0,       0, destination->GetDimension() == ResourceDimension::Buffer ? sl.size : sl.width,
            sl.height, sl.depth};
  const Box& b = box ? *box : whole;
  Region to;
  if (!RegionAt(*destination, destinationSubresource, x, y, z, b.right - b.left, b.bottom - b.top, b.back - b.front,
                &to))
    ContractStop("CopySubresourceRegion reaches outside the destination");
  if (Recording()) {
    std::optional<Box> kept = box ? std::optional<Box>(*box) : std::nullopt;
    Record([d = Ref<Resource>(destination), destinationSubresource, x, y, z, s = Ref<Resource>(source),
            sourceSubresource, kept](Context& c) {
      c.CopySubresourceRegion(d.Get(), destinationSubresource, x, y, z, s.Get(), sourceSubresource,
                              kept ? &*kept : nullptr);
    });
    return;
  }
  if (destination == source && destinationSubresource == sourceSubresource) {
    std::vector<uint8_t> copy(source->GetBytes(sourceSubresource), source->GetBytes(sourceSubresource) + sl.size);
    CopyRegion(destination->GetWritableBytes(destinationSubresource), to, copy.data(), from);
    return;
  }
  CopyRegion(destination->GetWritableBytes(destinationSubresource), to, source->GetBytes(sourceSubresource), from);
}

void Context::ClearRenderTargetView(RenderTargetView* view, const float rgba[4]) {
  Entry e(this);
  if (!view || !rgba) ContractStop("ClearRenderTargetView without a view or colour");
  uint8_t texel[16];
  uint32_t size = 0;
  if (!EncodeClearColor(view->GetDesc().format, rgba, texel, &size))
    ContractStop("ClearRenderTargetView of a format a clear cannot write");
  if (Recording()) {
    Record([v = Ref<RenderTargetView>(view), c0 = rgba[0], c1 = rgba[1], c2 = rgba[2], c3 = rgba[3]](Context& c) {
      const float again[4] = {c0, c1, c2, c3};
      c.ClearRenderTargetView(v.Get(), again);
    });
    return;
  }
  ++clearCount_;
  Resource* r = view->GetResource();
  for (uint32_t sub : CoveredSubresources(*view))
    FillPattern(r->GetWritableBytes(sub), r->GetLayout(sub).size, texel, size);
}

void Context::ClearDepthStencilView(DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) {
  Entry e(this);
  if (!view) ContractStop("ClearDepthStencilView without a view");
  if (flags & ~(kClearDepth | kClearStencil)) ContractStop("ClearDepthStencilView flags 0x%x", flags);
  if (Recording()) {
    Record([v = Ref<DepthStencilView>(view), flags, depth, stencil](Context& c) {
      c.ClearDepthStencilView(v.Get(), flags, depth, stencil);
    });
    return;
  }
  ++clearCount_;
  Resource* r = view->GetResource();
  const Format format = view->GetDesc().format;
  const uint32_t bytes = GetFormatInfo(format).bytes;
  for (uint32_t sub : CoveredSubresources(*view)) {
    uint8_t* p = r->GetWritableBytes(sub);
    const size_t size = r->GetLayout(sub).size;
    // Every texel of the level holds the same stencil/depth split only after
    // a full clear, so each texel is updated on its own.
    for (size_t at = 0; at + bytes <= size; at += bytes)
      EncodeClearDepthStencil(format, flags, depth, stencil, p + at);
  }
}

void Context::Begin(Query* query) {
  Entry e(this);
  if (!query) ContractStop("Begin without a query");
  if (query->GetQueryKind() == QueryKind::Timestamp) ContractStop("Begin on a timestamp query");
  if (Recording()) {
    Record([q = Ref<Query>(query)](Context& c) { c.Begin(q.Get()); });
    return;
  }
  query->begun_ = true;
  query->ended_ = false;
}

void Context::End(Query* query) {
  Entry e(this);
  if (!query) ContractStop("End without a query");
  if (query->GetQueryKind() != QueryKind::Timestamp && !Recording() && !query->begun_)
    ContractStop("End of query #%llu that was not begun", static_cast<unsigned long long>(query->GetSerial()));
  if (Recording()) {
    Record([q = Ref<Query>(query)](Context& c) { c.End(q.Get()); });
    return;
  }
  query->begun_ = false;
  query->ended_ = true;
  query->value_ = query->GetQueryKind() == QueryKind::Timestamp ? static_cast<uint64_t>(os::PerformanceCounter()) : 0;
}

Result Context::GetData(Query* query, void* data, uint32_t size) {
  Entry e(this);
  if (!query) ContractStop("GetData without a query");
  if (Recording()) ContractStop("GetData on a deferred context");
  if (!query->ended_ || InjectedFailure(CallKind::QueryData)) return Result::NotReady;
  if (!data) return Result::Ok;
  if (query->GetQueryKind() == QueryKind::TimestampDisjoint) {
    if (size != sizeof(TimestampDisjointData)) return Refuse(Result::InvalidArgument, "query data size");
    TimestampDisjointData d{static_cast<uint64_t>(os::PerformanceFrequency()), 0, 0};
    std::memcpy(data, &d, sizeof d);
    return Result::Ok;
  }
  if (size != sizeof(uint64_t)) return Refuse(Result::InvalidArgument, "query data size");
  std::memcpy(data, &query->value_, sizeof(uint64_t));
  return Result::Ok;
}

} // namespace platform::gpu
