// This file implements the render thread's dispatcher: its message loop, the
// start and finish of the render side and the work of one frame.
#include "engine/graphics/dispatch/HGCommandDispatcher.h"

#include <cstring>

#include "engine/graphics/debug/HGDebugRecord.h"
#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/device/KSPresentSystem.h"
#include "engine/graphics/device/KSStandardRenderStates.h"
#include "engine/graphics/dispatch/HGRenderThreadMessages.h"
#include "engine/graphics/plan/HGDrawPlanParser.h"
#include "engine/graphics/resource/HGCommandDispatcherCustomEntity.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/graphics/resource/HGSurfaceEntity.h"
#include "engine/graphics/resource/HGTextureEntity.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/graphics/system/HGSystemConfig.h"
#include "engine/graphics/system/HGSystemWindow.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"
#include "platform/os/thread/Thread.h"
#include "platform/os/time/Clock.h"
#include "platform/os/window/Window.h"

namespace KSHG {

namespace {

constexpr const char* kSource = "HGCommandDispatcher";

// The debug record's timing items the dispatcher fills.
constexpr int32_t kItemFrame = 0;
constexpr int32_t kItemReplay = 1;
constexpr int32_t kItemDraw = 2;
constexpr int32_t kItemPresent = 7;

uint64_t Counter() { return static_cast<uint64_t>(platform::os::PerformanceCounter()); }

void StartItem(HGDebugRecord* record, int32_t item) {
  if (record) record->GetTimer(item).Start();
}
void StopItem(HGDebugRecord* record, int32_t item) {
  if (record) record->GetTimer(item).Stop();
}

KSKR::KSThreadMessage* NewMessage(int32_t id) {
  KSKR::KSThreadMessage* message = KSKR::KSCreateThreadMessage<KSKR::KSThreadMessage>(id);
  if (!message) KS_PANIC(kSource, __LINE__, "no memory for render-thread message %d", id);
  return message;
}

} // namespace

HGCommandDispatcher::HGCommandDispatcher(HGSystem* system, HGCommandBuffer* executing, KSKR::KSThread* thread)
    : system_(system), executing_(executing), thread_(thread) {}

HGCommandDispatcher::~HGCommandDispatcher() {
  // A dispatcher destroyed without Finish still leaves nothing running.
  workers_.Stop();
}

void HGCommandDispatcher::Run(KSKR::KSThreadContext& context) {
  system_->BindRenderThread(platform::os::CurrentThreadId());
  for (;;) {
    KSKR::KSThreadMessage* message = KSKR::KSThread::ReceiveMessage(context, true);
    if (!message) continue;
    const Next next = Handle(*message);
    // The reply may free the message: nothing of it is read afterwards.
    KSKR::KSThread::ReplyMessage(context, message);
    if (next == Next::Leave) return;
  }
}

HGCommandDispatcher::Next HGCommandDispatcher::Handle(KSKR::KSThreadMessage& message) {
  switch (message.GetId()) {
  case kHGRenderFinish:
    OnFinish();
    return Next::Leave;
  case kHGRenderBegin: {
    auto& begin = static_cast<HGBeginThreadMessage&>(message);
    platform::os::ShowCursor(false);
    OnBegin(begin.configuration, begin.factoryResult, begin.deviceResult);
    break;
  }
  case kHGRenderExecDraw:
    UpdateCursor();
    OnExecDraw(static_cast<HGExecDrawThreadMessage&>(message).drawPlan);
    break;
  case kHGRenderSync:
    OnSync();
    break;
  case kHGRenderNotifySwap:
    OnFrameSubmitted();
    break;
  case kHGRenderRepresent:
    OnRepresent();
    break;
  case kHGRenderUser6:
    OnCustom6();
    break;
  case kHGRenderUser7:
    OnCustom7();
    break;
  case kHGRenderStopThreads:
    workers_.Stop();
    return Next::Leave;
  default:
    break;
  }
  return Next::Continue;
}

void HGCommandDispatcher::OnBegin(HGSystemConfig* config, KSGR::KSSDObjectFactory** factory,
                                  KSGR::KSDrawDevice** device) {
  window_ = config->window;
  if (window_) {
    HGWindowOutput output;
    window_->Create(&output);
    config->display.window = output.deviceWindow ? output.deviceWindow : output.window;
    config->display.windowed = output.windowed;
  }
  factory_ = KSGR::KSCreateSDObjectFactory();
  device_ = factory_ ? KSGR::KSCreateDrawDevice(factory_) : nullptr;
  if (!device_) KS_PANIC(kSource, __LINE__, "no memory for the draw device");

  KSGraphicsAllocatorContext* registry = KSGetGraphicsAllocatorContext();
  if (config->physicalHeapTransporter) {
    config->physicalHeap = config->physicalHeapTransporter->GetHeap();
    SetPhysicalAllocator(registry, config->physicalHeap);
  }
  if (config->mappedHeapTransporter) {
    config->mappedHeap = config->mappedHeapTransporter->GetHeap();
    SetMappedAllocator(registry, config->mappedHeap);
  }
  if (!device_->Setup(nullptr) || !device_->Initialize(config->display))
    KS_PANIC(kSource, __LINE__, "the draw device cannot be initialised");
  *factory = factory_;
  *device = device_;

  // The device belongs to this thread, so everything made over it is made
  // here too.
  system_->SetDrawDevice(device_);
  states_ = KSNewObject<KSGR::KSStandardRenderStates>(system_->GetAllocator(), device_, nullptr);
  if (!states_) KS_PANIC(kSource, __LINE__, "no memory for the render-state set");
  system_->SetSharedRenderStates(states_);
  system_->CreateTextSystem();

  workers_.Start(system_, executing_);
  system_->SetCommandWorkers(&workers_);
}

void HGCommandDispatcher::OnFinish() {
  workers_.Stop();
  system_->SetCommandWorkers(nullptr);
  // What the system made over the device goes first, on the device's thread.
  system_->SetCommandDispatcherCustomEntity(nullptr);
  // Entities their owners never released would keep device objects past
  // the device.
  system_->DestroyLiveEntities();
  system_->DestroyTextSystem();
  system_->SetSharedRenderStates(nullptr);
  KSDeleteObject(states_);
  states_ = nullptr;
  ReleaseDevice();
}

void HGCommandDispatcher::ReleaseDevice() {
  if (device_) device_->Finalize();
  system_->SetDrawDevice(nullptr);
  KSGR::KSReleaseGfxObject(device_);
  KSGR::KSReleaseGfxObject(factory_);
}

void HGCommandDispatcher::OnExecDraw(uint32_t plan) {
  if (window_) window_->PumpMessages();
  HGDebugRecord* record = system_->GetDebugRecord();
  StartItem(record, kItemFrame);
  StartItem(record, kItemReplay);
  const uint64_t replayStart = Counter();
  const HGReplayCounts counts = system_->ReplayCommands();
  StopItem(record, kItemReplay);
  const uint64_t replayEnd = Counter();

  HGCommandDispatcherCustomEntity* custom = system_->GetCommandDispatcherCustomEntity();
  if (custom) {
    const HGCommandReplayStats stats{replayStart, replayEnd, static_cast<int32_t>(counts.created),
                                     static_cast<int32_t>(counts.executed)};
    custom->OnFrameStats(&stats);
    plan = custom->SelectPlan(plan);
  }

  int32_t presentResult = 0;
  if (plan != 0) {
    uint32_t source = 0;
    if (!custom || custom->MayDraw()) {
      StartItem(record, kItemDraw);
      HGDrawPlanWorkArea area;
      area.Make(executing_->GetBase(), executing_->GetSize());
      source = static_cast<uint32_t>(system_->ExecuteDrawPlan(device_, plan, &area, kSceneCapacity));
      area.Reset();
      StopItem(record, kItemDraw);
    }
    StartItem(record, kItemPresent);
    Present(source, presentResult);
    StopItem(record, kItemPresent);
  }

  if (custom) {
    const HGFrameEndRecord end{replayStart,
                               replayEnd,
                               Counter(),
                               device_ ? static_cast<uint32_t>(device_->GetVerticalBlankCount()) : 0,
                               device_ ? device_->GetPresentCount() : 0,
                               presentResult};
    custom->OnFrameEnd(&end);
  }
  StopItem(record, kItemFrame);
  executedFrames_.fetch_add(1, std::memory_order_acq_rel);
}

void HGCommandDispatcher::Present(uint32_t source, int32_t& result) {
  if (!device_) return;
  HGCommandDispatcherCustomEntity* custom = system_->GetCommandDispatcherCustomEntity();
  KSGR::KSTexture2D* texture = PresentSource(source);
  const int32_t interval = custom ? custom->PresentInterval() : 0;
  HGPresentParameters parameters;
  std::memset(&parameters, 0, sizeof parameters);
  const void* extra = custom && custom->PresentParams(&parameters) ? &parameters : nullptr;

  if (interval != 0) {
    result = device_->PresentPaced(interval, texture, extra);
    {
      KSKR::KSScopedLock lock(lock_);
      lastInterval_ = interval;
    }
    ResetCountdown();
    return;
  }
  {
    KSKR::KSScopedLock lock(lock_);
    lastInterval_ = 0;
  }
  if (!custom || custom->NoWait()) {
    device_->WaitForVerticalBlank();
  } else {
    const uint32_t target = custom->TargetVblank(static_cast<uint32_t>(device_->GetVerticalBlankCount()));
    // The counter moves with the platform clock, so the wait is the clock's
    // wait-until rather than a spin that a virtual clock would never end.
    KSGR::KSPresentSystem* present = KSGR::KSPresentSystem::Get();
    if (present->GetDevice() == device_ &&
        static_cast<int32_t>(target - static_cast<uint32_t>(device_->GetVerticalBlankCount())) > 0)
      present->WaitUntilVerticalBlank(static_cast<int32_t>(target));
  }
  if (!custom || custom->ShouldPresent()) {
    device_->PresentPaced(0, texture, extra);
    ResetCountdown();
  }
}

KSGR::KSTexture2D* HGCommandDispatcher::PresentSource(uint32_t handle) const {
  if (handle == 0) return nullptr;
  if (auto* texture = HGFindEntity<HGTextureEntity>(system_, handle)) return texture->GetTexture2D();
  if (auto* surface = HGFindEntity<HGSurfaceEntity>(system_, handle)) {
    KSGR::KSSurface* view = surface->GetSurface();
    return view ? dynamic_cast<KSGR::KSTexture2D*>(view->GetTexture()) : nullptr;
  }
  return nullptr;
}

void HGCommandDispatcher::OnRepresent() {
  bool present = false;
  int32_t interval = 0;
  {
    KSKR::KSScopedLock lock(lock_);
    if (countdown_ < 0) {
      countdown_ = countdownReset_;
      present = true;
    }
    interval = lastInterval_;
  }
  if (present && device_) device_->PresentPaced(interval, nullptr, nullptr);
}

void HGCommandDispatcher::UpdateCursor() {
  const bool wanted = wantedCursor_.load(std::memory_order_acquire);
  if (wanted == cursorShown_) return;
  platform::os::ShowCursor(wanted);
  cursorShown_ = wanted;
}

void HGCommandDispatcher::ResetCountdown() {
  KSKR::KSScopedLock lock(lock_);
  countdown_ = countdownReset_;
}

int32_t HGCommandDispatcher::GetCountdown() {
  KSKR::KSScopedLock lock(lock_);
  return countdown_;
}

int32_t HGCommandDispatcher::GetLastPresentInterval() {
  KSKR::KSScopedLock lock(lock_);
  return lastInterval_;
}

void HGCommandDispatcher::Send(int32_t id) {
  if (!thread_) {
    KSKR::KSThreadMessage message(id);
    Handle(message);
    return;
  }
  thread_->SendMessage(NewMessage(id));
}

void HGCommandDispatcher::Post(int32_t id) {
  if (!thread_) {
    KSKR::KSThreadMessage message(id);
    Handle(message);
    return;
  }
  thread_->PostMessage(NewMessage(id));
}

void HGCommandDispatcher::Begin(HGSystemConfig* config, KSGR::KSSDObjectFactory** factory,
                                KSGR::KSDrawDevice** device) {
  if (!thread_) {
    OnBegin(config, factory, device);
    return;
  }
  auto* message = KSKR::KSCreateThreadMessage<HGBeginThreadMessage>(config, factory, device);
  if (!message) KS_PANIC(kSource, __LINE__, "no memory for the begin message");
  thread_->SendMessage(message);
}

void HGCommandDispatcher::Finish() { Send(kHGRenderFinish); }
void HGCommandDispatcher::Sync() { Send(kHGRenderSync); }
void HGCommandDispatcher::NotifyFrameSubmitted() { Post(kHGRenderNotifySwap); }
void HGCommandDispatcher::PostCustom6() { Post(kHGRenderUser6); }
void HGCommandDispatcher::PostCustom7() { Post(kHGRenderUser7); }

void HGCommandDispatcher::ExecDraw(uint32_t plan) {
  if (!thread_) {
    HGExecDrawThreadMessage message(plan);
    Handle(message);
    return;
  }
  auto* message = KSKR::KSCreateThreadMessage<HGExecDrawThreadMessage>(plan);
  if (!message) KS_PANIC(kSource, __LINE__, "no memory for the execute message");
  thread_->PostMessage(message);
}

void HGCommandDispatcher::Tick() {
  bool post = false;
  {
    KSKR::KSScopedLock lock(lock_);
    if (countdown_ >= 0) {
      --countdown_;
      post = countdown_ < 0;
    }
  }
  if (post) Post(kHGRenderRepresent);
}

void HGCommandDispatcher::StopThreads() {
  if (!thread_) return;
  Send(kHGRenderStopThreads);
  thread_->Wait(-1);
  thread_ = nullptr;
  // The window's operations belong to the render thread, and the program may
  // let the window go once it has stopped: later frames pump nothing.
  window_ = nullptr;
}

} // namespace KSHG
