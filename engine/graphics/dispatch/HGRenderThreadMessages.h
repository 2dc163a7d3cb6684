#pragma once
// The thread messages of the graphics system: those the main thread sends
// or posts to the render thread ("HighGraphics"), and the one the render
// thread posts to its "HG_Worker" threads to record a deferred part of a
// plan. Kinds 0, 1 and 3 are sent (the sender waits for the reply), the
// others posted. The messages carry pointers and handles only; nothing in
// them is validated here.
#include <cstdint>

#include "engine/kernel/thread/KSThread.h"

namespace KSGR {
class KSDrawDevice;
class KSSDObjectFactory;
} // namespace KSGR

namespace KSHG {

class HGDrawContext;
class HGDrawItem;
class HGSystemConfig;

// Kinds on the render thread's queue.
enum HGRenderThreadMessageKind : int32_t {
  kHGRenderFinish = 0,
  kHGRenderBegin = 1,
  kHGRenderExecDraw = 2,
  kHGRenderSync = 3,
  kHGRenderNotifySwap = 4,
  kHGRenderRepresent = 5,
  kHGRenderUser6 = 6,
  kHGRenderUser7 = 7,
  // Not one of the dispatcher's own kinds, which end at 7: the process-end
  // stop, which leaves the loop without releasing what the thread made.
  kHGRenderStopThreads = 0x4853,
};

// Kinds on a worker's queue. Quit ends the worker's loop after its reply,
// so whoever stops the workers can join their threads.
enum HGWorkerMessageKind : int32_t {
  kHGWorkerExecDrawCommands = 0,
  kHGWorkerQuit = 1,
};

class HGBeginThreadMessage : public KSKR::KSThreadMessage {
public:
  HGBeginThreadMessage(HGSystemConfig* config, KSGR::KSSDObjectFactory** factory, KSGR::KSDrawDevice** device)
      : KSThreadMessage(kHGRenderBegin), configuration(config), factoryResult(factory), deviceResult(device) {}
  ~HGBeginThreadMessage() override = default;

  HGSystemConfig* configuration;
  KSGR::KSSDObjectFactory** factoryResult;
  KSGR::KSDrawDevice** deviceResult;
};

class HGExecDrawThreadMessage : public KSKR::KSThreadMessage {
public:
  explicit HGExecDrawThreadMessage(uint32_t plan) : KSThreadMessage(kHGRenderExecDraw), drawPlan(plan) {}
  ~HGExecDrawThreadMessage() override = default;

  uint32_t drawPlan;
};

class HGExecDrawCommandsThreadMessage : public KSKR::KSThreadMessage {
public:
  HGExecDrawCommandsThreadMessage(HGDrawItem* item, HGDrawContext* context)
      : KSThreadMessage(kHGWorkerExecDrawCommands), drawItem(item), drawContext(context) {}
  ~HGExecDrawCommandsThreadMessage() override = default;

  HGDrawItem* drawItem;
  HGDrawContext* drawContext;
};

} // namespace KSHG
