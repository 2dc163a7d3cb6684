// This file implements the graphics system's life with a render thread: the
// configuration's defaults, creation from it, the per-frame submission, the
// system surfaces, teardown and the process-end stop.
#include "engine/graphics/debug/HGDebugRecord.h"
#include "engine/graphics/dispatch/HGCommandDispatcher.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/resource/HGSurfaceEntity.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/graphics/system/HGSystemConfig.h"
#include "engine/graphics/system/HGSystemHolder.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/thread/KSThread.h"
#include "engine/runtime/KSPanic.h"
#include "platform/os/thread/Thread.h"

namespace KSHG {

namespace {
constexpr const char* kSource = "HGSystem";
constexpr const char* kRenderThreadName = "HighGraphics";
} // namespace

HGSystemConfig::HGSystemConfig() : display{} {
  display.width = kDefaultDisplayWidth;
  display.height = kDefaultDisplayHeight;
}

HGSystemHolder* HGSystemConfig::CreateSystem() {
  if (!allocator) KS_PANIC(kSource, __LINE__, "a graphics system needs an allocator in its configuration");
  HGSystem* system = KSNewObject<HGSystem>(allocator, *this);
  if (!system) KS_PANIC(kSource, __LINE__, "no memory for the graphics system");
  // The first frame replays what creation recorded and draws nothing.
  system->Submit(0);
  HGSystemHolder* holder = KSNewObject<HGSystemHolder>(allocator, system);
  if (!holder) KS_PANIC(kSource, __LINE__, "no memory for the graphics system's holder");
  system->RegisterSystemSurfaces();
  return holder;
}

HGSystem::HGSystem(HGSystemConfig& config)
    : HGSystem(config.allocator, config.secondAllocator, config.entityCount, config.commandBufferSize) {
  KSGraphicsAllocatorContext* registry = KSGetGraphicsAllocatorContext();
  KSKR::KSAllocator* objects = config.graphicsObjectAllocator ? config.graphicsObjectAllocator : allocator_;
  KSSetGraphicsObjectAllocator(registry, objects);
  KSSetGfxMemoryModelAllocator(registry,
                               config.secondGraphicsObjectAllocator ? config.secondGraphicsObjectAllocator : objects);

  thread_ = KSNewObject<KSKR::KSThread>(allocator_, nullptr, config.renderThreadStackSize, -1, kRenderThreadName,
                                        config.renderThreadTemporaryHeapSize);
  dispatcher_ = thread_ ? KSNewObject<HGCommandDispatcher>(allocator_, this, &executing_, thread_) : nullptr;
  if (!dispatcher_) KS_PANIC(kSource, __LINE__, "no memory for the render thread");
  thread_->SetPriority(config.renderThreadPriority);
  thread_->SetRunnable(dispatcher_);
  thread_->Start();
  KSGR::KSDrawDevice* device = nullptr;
  dispatcher_->Begin(&config, &objectFactory_, &device);
}

void HGSystem::Submit(uint32_t rootPlan) {
  if (!dispatcher_) {
    SwapCommandBuffers();
    ReplayCommands();
    return;
  }
  dispatcher_->Sync();
  SwapCommandBuffers();
  dispatcher_->NotifyFrameSubmitted();
  submitting_.store(true, std::memory_order_release);
  dispatcher_->ExecDraw(rootPlan);
  submitting_.store(false, std::memory_order_release);
}

void HGSystem::RegisterSystemSurfaces() {
  // The device is read here only after Begin's reply, which published it.
  KSGR::KSDrawDevice* device = drawDevice_;
  if (!device) return;
  KSGR::KSSurface* const surfaces[kSystemSurfaceCount] = {device->GetBackBufferSurface(), device->GetMainColorSurface(),
                                                          device->GetDepthSurface(), nullptr, nullptr};
  for (int32_t i = 0; i < kSystemSurfaceCount; ++i)
    if (surfaces[i] && !systemSurfaces_[i]) systemSurfaces_[i] = WrapSurface(this, surfaces[i]);
}

bool HGSystem::SetCursorVisible(bool visible) { return dispatcher_ ? dispatcher_->SetCursorVisible(visible) : false; }

void HGSystem::Shutdown() {
  if (!dispatcher_ || shutDown_) return;
  shutDown_ = true;
  Submit(0);
  constexpr int32_t kFifth = kSystemSurfaceCount - 1;
  for (int32_t i = 0; i <= kFifth; ++i) {
    if (systemSurfaces_[i]) RecordRelease(recording_, systemSurfaces_[i]);
    systemSurfaces_[i] = 0;
  }
  Submit(0);
  dispatcher_->Sync();
  dispatcher_->NotifyFrameSubmitted();
  // The frame-hook entity, the text system and the render-state set belong
  // to the render thread, which drops them in its finish step; the debug
  // record is not read outside an executed frame.
  KSDeleteObject(debugRecord_);
  debugRecord_ = nullptr;
  dispatcher_->Finish();
  if (thread_) thread_->Wait(-1);
  KSDeleteObject(thread_);
  thread_ = nullptr;
  KSDeleteObject(dispatcher_);
  dispatcher_ = nullptr;
  objectFactory_ = nullptr;
  FreeDrawContextBlocks();
  for (void*& memory : commandMemory_) {
    KSFreeTo(memory, kCommandMemoryAlignment, allocator_);
    memory = nullptr;
  }
}

void HGSystem::StopThreads() {
  if (!dispatcher_ || !dispatcher_->GetThread()) return;
  dispatcher_->StopThreads();
  // What the threads made stays; whatever still runs on it runs here now.
  BindRenderThread(platform::os::CurrentThreadId());
}

} // namespace KSHG
