#pragma once
// The file manager: the one registry of file capsules. It opens a capsule
// of a given class under a file's engine path, shares it by name, keeps it
// on one of five load queues, requests it from the resource pipeline and,
// once per frame on the main thread, hands loaded bytes to the capsules in
// queue order, finishes post-processing and issues the next requests in
// batches. It also starts and stops the pipeline.
//
// Every final load-event code ends the load it belongs to (the pipeline's
// shared classing): loaded, retried, or ended without data, when the
// capsule gets OnLoaded with an empty handle and one log line names the
// path and code. The shutdown drain is bounded; at the bound it names the
// files still loading and destroys them.
//
// Errors: a MAIN heap without room leaves no file manager (the resource
// root names it); a pipeline that does not start or gives no event queue
// makes Create throw ResStartupError. Misuse panics: a queue index outside 0 to 4,
// a null or empty path, a second Create. Main thread only: the thread that
// created the file manager; checked builds stop calls from any other.
#include <cstdint>

#include "engine/kernel/allocator/KSNew.h"
#include "game/res/FileCap.h"
#include "game/res/ResCap.h"

namespace KSRS {
class KSResourceFileLoadEventQueue;
} // namespace KSRS

namespace NS_PYRN {

class DbgMenuCtrl;
class DbgMenuDraw;
class DbgMenuNode;
class DelayDeleteManImp;
class ShaderbndFileCap;

class FileMan {
public:
  enum OpenFlag : uint32_t {
    kOpenCompressed = 1,
    kOpenBack = 2,
    kOpenPrefetch = 4,
  };
  enum Mode : int32_t { kNormal = 0, kInGame = 1 };

  static constexpr uint32_t kMainBuckets = 2039;
  static constexpr uint32_t kPrefetchBuckets = 97;
  static constexpr float kPrefetchDelay = 0.3f;
  static constexpr int32_t kMoviePause = 500000;
  static constexpr int32_t kDebugPauseMax = 1000000;

  // Starts the pipeline and builds the manager and its five queues.
  static void Create();
  // Drains every queue (bounded, see SetDrainBound), then takes it all down.
  static void Destroy();
  static FileMan* GetInstance();

  // The per-frame cycle.
  static void Update();
  // The cycle's event step alone.
  static void DrainLoadEvents();
  static void MarkFrameStart();
  static void SetInGameMode();
  static void RequestLoaderThrottle();
  static bool HasIOError();
  // The "FILE" page; null when the resource root had no debug page.
  static DbgMenuNode* GetDebugNode();

  // Opens (or shares) the capsule of class Cap for the path. The capsule
  // comes with one reference for the caller.
  template <class Cap> static Cap* Open(const char16_t* path, FileCapWaiter* waiter, int32_t queue, uint32_t flags) {
    CheckOpen(path, queue);
    KSKR::KSAllocator* heap = (flags & kOpenPrefetch) ? WorkHeap() : MainHeap();
    Cap* capsule = KSNewObject<Cap>(heap, waiter);
    if (!capsule) NoRoom(path);
    capsule->SetQueueIndex(queue);
    capsule->SetCompressed((flags & kOpenCompressed) != 0);
    capsule->SetOwnLoadHeap((flags & kOpenBack) != 0);
    capsule->SetPrefetch((flags & kOpenPrefetch) != 0);
    return static_cast<Cap*>(Register(path, capsule));
  }
  template <class Cap> static Cap* OpenPrefetch(const char16_t* path, FileCapWaiter* waiter) {
    return Open<Cap>(path, waiter, 4, kOpenPrefetch);
  }

  // A shader bundle on queue 0, compressed (".dcx" is appended); defined
  // with the capsule (ShaderbndFileCap.cpp).
  static ShaderbndFileCap* OpenShaderbnd(const char16_t* path, FileCapWaiter* waiter);

  static FileCap* Register(const char16_t* name, FileCap* capsule);
  static FileCap* RegisterWithData(const char16_t* name, FileCap* capsule, const void* data, uint32_t size,
                                   int32_t queue);
  // Main table only; no reference is added.
  static FileCap* Find(const char16_t* name);
  static void Release(FileCap* capsule);
  static void AddPostProcess(FileCap* capsule);
  // The deferred-deletion manager's file-release callback: Release at the
  // end of a later frame, when nothing drawn still reads the file.
  static void ReleaseLater(DelayDeleteManImp* manager, void* capsule);

  static FileLoadQueue* GetQueue(int32_t index);
  static KSRS::KSResourceFileLoadEventQueue* GetEventQueue(bool prefetch);

  // What the file managers of this process did, kept after Destroy for the
  // program's closing report.
  struct ProcessStats {
    uint32_t started = 0;
    uint32_t handedOver = 0;
    uint32_t loadFailures = 0;
    bool ioError = false;
  };
  static const ProcessStats& GetProcessStats();

  // Older names of the frame loop and the menus.
  static void StampFrameTime() { MarkFrameStart(); }
  static bool HasLoadError() { return HasIOError(); }

  // The debug page's stepping of the debug pause by one frame's menu input:
  // reset to -1 (none), or up or down by 100, 1000 with the fast and x10
  // modifiers, times 100 with the fast and x100 ones; held to -1 and
  // 1000000 (also past the integer's range); a positive result is rounded
  // up to a whole 100.
  static void StepDebugPause(uint32_t input, int32_t& pause);

  int32_t loadNum[2][kFileLoadQueueCount] = {{24, 32, 12, 48, 12}, {24, 32, 12, 48, 12}};
  int32_t batchNum[2][kFileLoadQueueCount] = {{2, 2, 2, 2, 2}, {6, 12, 4, 12, 2}};
  int32_t debugPause = -1;
  int32_t GetLoaderPause() const { return loaderPause_; }
  bool IsPrefetchAllowed() const { return prefetchAllowed_; }
  float GetPrefetchCountdown() const { return prefetchCountdown_; }
  // How long the shutdown drain waits for loads in flight (default 10 s).
  void SetDrainBound(uint32_t milliseconds) { drainBoundMs_ = milliseconds; }
  // Load failures logged so far (one per capsule).
  uint32_t GetLoggedFailures() const { return loggedFailures_; }

  FileMan();
  ~FileMan();
  FileMan(const FileMan&) = delete;
  FileMan& operator=(const FileMan&) = delete;

private:
  struct PostNode {
    FileCap* capsule;
    PostNode* next;
  };

  // False when the MAIN heap has no room; throws when the pipeline fails.
  bool Start();
  static KSKR::KSAllocator* MainHeap();
  static KSKR::KSAllocator* WorkHeap();
  static void CheckOpen(const char16_t* path, int32_t queue);
  [[noreturn]] static void NoRoom(const char16_t* path);

  ResCapHashTable& TableOf(const FileCap* capsule) { return capsule->IsPrefetch() ? prefetchTable_ : mainTable_; }
  void TakeEvents(KSRS::KSResourceFileLoadEventQueue* queue, bool shutdown);
  void LogFailure(FileCap* capsule, int32_t code);
  void HandOver();
  void RunPostProcess();
  void StepPrefetchGate();
  void Issue();
  void Issue(FileCap* capsule);
  void ApplyLoaderPause();
  void DestroyCapsule(FileCap* capsule);
  // The shutdown drain's form: a capsule somebody still holds is kept.
  void DestroyUnheld(FileCap* capsule);
  void RemovePostProcess(FileCap* capsule);
  bool Drain();
  // The "FILE" page under parent (FileManDbgMenu.cpp).
  void BuildDebugPage(DbgMenuNode* parent);
  DbgMenuNode* OnPauseInput(DbgMenuCtrl& ctrl, int32_t unused);
  void PrintPauseLine(DbgMenuDraw& draw, int32_t unused);
  void PrintMixLine(DbgMenuDraw& draw, int32_t queue);

  ResCapHashTable mainTable_;
  ResCapHashTable prefetchTable_;
  PostNode* postHead_ = nullptr;
  PostNode* postTail_ = nullptr;
  bool postWalking_ = false;
  KSRS::KSResourceFileLoadEventQueue* events_ = nullptr;
  KSRS::KSResourceFileLoadEventQueue* prefetchEvents_ = nullptr;
  FileLoadQueue* queues_[kFileLoadQueueCount] = {};
  bool ioError_ = false;
  bool inGame_ = false;
  int64_t frameMark_ = 0;
  float prefetchCountdown_ = kPrefetchDelay;
  bool prefetchAllowed_ = false;
  bool prefetchArmed_ = false;
  bool moviePause_ = false;
  int32_t loaderPause_ = 0;
  uint32_t drainBoundMs_ = 10000;
  uint32_t loggedFailures_ = 0;
  bool pipelineStarted_ = false;
  // Requests made in this frame's issue step, not yet passed on.
  bool issuedOrdinary_ = false;
  bool issuedPrefetch_ = false;
  DbgMenuNode* debugNode_ = nullptr;
};

} // namespace NS_PYRN
