#pragma once
// The render thread's runnable ("HighGraphics"): the only code that does
// graphics work on that thread. At start it makes the window, the draw
// device, the render-state set, the text system and the two command
// workers; once per submitted frame it pumps the window, replays the frame's
// commands, runs the root draw plan and presents, paced by the installed
// frame-hook entity; at the end it stops the workers and drops the device.
//
// The main thread reaches it only through the thread's message queue, whose
// strict order makes Sync a frame barrier: Finish, Begin and Sync are sent
// (the caller waits for the reply), the rest posted. Without a thread every
// request runs at once on the caller's thread.
//
// Contract: the sending operations run on the thread that owns the system
// (Tick and SetCursorVisible on any thread); the handlers on the render
// thread only. The countdown values are guarded by the lock, the wanted
// cursor is atomic; everything else belongs to the render thread.
#include <atomic>
#include <cstdint>

#include "engine/graphics/dispatch/HGCommandWorker.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/thread/KSThread.h"
#include "engine/runtime/KSRuntime.h"

namespace KSGR {
class KSDrawDevice;
class KSSDObjectFactory;
class KSStandardRenderStates;
class KSTexture2D;
} // namespace KSGR

namespace KSHG {

class HGCommandBuffer;
class HGSystem;
class HGSystemConfig;
class HGSystemWindow;

class HGCommandDispatcher : public KSKR::KSRunnable {
public:
  static constexpr int32_t kCountdownReset = 5;
  static constexpr uint32_t kSceneCapacity = 16;

  HGCommandDispatcher(HGSystem* system, HGCommandBuffer* executing, KSKR::KSThread* thread);
  ~HGCommandDispatcher() override;
  HGCommandDispatcher(const HGCommandDispatcher&) = delete;
  HGCommandDispatcher& operator=(const HGCommandDispatcher&) = delete;

  // The render thread's loop: handles messages in order until Finish or
  // the stop request.
  void Run(KSKR::KSThreadContext& context) override;

  // Render-thread handlers.
  virtual void OnBegin(HGSystemConfig* config, KSGR::KSSDObjectFactory** factory, KSGR::KSDrawDevice** device);
  virtual void OnFinish();
  virtual void OnExecDraw(uint32_t plan);
  virtual void OnSync() {}
  virtual void OnFrameSubmitted() {}
  virtual void OnRepresent();
  virtual void OnCustom6() {}
  virtual void OnCustom7() {}

  // Main-thread side.
  void Begin(HGSystemConfig* config, KSGR::KSSDObjectFactory** factory, KSGR::KSDrawDevice** device);
  void Finish();
  void ExecDraw(uint32_t plan);
  void Sync();
  void NotifyFrameSubmitted();
  // Any thread: counts the countdown down and asks for the last image again
  // once it has run out.
  void Tick();
  void PostCustom6();
  void PostCustom7();
  // Ends the render thread's loop and the workers' threads without
  // releasing anything they made, and waits for the render thread to
  // leave its loop; afterwards every request runs on the caller's thread
  // and the window is no longer used.
  void StopThreads();

  void NotifySwap() { NotifyFrameSubmitted(); }
  void WatchdogTick() { Tick(); }
  void PostUser6() { PostCustom6(); }
  void PostUser7() { PostCustom7(); }

  // Any thread: the cursor wanted from the next executed frame on; the
  // previous wish.
  bool SetCursorVisible(bool visible) { return wantedCursor_.exchange(visible, std::memory_order_acq_rel); }
  bool IsCursorShown() const { return cursorShown_; }

  KSKR::KSThread* GetThread() const { return thread_; }
  KSGR::KSDrawDevice* GetDrawDevice() const { return device_; }
  KSGR::KSSDObjectFactory* GetObjectFactory() const { return factory_; }
  HGCommandWorkers& GetWorkers() { return workers_; }
  HGSystemWindow* GetWindow() const { return window_; }
  int32_t GetCountdown();
  int32_t GetLastPresentInterval();
  // Frames the render thread has finished executing.
  uint64_t GetExecutedFrames() const { return executedFrames_.load(std::memory_order_acquire); }

private:
  // What a handler tells the loop.
  enum class Next { Continue, Leave };

  Next Handle(KSKR::KSThreadMessage& message);
  void Send(int32_t id);
  void Post(int32_t id);
  void UpdateCursor();
  void ResetCountdown();
  // The texture a plan's result names: a texture entity's own, a surface
  // entity's view; null for none.
  KSGR::KSTexture2D* PresentSource(uint32_t handle) const;
  void Present(uint32_t source, int32_t& result);
  void ReleaseDevice();

  HGSystem* system_;
  HGCommandBuffer* executing_;
  KSKR::KSThread* thread_;
  KSGR::KSSDObjectFactory* factory_ = nullptr;
  KSGR::KSDrawDevice* device_ = nullptr;
  KSGR::KSStandardRenderStates* states_ = nullptr;
  HGCommandWorkers workers_;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> lock_;
  int32_t countdownReset_ = kCountdownReset;
  int32_t countdown_ = kCountdownReset;
  int32_t lastInterval_ = 0;
  HGSystemWindow* window_ = nullptr;
  std::atomic<bool> wantedCursor_{false};
  bool cursorShown_ = false;
  std::atomic<uint64_t> executedFrames_{0};
};

} // namespace KSHG
