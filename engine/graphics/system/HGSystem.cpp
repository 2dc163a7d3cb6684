// This file implements the graphics system core: its construction, the
// checked entity operations, the buffer swap of a submission and the replay.
#include "engine/graphics/system/HGSystem.h"

#include <cstring>
#include <new>

#include "engine/graphics/debug/HGDebugRecord.h"
#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/entity/HGEntity.h"
#include "engine/graphics/entity/HGEntitySeed.h"
#include "engine/graphics/text/KSFontRenderer.h"
#include "engine/graphics/text/KSTextSystem.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/KSTrace.h"
#include "engine/runtime/reflection/KSRuntimeClass.h"
#include "platform/os/thread/Thread.h"

namespace KSHG {

namespace {

constexpr const char* kSystemSource = "HGSystem";

#ifdef KS_SANITIZE
// Replayed memory becomes the frame's work area; overwriting it at once makes
// an entity that kept a pointer into a payload fail where it reads it.
constexpr bool kScrubReplayedMemory = true;
#else
constexpr bool kScrubReplayedMemory = false;
#endif
constexpr int kScrubPattern = 0xA5;

} // namespace

HGSystem::HGSystem(KSKR::KSAllocator* allocator, uint32_t entityLimit, uint64_t commandBufferSize)
    : HGSystem(allocator, allocator, entityLimit, commandBufferSize) {}

HGSystem::HGSystem(KSKR::KSAllocator* allocator, KSKR::KSAllocator* debugAllocator, uint32_t entityLimit,
                   uint64_t commandBufferSize)
    : allocator_(allocator), secondAllocator_(debugAllocator ? debugAllocator : allocator),
      entityManager_(this, allocator, entityLimit), commandBufferSize_(commandBufferSize),
      renderThread_(platform::os::CurrentThreadId()) {
  for (void*& memory : commandMemory_) {
    memory = KSAllocateFrom(commandBufferSize, kCommandMemoryAlignment, allocator);
    if (!memory)
      KS_PANIC(kSystemSource, __LINE__, "no memory for a command buffer of %llu bytes",
               static_cast<unsigned long long>(commandBufferSize));
  }
  recording_.SetMemory(commandMemory_[0], commandBufferSize);
  executing_.SetMemory(commandMemory_[1], commandBufferSize);
  // A replay before the first submission finds an empty frame.
  executing_.Terminate();
  executing_.Reset();
  debugRecord_ = KSNewObject<HGDebugRecord>(secondAllocator_, this);
  if (!debugRecord_) KS_PANIC(kSystemSource, __LINE__, "no memory for the debug record");
}

HGSystem::~HGSystem() {
  if (dispatcher_) {
    Shutdown();
    return;
  }
  // Whatever was recorded since the last submission still runs, so that the
  // releases it holds take effect.
  if (!recording_.IsCommandOpen()) SubmitFrame();
  SetCommandDispatcherCustomEntity(nullptr);
  FreeDrawContextBlocks();
  KSDeleteObject(debugRecord_);
  // After the last replay, so that font entities released there leave the
  // registry first.
  KSDeleteObject(textSystem_);
  for (void* memory : commandMemory_)
    KSFreeTo(memory, kCommandMemoryAlignment, allocator_);
}

HGEntity* HGSystem::GetEntity(uint32_t handle) const { return entityManager_.GetEntity(handle); }

bool HGSystem::AddReference(uint32_t handle) {
  HGEntity* entity = GetEntity(handle);
  if (!entity) return false;
  entity->AddRef();
  return true;
}

bool HGSystem::ReleaseReference(uint32_t handle) {
  HGEntity* entity = GetEntity(handle);
  if (!entity) return false;
  entity->Release();
  return true;
}

void* HGSystem::TakeDrawContextBlock() {
  {
    KSKR::KSScopedLock lock(contextBlockLock_);
    if (freeContextBlocks_ > 0) return contextBlocks_[--freeContextBlocks_];
  }
  return KSAllocateFrom(sizeof(HGDrawContext), HGDrawContext::kAlignment, allocator_);
}

void HGSystem::GiveBackDrawContextBlock(void* block) {
  {
    KSKR::KSScopedLock lock(contextBlockLock_);
    if (freeContextBlocks_ < kDrawContextBlocks) {
      contextBlocks_[freeContextBlocks_++] = block;
      return;
    }
  }
  KSFreeTo(block, HGDrawContext::kAlignment, allocator_);
}

int32_t HGSystem::GetFreeDrawContextBlocks() {
  KSKR::KSScopedLock lock(contextBlockLock_);
  return freeContextBlocks_;
}

void HGSystem::FreeDrawContextBlocks() {
  KSKR::KSScopedLock lock(contextBlockLock_);
  while (freeContextBlocks_ > 0)
    KSFreeTo(contextBlocks_[--freeContextBlocks_], HGDrawContext::kAlignment, allocator_);
}

uint32_t HGSystem::DestroyLiveEntities() {
  uint32_t destroyed = 0;
  for (uint32_t index = 0; index < entityManager_.GetCapacity(); ++index) {
    const uint64_t word = entityManager_.GetSlotWord(index);
    if (word == 0 || (word & kHGSlotStateMask) != 0) continue;
    const uint32_t handle = reinterpret_cast<const HGEntity*>(static_cast<uintptr_t>(word))->GetHandle();
    // A destructor may release others, this one included: look it up again
    // before every release.
    while (HGEntity* entity = entityManager_.GetEntity(handle))
      entity->Release();
    ++destroyed;
  }
  return destroyed;
}

const char* HGSystem::GetEntityName(uint32_t handle) const {
  const HGEntity* entity = GetEntity(handle);
  const char* name = entity ? entity->GetRuntimeClass()->GetName() : nullptr;
  return name ? name : "INVALID";
}

const char16_t* HGSystem::GetEntityWideName(uint32_t handle) const {
  const HGEntity* entity = GetEntity(handle);
  const char16_t* name = entity ? entity->GetRuntimeClass()->GetWideName() : nullptr;
  return name ? name : u"INVALID";
}

HGReplayCounts HGSystem::SubmitFrame() {
  SwapCommandBuffers();
  return ReplayCommands();
}

void HGSystem::SwapCommandBuffers() {
  recording_.Terminate();
  statistics_.headerBytes[statistics_.current] = recording_.GetUsedHeaderBytes();
  statistics_.payloadBytes[statistics_.current] = recording_.GetUsedPayloadBytes();
  statistics_.current ^= 1;
  void* recorded = recording_.GetBase();
  recording_.SetMemory(executing_.GetBase(), commandBufferSize_);
  executing_.SetMemory(recorded, commandBufferSize_);
  if (debugRecord_) debugRecord_->Flip();
}

HGReplayCounts HGSystem::ReplayCommands() {
  HGReplayCounts counts;
  HGCommandBuffer& reader = executing_;
  reader.Reset();
  // The entity of the last command serves the following ones for the same
  // handle only while no handle has been released since it was looked up:
  // a command after the one that destroyed it must not reach it.
  HGEntity* entity = nullptr;
  uint64_t releasesAtLookup = 0;
  while (reader.NextCommand()) {
    if (reader.GetKind() == kHGCommandCreate) {
      ReplayCreate(reader, counts);
      entity = nullptr;
      continue;
    }
    if (!entity || !reader.IsSameEntity() || entityManager_.GetReleaseCount() != releasesAtLookup) {
      entity = entityManager_.GetEntity(reader.GetHandle());
      releasesAtLookup = entityManager_.GetReleaseCount();
    }
    if (entity) {
      entity->ExecuteCommand(reader.GetKind(), reader);
      ++counts.executed;
    } else {
      ReplayWithoutEntity(reader, counts);
    }
  }
  skippedCommands_ += counts.skipped;
  reader.Reset();
  if constexpr (kScrubReplayedMemory) std::memset(reader.GetBase(), kScrubPattern, commandBufferSize_);
  // A frame is replayed once: a second replay without a submission finds an
  // empty frame.
  reader.Terminate();
  reader.Reset();
  return counts;
}

void HGSystem::ReplayCreate(HGCommandBuffer& reader, HGReplayCounts& counts) {
  const uint32_t handle = reader.GetHandle();
  uint64_t alignment = 0;
  const void* at = nullptr;
  if (reader.Read(alignment, 8) && (alignment == 8 || alignment == 16))
    at = reader.Take(sizeof(HGEntitySeed), alignment);
  if (!at) {
    ++counts.skipped;
    return;
  }
  const HGEntitySeed* seed = std::launder(reinterpret_cast<const HGEntitySeed*>(at));
  if (entityManager_.GetSlotState(handle) != HGSlotState::Reserved) {
    seed->ReleaseDeviceReferences();
    ++counts.skipped;
    return;
  }
  HGEntity* entity = seed->CreateEntity(this, handle);
  if (!entity) seed->ReleaseDeviceReferences();
  entityManager_.StoreEntity(handle, entity);
  ++counts.created;
}

void HGSystem::ReplayWithoutEntity(HGCommandBuffer& reader, HGReplayCounts& counts) {
  const uint32_t handle = reader.GetHandle();
  // The creator's release of a handle whose creation failed frees its slot.
  if (reader.GetKind() == kHGCommandRelease && entityManager_.GetSlotState(handle) == HGSlotState::Failed) {
    entityManager_.ReleaseHandle(handle);
    ++counts.executed;
    return;
  }
  // A released, never-created or foreign handle: a fault of the recording
  // side, named once per frame so that a flood of them stays readable.
  lastSkipped_ = {reader.GetKind(), handle};
  if (counts.skipped++ == 0)
    KSTraceCategory(kSystemSource, "command kind %u to handle 0x%08X, which names no live entity, is skipped",
                    reader.GetKind(), handle);
}

bool HGSystem::IsRenderThread() const {
  return renderThread_.load(std::memory_order_acquire) == platform::os::CurrentThreadId();
}

KSGR::KSCCMFontRenderer* HGSystem::CreateCcmFontRenderer(KSKR::KSAllocator* rendererAllocator,
                                                         KSKR::KSAllocator* containerAllocator,
                                                         KSKR::KSAllocator* pageAllocator) {
  KSKR::KSAllocator* own = rendererAllocator ? rendererAllocator : allocator_;
  void* block = KSAllocateFrom(sizeof(KSGR::KSCCMFontRenderer), 16, own);
  if (!block) return nullptr;
  return new (block) KSGR::KSCCMFontRenderer(drawDevice_, containerAllocator ? containerAllocator : allocator_,
                                             pageAllocator ? pageAllocator : allocator_);
}

void HGSystem::DestroyTextSystem() {
  KSDeleteObject(textSystem_);
  textSystem_ = nullptr;
}

bool HGSystem::CreateTextSystem(KSGR::KSTexture2D* fallback) {
  if (textSystem_) return true;
  auto* text = KSNewObject<KSGR::KSTextSystem>(allocator_, allocator_);
  if (!text) return false;
  if (!text->Initialize(drawDevice_, sharedStates_, fallback)) {
    KSDeleteObject(text);
    return false;
  }
  text->SetRenderValue(7);
  textSystem_ = text;
  return true;
}

} // namespace KSHG
