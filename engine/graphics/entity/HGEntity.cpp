// This file implements the entity base: command routing, the basic command
// set, and reference counting with destruction through the owning heap.
#include "engine/graphics/entity/HGEntity.h"

#include <cstring>
#include <tuple>

#include "engine/graphics/system/HGPayload.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGEntity, "HGEntity");

namespace KSHG {

namespace {

constexpr const char* kSource = "HGEntity";

// Every basic kind: read the whole payload through its description, or
// refuse the command when the payload is too short for it.
template <uint32_t Kind, class Apply> bool RunBasic(HGCommandBuffer& reader, Apply&& apply) {
  typename HGCommandPayload<Kind>::Values values;
  if (!HGCommandPayload<Kind>::Read(reader, values)) return false;
  std::apply(apply, values);
  return true;
}

template <uint32_t Kind, size_t Bytes> bool RunCopy(HGCommandBuffer& reader) {
  return RunBasic<Kind>(reader, [](void* destination, const void* source) { std::memcpy(destination, source, Bytes); });
}

template <uint32_t Kind> bool RunSet(HGCommandBuffer& reader) {
  return RunBasic<Kind>(reader, [](void* destination, const auto&... words) {
    size_t offset = 0;
    ((std::memcpy(static_cast<uint8_t*>(destination) + offset, &words, sizeof words), offset += sizeof words), ...);
  });
}

} // namespace

KSRF::KSRuntimeClass* HGEntity::GetRuntimeClass() const { return KSRF::KSRuntimeClassImpl<HGEntity>::GetInstance(); }

bool HGEntity::ExecuteCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (IsCustomCommandKind(kind)) return ExecuteCustomCommand(kind, reader);
  return ExecuteCommandByGroup(kind, reader);
}

bool HGEntity::ExecuteCommandByGroup(uint32_t kind, HGCommandBuffer& reader) {
  switch (kind & kHGCommandGroupMask) {
  case kHGCommandGroupBasic:
    return ExecuteBasicCommand(kind, reader);
  case kHGCommandGroup1:
    return ExecuteGroup1Command(kind, reader);
  case kHGCommandGroup2:
    return ExecuteGroup2Command(kind, reader);
  default:
    return false;
  }
}

bool HGEntity::ExecuteCustomCommand(uint32_t, HGCommandBuffer&) { return false; }
bool HGEntity::ExecuteGroup1Command(uint32_t, HGCommandBuffer&) { return false; }
bool HGEntity::ExecuteGroup2Command(uint32_t, HGCommandBuffer&) { return false; }

bool HGEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  switch (kind) {
  case kHGCommandCopyU8:
    return RunCopy<kHGCommandCopyU8, 1>(reader);
  case kHGCommandCopyU16:
    return RunCopy<kHGCommandCopyU16, 2>(reader);
  case kHGCommandCopyU32:
    return RunCopy<kHGCommandCopyU32, 4>(reader);
  case kHGCommandCopyU32x2:
    return RunCopy<kHGCommandCopyU32x2, 8>(reader);
  case kHGCommandCopyU32x4:
    return RunCopy<kHGCommandCopyU32x4, 16>(reader);
  case kHGCommandCopyBlock:
    return RunBasic<kHGCommandCopyBlock>(reader, [](void* destination, const void* source, uint64_t size) {
      if (size) std::memmove(destination, source, size);
    });
  case kHGCommandSetU8:
    return RunSet<kHGCommandSetU8>(reader);
  case kHGCommandSetU16:
    return RunSet<kHGCommandSetU16>(reader);
  case kHGCommandSetU32:
    return RunSet<kHGCommandSetU32>(reader);
  case kHGCommandSetU32x2:
    return RunSet<kHGCommandSetU32x2>(reader);
  case kHGCommandSetU32x4:
    return RunSet<kHGCommandSetU32x4>(reader);
  case kHGCommandSetBlock:
    return RunBasic<kHGCommandSetBlock>(reader, [](void* destination, const HGInlineBytes& bytes) {
      if (bytes.size) std::memcpy(destination, bytes.data, bytes.size);
    });
  case kHGCommandSkip2:
    return RunBasic<kHGCommandSkip2>(reader, [](uint16_t) {});
  case kHGCommandNop14:
  case kHGCommandNop18:
    return true;
  case kHGCommandAddRef:
    AddRef();
    return true;
  case kHGCommandRelease:
    // The entity may be gone after this; nothing of it is touched again.
    Release();
    return true;
  default:
    return false;
  }
}

void HGEntity::CheckOwnerThread() const {
  if (!system_->IsRenderThread())
    KS_PANIC(kSource, __LINE__, "the reference count of entity 0x%08x changed outside the render thread", handle_);
}

void HGEntity::AddRef() {
  CheckOwnerThread();
  ++referenceCount_;
}

void HGEntity::Release() {
  CheckOwnerThread();
  if (referenceCount_-- != 1) return;
  ReleaseHandle();
  void* block = dynamic_cast<void*>(this);
  KSKR::KSAllocator* heap = KSFindHeapOfAddress(block);
  if (!heap) KS_PANIC(kSource, __LINE__, "entity 0x%08x lives in no known heap", handle_);
  this->~HGEntity();
  heap->Free(block);
}

void HGEntity::ReleaseHandle() { system_->GetEntityManager().ReleaseHandle(handle_); }

} // namespace KSHG
