// This file implements the graphics command buffer: recording with its room
// checks, the frame terminator, the command-by-command reader, and the
// shared plan and camera recorders.
#include "engine/graphics/system/HGCommandBuffer.h"

#include "engine/graphics/draw/HGCameraEntity.h"
#include "engine/graphics/plan/HGDrawPlanEntity.h"
#include "engine/runtime/KSPanic.h"

namespace KSHG {

namespace {
constexpr const char* kSource = "HGCommandBuffer";
} // namespace

void HGCommandBuffer::SetMemory(void* base, uint64_t size) {
  base_ = static_cast<uint8_t*>(base);
  size_ = size;
  Reset();
}

void HGCommandBuffer::Reset() {
  const uintptr_t base = reinterpret_cast<uintptr_t>(base_);
  payload_ = payloadStart_ = reinterpret_cast<uint8_t*>(AlignUp(base, 4));
  handle_ = 0;
  kind_ = 0;
  open_ = false;
  // The last whole word of the block; in a block too small to hold one, a
  // position whose room test fails at once.
  header_ = size_ >= 4 ? reinterpret_cast<uint8_t*>((base + size_ - 4) & ~uintptr_t{3})
                       : reinterpret_cast<uint8_t*>(AlignUp(base, 4) - 4);
  headerTop_ = header_;
}

void HGCommandBuffer::StillOpen(uint32_t kind) const {
  KS_PANIC(kSource, __LINE__, "BeginCommand(%u) while command %u is still open", kind, kind_);
}

void HGCommandBuffer::NotOpen(const char* what) { KS_PANIC(kSource, __LINE__, "%s", what); }

void HGCommandBuffer::Corrupt() { KS_PANIC(kSource, __LINE__, "a replayed payload runs into the header words"); }

void HGCommandBuffer::Overflow(const char* what) const {
  KS_PANIC(kSource, __LINE__,
           "%s: command buffer of %llu bytes, this frame so far %llu payload bytes and %llu header bytes "
           "(configure a larger command buffer size)",
           what, static_cast<unsigned long long>(size_), static_cast<unsigned long long>(GetUsedPayloadBytes()),
           static_cast<unsigned long long>(GetUsedHeaderBytes()));
}

void HGCommandBuffer::NotLocked(int32_t owner) {
  KS_PANIC(kSource, __LINE__,
           "a command is recorded on thread %u, which does not hold the graphics system's render lock "
           "(held by thread %d): enter the holder's render lock first",
           platform::os::CurrentThreadId(), owner);
}

void HGCommandBuffer::Terminate() {
  if (open_) KS_PANIC(kSource, __LINE__, "the frame ends while command %u is open", kind_);
  if (Address(payload_) + 8 > Address(header_) + 4) Overflow("The frame's terminator does not fit");
  StoreWord(header_, 0);
  StoreWord(header_ - 4, 0);
  header_ -= 8;
}

uint64_t HGCommandBuffer::GetUsedPayloadBytes() const { return static_cast<uint64_t>(payload_ - base_); }

uint64_t HGCommandBuffer::GetUsedHeaderBytes() const { return static_cast<uint64_t>(headerTop_ - header_); }

void HGCommandBuffer::AddDrawPlanTargets(uint32_t plan, uint32_t colour, uint32_t depth, uint32_t extra) {
  HGDrawPlanAppendRecord(*this, plan, HGDrawPlanKind(kHGDrawPlanCategoryBegin, kHGDrawPlanTargetSurface))
      .U32(colour)
      .U32(depth)
      .U32(extra);
  const uint32_t sized = colour ? colour : depth;
  if (!sized) return;
  AddSurfaceViewportRect(plan, sized);
  AddSurfaceScissorBox(plan, sized);
}

void HGCommandBuffer::AddSurfaceViewportRect(uint32_t plan, uint32_t surface) {
  AppendDrawPlanValue(*this, plan, HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanSurfaceViewportRect), surface);
}

void HGCommandBuffer::AddSurfaceScissorBox(uint32_t plan, uint32_t surface) {
  AppendDrawPlanValue(*this, plan, HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanSurfaceScissorBox), surface);
}

void HGCommandBuffer::BeginTargetCameraWithCulling(uint32_t plan, uint32_t camera, bool culling) {
  AppendDrawPlanValue(*this, plan, HGDrawPlanKind(kHGDrawPlanCategoryBegin, kHGDrawPlanTargetCamera), camera);
  if (culling)
    AppendDrawPlanValue(*this, plan, HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanCullingCamera), camera);
}

void HGCommandBuffer::SetOrthoProjection(uint32_t camera, float top, float bottom, float left, float right, float nearZ,
                                         float farZ) {
  RecordCameraOrthographic(*this, camera, top, bottom, left, right, nearZ, farZ);
}

void HGCommandBuffer::SetPerspectiveProjection(uint32_t camera, float fieldOfView, float aspect, float nearZ,
                                               float farZ) {
  RecordCameraPerspective(*this, camera, fieldOfView, aspect, nearZ, farZ);
}

} // namespace KSHG
