#pragma once
// The graphics system core: the entity heap, the entity table, the two
// command buffers (one recorded by the main thread while the render thread
// replays the other), the replay, and the debug record.
//
// Graphics module (engine/graphics): the entity framework through which the
// main thread creates and commands objects that live on the render thread.
// Builds on the kernel (heaps, locks, atomics), the runtime (panic, runtime
// classes) and the platform clock.
//
// Threads: SubmitFrame and recording run on the main thread; the replay and
// every entity reference change run on the render thread, which is the
// constructing thread until a render thread is bound.
#include <atomic>
#include <cstdint>

#include "engine/graphics/system/HGCommandBuffer.h"
#include "engine/graphics/system/HGEntityManager.h"
#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/thread/KSPlainSync.h"

namespace KSGR {
class KSDrawDevice;
class KSTexture2D;
class KSTextureCube;
class KSSurface;
class KSConstantBuffer;
class KSVertexShader;
class KSPixelShader;
class KSComputeShader;
class KSStandardRenderStates;
class KSCCMFontRenderer;
class KSTextSystem;
class KSSDObjectFactory;
} // namespace KSGR

namespace KSKR {
class KSThread;
}

namespace KSHG {

class HGCommandDispatcher;
class HGCommandDispatcherCustomEntity;
class HGCommandWorkers;
class HGSystemConfig;
class HGDrawItem;
struct HGDrawPlanWorkArea;
class HGDebugRecord;
class HGDrawContext;
class HGEntity;
class HGSystemHolder;

constexpr uint32_t kHGDefaultEntityLimit = 4096;
constexpr uint64_t kHGDefaultCommandBufferSize = 0x300000;

// What one replay did.
struct HGReplayCounts {
  uint32_t created = 0;
  uint32_t executed = 0;
  // Commands whose handle named no live entity of its generation (0, bit 31
  // clear, out of range, free, reserved, failed creation, stale).
  uint32_t skipped = 0;
};

// Bytes used by the last two submitted frames.
struct HGBufferStatistics {
  uint64_t headerBytes[2] = {};
  uint64_t payloadBytes[2] = {};
  uint32_t current = 0;
};

class HGSystem {
public:
  static constexpr size_t kCommandMemoryAlignment = 16;

  // The allocator is the entity heap; it must be a heap the heap manager
  // knows, since entities are freed through the heap owning their address.
  explicit HGSystem(KSKR::KSAllocator* allocator, uint32_t entityLimit = kHGDefaultEntityLimit,
                    uint64_t commandBufferSize = kHGDefaultCommandBufferSize);
  // Steps 1 to 9 of creation from a configuration: heaps and their
  // registration, the entity table, the command memories, the render thread
  // "HighGraphics" with its dispatcher, whose Begin returns once that thread
  // has made the window, the device and the workers, and the debug record.
  explicit HGSystem(HGSystemConfig& config);
  // With a render thread: Shutdown, unless it ran already.
  ~HGSystem();
  HGSystem(const HGSystem&) = delete;
  HGSystem& operator=(const HGSystem&) = delete;

  KSKR::KSAllocator* GetAllocator() const { return allocator_; }
  HGEntityManager& GetEntityManager() { return entityManager_; }
  HGCommandBuffer& GetCommandBuffer() { return recording_; }
  HGCommandBuffer& GetExecutingCommandBuffer() { return executing_; }
  uint64_t GetCommandBufferSize() const { return commandBufferSize_; }
  HGDebugRecord* GetDebugRecord() const { return debugRecord_; }
  HGSystemHolder* GetHolder() const { return holder_; }
  void SetHolder(HGSystemHolder* holder) { holder_ = holder; }

  // Render thread: checked lookups; a handle that names no live entity of
  // its generation gives null, and the reference operations do nothing.
  HGEntity* GetEntity(uint32_t handle) const;
  bool AddReference(uint32_t handle);
  bool ReleaseReference(uint32_t handle);
  bool ReleaseEntity(uint32_t handle) { return ReleaseReference(handle); }
  // Render thread, at teardown: drops every reference of every entity still
  // alive, so that none outlives the device it holds objects of. The number
  // of entities destroyed.
  uint32_t DestroyLiveEntities();
  // The runtime-class name of the handle's entity; "INVALID" for a handle
  // that names none.
  const char* GetEntityName(uint32_t handle) const;
  const char16_t* GetEntityWideName(uint32_t handle) const;

  // Main thread: ends the frame and hands it to the render side. Until a
  // render thread exists the replay runs here, at once.
  HGReplayCounts SubmitFrame();
  // Main thread, once per frame: waits until the render thread has finished
  // the previous frame, swaps the buffers and posts this frame with its root
  // plan (0 replays only). Without a dispatcher, replays at once.
  void Submit(uint32_t rootPlan);
  void SubmitFrame(uint32_t rootPlan) { Submit(rootPlan); }
  // True only while Submit posts the execute message.
  bool IsSubmitting() const { return submitting_.load(std::memory_order_acquire); }

  // Teardown with a render thread: flushes the frames, releases the system
  // surfaces and the frame-hook entity, ends the workers and the render
  // thread (each joined) and frees what the system made. Runs once.
  void Shutdown();
  // For the process-end stop list: ends and joins the render thread and the
  // workers and leaves every object alive; later requests run on the
  // caller's thread.
  void StopThreads();
  // Records the entities of the device's display surfaces that exist (back
  // buffer, main colour, depth); the slots of surfaces the device has none
  // of stay 0.
  void RegisterSystemSurfaces();
  static constexpr int32_t kSystemSurfaceCount = 5;
  uint32_t GetSystemSurface(int32_t index) const {
    return index >= 0 && index < kSystemSurfaceCount ? systemSurfaces_[index] : 0;
  }
  HGCommandDispatcher* GetDispatcher() const { return dispatcher_; }
  KSKR::KSThread* GetRenderThread() const { return thread_; }
  KSKR::KSAllocator* GetSecondAllocator() const { return secondAllocator_; }
  // Any thread: the cursor wanted from the next executed frame on; the
  // previous wish. Without a dispatcher, false and nothing changes.
  bool SetCursorVisible(bool visible);
  // The submission's buffer step: terminates the recording buffer, records
  // its use, swaps the two blocks, resets both buffers and flips the debug
  // record.
  void SwapCommandBuffers();
  // Render thread: replays the executing buffer in recording order.
  HGReplayCounts ReplayCommands();

  const HGBufferStatistics& GetBufferStatistics() const { return statistics_; }
  uint64_t GetSkippedCommandCount() const { return skippedCommands_; }
  // The kind and handle of the last command that named no live entity.
  struct SkippedCommand {
    uint32_t kind = 0;
    uint32_t handle = 0;
  };
  SkippedCommand GetLastSkippedCommand() const { return lastSkipped_; }

  // The draw device the system's device objects are made for; not owned.
  // Until one is set the factories below make nothing.
  KSGR::KSDrawDevice* GetDrawDevice() const { return drawDevice_; }
  void SetDrawDevice(KSGR::KSDrawDevice* device) { drawDevice_ = device; }
  // Render thread: a CCM font renderer for the draw device, made on the
  // first allocator (16-byte aligned) with the other two for its vector and
  // pages; null allocators mean the system allocator. Null without memory.
  KSGR::KSCCMFontRenderer* CreateCcmFontRenderer(KSKR::KSAllocator* rendererAllocator = nullptr,
                                                 KSKR::KSAllocator* containerAllocator = nullptr,
                                                 KSKR::KSAllocator* pageAllocator = nullptr);

  // Render thread, at initialisation: makes the text system on the system
  // allocator for the draw device and the shared render states, showing the
  // fallback texture (the caller keeps its reference) or a missing-glyph
  // one, with the render value 7. True when one exists already; false (none
  // made) when it cannot be made or initialised. Teardown destroys it.
  // Without one, font entities have no registry to enter.
  bool CreateTextSystem(KSGR::KSTexture2D* fallback = nullptr);
  KSGR::KSTextSystem* GetTextSystem() const { return textSystem_; }
  void DestroyTextSystem();

  // Empty device objects for the draw device, from the graphics object
  // allocator, with one reference for the caller; null without a device or
  // memory. The constant buffer is also created with its size.
  KSGR::KSTexture2D* NewTexture2D();
  KSGR::KSTextureCube* NewTextureCube();
  KSGR::KSSurface* NewSurface();
  KSGR::KSConstantBuffer* NewConstantBuffer(int32_t size);
  KSGR::KSVertexShader* NewVertexShader();
  KSGR::KSPixelShader* NewPixelShader();
  KSGR::KSComputeShader* NewComputeShader();
  KSGR::KSVertexShader* CreateVertexShader() { return NewVertexShader(); }
  KSGR::KSPixelShader* CreatePixelShader() { return NewPixelShader(); }

  // Render thread: installs the frame-hook entity (null uninstalls). The new
  // one gains a reference before the old one loses its own, so installing
  // the installed entity changes nothing. Teardown releases it.
  void SetCommandDispatcherCustomEntity(HGCommandDispatcherCustomEntity* entity);
  void SetCustomDispatcherEntity(HGCommandDispatcherCustomEntity* entity) { SetCommandDispatcherCustomEntity(entity); }
  HGCommandDispatcherCustomEntity* GetCommandDispatcherCustomEntity() const { return customEntity_; }

  // The render-state table the draw contexts' stage defaults come from; not
  // owned. Without one the stages set only their alpha test.
  KSGR::KSStandardRenderStates* GetSharedRenderStates() const { return sharedStates_; }
  void SetSharedRenderStates(KSGR::KSStandardRenderStates* states) { sharedStates_ = states; }

  // Render side: the draw context the draw-context factory entity of the
  // handle makes, or, for 0, a dead handle or a factory that makes none, a
  // plain one for the system's draw device; null only when memory runs out.
  // The caller destroys it with HGDestroyDrawContext.
  HGDrawContext* CreateDrawContext(uint32_t factoryHandle);
  HGDrawContext* GetDrawContext(uint32_t factoryHandle) { return CreateDrawContext(factoryHandle); }
  // Any thread: blocks for plain draw contexts. Blocks given back are kept
  // (up to kDrawContextBlocks) and handed out again, so a warm frame makes
  // its contexts without allocating; null when memory runs out.
  static constexpr int32_t kDrawContextBlocks = 8;
  void* TakeDrawContextBlock();
  void GiveBackDrawContextBlock(void* block);
  int32_t GetFreeDrawContextBlocks();

  // The render thread's two HG workers; not owned. Without them deferred
  // parts of a plan are recorded inline, in the same order.
  HGCommandWorkers* GetCommandWorkers() const { return workers_; }
  void SetCommandWorkers(HGCommandWorkers* workers) { workers_ = workers; }
  // Hands a deferred part of a plan to the next worker in turn.
  void SubmitDrawItem(HGDrawItem* item);
  void WaitForCommandWorkers();

  // Render thread: executes one draw plan with parser nodes and draw lists
  // in the work area. Low 32 bits: the root's swap texture (0 = none); high
  // 32 bits: the number of scenes collected. A plan whose root does not fit
  // the work area executes nothing and gives 0.
  uint64_t ExecuteDrawPlan(KSGR::KSDrawDevice* device, uint32_t rootPlan, HGDrawPlanWorkArea* workArea,
                           uint32_t sceneCapacity);
  // Every parser object that one execution collects or draws takes a step.
  // Nested stage passes and spliced trees shared many times can multiply a
  // small plan's work without bound: past the limit the execution draws no
  // more (traced once). Workers take steps too.
  static constexpr uint32_t kDrawPlanStepLimit = 1u << 18;
  bool TakeDrawPlanStep();
  uint32_t GetDrawPlanSteps() const { return drawPlanSteps_.load(std::memory_order_relaxed); }
  // Between executions only.
  void SetDrawPlanStepLimit(uint32_t limit) { drawPlanStepLimit_ = limit; }
  uint32_t GetDrawPlanStepLimit() const { return drawPlanStepLimit_; }

  bool IsRenderThread() const;
  void BindRenderThread(uint32_t threadId) { renderThread_.store(threadId, std::memory_order_release); }

private:
  HGSystem(KSKR::KSAllocator* allocator, KSKR::KSAllocator* debugAllocator, uint32_t entityLimit,
           uint64_t commandBufferSize);
  void ReplayCreate(HGCommandBuffer& reader, HGReplayCounts& counts);
  void FreeDrawContextBlocks();
  void ReplayWithoutEntity(HGCommandBuffer& reader, HGReplayCounts& counts);

  KSKR::KSAllocator* allocator_;
  KSKR::KSAllocator* secondAllocator_;
  KSKR::KSThread* thread_ = nullptr;
  std::atomic<bool> submitting_{false};
  bool shutDown_ = false;
  KSGR::KSSDObjectFactory* objectFactory_ = nullptr;
  HGCommandDispatcher* dispatcher_ = nullptr;
  uint32_t systemSurfaces_[kSystemSurfaceCount] = {};
  HGEntityManager entityManager_;
  HGSystemHolder* holder_ = nullptr;
  uint64_t commandBufferSize_;
  void* commandMemory_[2] = {};
  HGCommandBuffer recording_;
  HGCommandBuffer executing_;
  HGDebugRecord* debugRecord_ = nullptr;
  HGBufferStatistics statistics_;
  uint64_t skippedCommands_ = 0;
  SkippedCommand lastSkipped_;
  std::atomic<uint32_t> renderThread_;
  KSGR::KSDrawDevice* drawDevice_ = nullptr;
  HGCommandDispatcherCustomEntity* customEntity_ = nullptr;
  KSGR::KSStandardRenderStates* sharedStates_ = nullptr;
  HGCommandWorkers* workers_ = nullptr;
  std::atomic<uint32_t> drawPlanSteps_{0};
  // Set once this execution handed a deferred part to a worker: from then
  // on steps are taken by a locked add, before it the render thread alone
  // counts and a plain store does.
  std::atomic<bool> drawPlanStepsShared_{false};
  uint32_t drawPlanStepLimit_ = kDrawPlanStepLimit;
  KSGR::KSTextSystem* textSystem_ = nullptr;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> contextBlockLock_;
  void* contextBlocks_[kDrawContextBlocks] = {};
  int32_t freeContextBlocks_ = 0;
};

} // namespace KSHG
