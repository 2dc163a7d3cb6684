// The file manager: registry, loading cycle, pipeline start and shutdown.
#include "game/res/FileMan.h"

#include <atomic>
#include <string>
#include <vector>

#include "engine/kernel/thread/KSThread.h"
#include "engine/logging/KSLogHandle.h"
#include "engine/resource/manager/KSResourceFileLoadEventQueue.h"
#include "engine/resource/manager/KSResourceManager.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSRuntime.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "game/res/ResMan.h"
#include "game/sys/MemoryDomain.h"
#include "platform/os/thread/Thread.h"
#include "platform/os/time/Clock.h"

namespace NS_PYRN {

namespace {

constexpr const char* kFileManSource = "FileMan.cpp";
constexpr const char* kQueueNames[kFileLoadQueueCount] = {"Default", "BackRead_MapHit", "BackRead_MapDefault",
                                                          "BackRead_MapTpf", "Prefetch"};
// One 60 Hz frame, as the 32-bit float the countdown steps by.
constexpr float kFrameSeconds = 1.0f / 60.0f;

FileMan* g_FileMan = nullptr;
FileMan::ProcessStats g_FileStats;
KSLG::KSLogHandle g_FileLog(u"Pyrn.FileMan");

// The game's main thread: the one that created the file manager, which need
// not be the process's first. When it ends, the next thread to call in takes
// its place: a program run on a thread of its own may be torn down by the
// thread that waited for it.
std::atomic<uint32_t> g_FileManThread{0};

// Lets go of the main thread's claim when that thread ends.
struct MainThreadClaim {
  uint32_t held = 0;
  ~MainThreadClaim() {
    // Only while the claim is still this thread's.
    uint32_t mine = held;
    if (mine) g_FileManThread.compare_exchange_strong(mine, 0, std::memory_order_acq_rel);
  }
};
thread_local MainThreadClaim t_claim;

void ClaimMainThread() {
  const uint32_t self = platform::os::CurrentThreadId();
  g_FileManThread.store(self, std::memory_order_release);
  t_claim.held = self;
}

// Capsules, tables and the post-process list take no lock, so a call from
// another thread would corrupt them without a trace. Checked builds stop it
// at the door; without a file manager there is nothing to guard.
void CheckMainThread([[maybe_unused]] const char* entry) {
#ifndef NDEBUG
  if (!g_FileMan) return;
  const uint32_t owner = g_FileManThread.load(std::memory_order_acquire);
  if (owner == platform::os::CurrentThreadId()) return;
  if (owner == 0) {
    ClaimMainThread();
    return;
  }
  KS_PANIC(kFileManSource, __LINE__, "FileMan::%s called off the main thread (the one that created the file manager)",
           entry);
#endif
}

} // namespace

KSKR::KSAllocator* FileMan::MainHeap() { return g_MemoryDomainAllocator[MD_MAIN]; }
KSKR::KSAllocator* FileMan::WorkHeap() { return g_MemoryDomainAllocator[MD_INGAME]; }

void FileMan::CheckOpen(const char16_t* path, int32_t queue) {
  CheckMainThread("Open");
  if (!g_FileMan) KSPanic(kFileManSource, __LINE__, "file opened without a file manager");
  if (!path || !*path) KSPanic(kFileManSource, __LINE__, "file opened with a %s path", path ? "empty" : "null");
  if (queue < 0 || queue >= kFileLoadQueueCount)
    KSPanic(kFileManSource, __LINE__, "load-queue index %d outside 0 to %d", queue, kFileLoadQueueCount - 1);
}

void FileMan::NoRoom(const char16_t* path) {
  std::string narrow(path, path + std::char_traits<char16_t>::length(path));
  KSPanic(kFileManSource, __LINE__, "no room for the capsule of \"%s\"", narrow.c_str());
}

FileMan* FileMan::GetInstance() { return g_FileMan; }

const FileMan::ProcessStats& FileMan::GetProcessStats() { return g_FileStats; }

namespace {
const ResManSlotRegistrar g_FileManSlot(ResManSlot::FileMan, {&FileMan::Create, &FileMan::Destroy,
                                                              [] { return g_FileMan != nullptr; }, &FileMan::Update});
} // namespace

FileMan::FileMan() = default;

bool FileMan::Start() {
  if (!mainTable_.TryInit(MainHeap(), MainHeap(), kMainBuckets, 0) ||
      !prefetchTable_.TryInit(MainHeap(), MainHeap(), kPrefetchBuckets, 0))
    return false;
  for (int32_t i = 0; i < kFileLoadQueueCount; ++i) {
    queues_[i] = KSNewObject<FileLoadQueue>(MainHeap(), i, MainHeap());
    if (!queues_[i] || !queues_[i]->IsReady()) return false;
    queues_[i]->SetName(kQueueNames[i]);
  }
  // The pipeline reads these when it starts.
  KSSY::KSPropertyTable* settings = KSSY::KSRuntime::GetInstance()->GetPropertyTable();
  for (const char16_t* key : {u"Core.Resource.HDDFileLoaderWorkGroup", u"Core.Resource.ROMFileLoaderWorkGroup",
                              u"Core.Resource.TaskManagerWorkGroup", u"Core.Resource.PostProcessorWorkGroup"})
    settings->SetString(key, u"3");
  if (!KSRS::KSResourceManager::Initialize(g_MemoryDomainAllocator[MD_CORERES], 0, 0x180000, 256, 256, 10, 0, nullptr,
                                           nullptr, nullptr, nullptr, 0))
    throw ResStartupError("FileMan: the resource loading pipeline did not start");
  pipelineStarted_ = true;
  events_ = KSRS::KSResourceManager::CreateFileLoadEventQueue();
  prefetchEvents_ = events_ ? KSRS::KSResourceManager::CreateFileLoadEventQueue() : nullptr;
  if (!events_ || !prefetchEvents_) throw ResStartupError("FileMan: the resource pipeline gave no load-event queue");
  events_->SetPriority(100);
  prefetchEvents_->SetPriority(0);
  BuildDebugPage(ResMan::GetDebugMenuRoot());
  return true;
}

FileMan::~FileMan() {
  for (FileLoadQueue*& q : queues_)
    KSDeleteObject(std::exchange(q, nullptr));
  if (debugNode_) debugNode_->DetachFromParent();
  debugNode_ = nullptr;
  KSDeleteObject(events_);
  KSDeleteObject(prefetchEvents_);
  events_ = prefetchEvents_ = nullptr;
  if (pipelineStarted_) KSRS::KSResourceManager::Finalize();
  while (PostNode* node = postHead_) {
    postHead_ = node->next;
    KSDelete(node);
  }
  postTail_ = nullptr;
  mainTable_.FreeBuckets();
  prefetchTable_.FreeBuckets();
}

void FileMan::Create() {
  CheckMainThread("Create");
  if (g_FileMan) KSPanic(kFileManSource, __LINE__, "a second file manager");
  // A heap without room leaves no file manager, and the root names it.
  FileMan* made = KSNewObject<FileMan>(MainHeap());
  if (!made) return;
  bool started = false;
  try {
    started = made->Start();
  } catch (...) {
    KSDeleteObject(made);
    throw;
  }
  if (!started) {
    KSDeleteObject(made);
    return;
  }
  g_FileMan = made;
  ClaimMainThread();
  ++g_FileStats.started;
}

void FileMan::Destroy() {
  CheckMainThread("Destroy");
  FileMan* man = g_FileMan;
  if (!man) return;
  man->Drain();
  g_FileMan = nullptr;
  // Capsules still registered stay where their holders keep them; each is
  // named once so the leak can be found.
  for (ResCapHashTable* table : {&man->mainTable_, &man->prefetchTable_}) {
    for (uint32_t b = 0; b < table->GetBucketCount(); ++b) {
      std::vector<ResCap*> out;
      table->CollectBucket(out, b);
      for (ResCap* held : out) {
        KSLG::Warn(g_FileLog, u"file capsule still held at shutdown: %s", held->GetName());
        // Its record dies with the pipeline below.
        static_cast<FileCap*>(held)->GetHandle().Reset();
      }
    }
  }
  KSDeleteObject(man);
}

bool FileMan::Drain() {
  const int64_t frequency = platform::os::PerformanceFrequency();
  const int64_t bound = platform::os::PerformanceCounter() + frequency / 1000 * static_cast<int64_t>(drainBoundMs_);
  for (;;) {
    TakeEvents(events_, true);
    TakeEvents(prefetchEvents_, true);
    bool anyLeft = false;
    for (FileLoadQueue* q : queues_) {
      if (q->GetCount() == 0) continue;
      q->CancelAll();
      while (FileCap* capsule = q->PopFinished())
        DestroyUnheld(capsule);
      anyLeft = anyLeft || q->GetCount() != 0;
    }
    if (!anyLeft) return true;
    if (platform::os::PerformanceCounter() >= bound) break;
    KSKR::KSThread::Sleep(1000);
  }
  // Loads that never end: name them, drop them and free them.
  for (FileLoadQueue* q : queues_) {
    while (FileCap* capsule = q->At(0)) {
      KSLG::Error(g_FileLog, u"file load never ended, dropped at shutdown: %s", capsule->GetName());
      capsule->GetHandle().Reset();
      q->MarkFailed(capsule);
      if (q->PopFinished() != capsule) KSPanic(kFileManSource, __LINE__, "stuck capsule could not be taken off");
      DestroyUnheld(capsule);
    }
  }
  return false;
}

void FileMan::DestroyUnheld(FileCap* capsule) {
  if (capsule->GetRefCount() > 0 || capsule->GetWeakRefCount() > 0) {
    // Somebody still holds it: off its queue and without its file, but
    // alive and registered, so the closing report names it.
    capsule->ReleaseWaiters();
    return;
  }
  DestroyCapsule(capsule);
}

void FileMan::DestroyCapsule(FileCap* capsule) {
  if (capsule->GetState() == FILECAP_POSTPROCESS) RemovePostProcess(capsule);
  capsule->ReleaseWaiters();
  // A capsule destroyed off the queue at shutdown may still be registered.
  ResCapHashTable& table = TableOf(capsule);
  if (capsule->GetName() && table.Find(capsule->GetName()) == capsule) table.Unlink(capsule);
  KSDeleteObject(capsule);
}

FileLoadQueue* FileMan::GetQueue(int32_t index) {
  if (!g_FileMan || index < 0 || index >= kFileLoadQueueCount) return nullptr;
  return g_FileMan->queues_[index];
}

KSRS::KSResourceFileLoadEventQueue* FileMan::GetEventQueue(bool prefetch) {
  if (!g_FileMan) return nullptr;
  return prefetch ? g_FileMan->prefetchEvents_ : g_FileMan->events_;
}

bool FileMan::HasIOError() { return g_FileMan && g_FileMan->ioError_; }

DbgMenuNode* FileMan::GetDebugNode() { return g_FileMan ? g_FileMan->debugNode_ : nullptr; }

void FileMan::MarkFrameStart() {
  CheckMainThread("MarkFrameStart");
  if (g_FileMan) g_FileMan->frameMark_ = platform::os::PerformanceCounter();
}

void FileMan::SetInGameMode() {
  CheckMainThread("SetInGameMode");
  if (g_FileMan) g_FileMan->inGame_ = true;
}

void FileMan::RequestLoaderThrottle() {
  CheckMainThread("RequestLoaderThrottle");
  if (g_FileMan) g_FileMan->moviePause_ = true;
}

FileCap* FileMan::Register(const char16_t* name, FileCap* capsule) {
  CheckMainThread("Register");
  FileMan* man = g_FileMan;
  FileCapWaiter* waiter = capsule->TakePendingWaiter();
  ResCapHashTable& table = man->TableOf(capsule);
  const int32_t queue = capsule->GetQueueIndex();
  auto* result = static_cast<FileCap*>(table.InsertAndAddRef(name, capsule));
  if (result == capsule) man->queues_[queue]->Push(result);
  if (waiter) man->queues_[result->GetQueueIndex()]->AttachWaiter(waiter, result);
  return result;
}

FileCap* FileMan::RegisterWithData(const char16_t* name, FileCap* capsule, const void* data, uint32_t size,
                                   int32_t queue) {
  CheckMainThread("RegisterWithData");
  CheckOpen(name, queue);
  capsule->SetQueueIndex(queue);
  if (!data || size == 0) return Register(name, capsule);
  FileMan* man = g_FileMan;
  FileCapWaiter* waiter = capsule->TakePendingWaiter();
  auto* result = static_cast<FileCap*>(man->TableOf(capsule).InsertAndAddRef(name, capsule));
  if (result == capsule) {
    result->SetState(FILECAP_LOADED);
    result->GiveData(data, size);
    if (waiter && result->GetState() == FILECAP_POSTPROCESS) waiter->Attach(result);
  } else if (waiter) {
    man->queues_[result->GetQueueIndex()]->AttachWaiter(waiter, result);
  }
  return result;
}

FileCap* FileMan::Find(const char16_t* name) {
  CheckMainThread("Find");
  if (!g_FileMan || !name) return nullptr;
  return static_cast<FileCap*>(g_FileMan->mainTable_.Find(name));
}

void FileMan::Release(FileCap* capsule) {
  CheckMainThread("Release");
  if (!capsule || !g_FileMan) return;
  FileMan* man = g_FileMan;
  if (!man->TableOf(capsule).Release(capsule)) return;
  if (capsule->IsQueued()) {
    capsule->RequestRelease();
    return;
  }
  if (capsule->GetState() == FILECAP_POSTPROCESS) {
    man->RemovePostProcess(capsule);
    capsule->LeavePostProcess();
  }
  capsule->ReleaseWaiters();
  KSDeleteObject(capsule);
}

void FileMan::ReleaseLater(DelayDeleteManImp* /*manager*/, void* capsule) { Release(static_cast<FileCap*>(capsule)); }

void FileMan::AddPostProcess(FileCap* capsule) {
  CheckMainThread("AddPostProcess");
  FileMan* man = g_FileMan;
  if (!man || !capsule || capsule->GetState() != FILECAP_LOADED) return;
  auto* node = static_cast<PostNode*>(KSAllocateFrom(sizeof(PostNode), alignof(PostNode), WorkHeap()));
  if (!node) KSPanic(kFileManSource, __LINE__, "no room for a post-process entry");
  node->capsule = capsule;
  node->next = nullptr;
  if (man->postTail_)
    man->postTail_->next = node;
  else
    man->postHead_ = node;
  man->postTail_ = node;
  capsule->SetState(FILECAP_POSTPROCESS);
}

void FileMan::RemovePostProcess(FileCap* capsule) {
  PostNode* prev = nullptr;
  for (PostNode* node = postHead_; node; prev = node, node = node->next) {
    if (node->capsule != capsule) continue;
    if (postWalking_) {
      // The walk sweeps emptied entries when it is done.
      node->capsule = nullptr;
      return;
    }
    (prev ? prev->next : postHead_) = node->next;
    if (postTail_ == node) postTail_ = prev;
    KSDelete(node);
    return;
  }
}

void FileMan::LogFailure(FileCap* capsule, int32_t code) {
  if (capsule->failureLogged) return;
  capsule->failureLogged = true;
  ++loggedFailures_;
  ++g_FileStats.loadFailures;
  KSLG::Warn(g_FileLog, u"file load of %s ended with code %d", capsule->GetName(), code);
}

void FileMan::TakeEvents(KSRS::KSResourceFileLoadEventQueue* queue, bool shutdown) {
  KSRS::KSResourceFileLoadEvent event;
  while (queue->PeekEvent(event)) {
    auto* capsule = static_cast<FileCap*>(event.GetOwner());
    const int32_t code = event.GetResult();
    event = KSRS::KSResourceFileLoadEvent();
    queue->DiscardEvent();
    // Only a capsule waiting for its load takes a final code: a repeated or
    // stray one changes nothing.
    if (!capsule || capsule->GetState() != FILECAP_LOADING) continue;
    FileLoadQueue* home = queues_[capsule->GetQueueIndex()];
    switch (KSRS::KSClassifyLoadResult(code)) {
    case KSRS::KSLoadResultClass::Loaded:
      home->MarkLoaded(capsule);
      break;
    case KSRS::KSLoadResultClass::EndedWithoutData:
      capsule->GetHandle().Reset();
      LogFailure(capsule, code);
      if (shutdown)
        home->MarkFailed(capsule);
      else
        home->MarkLoaded(capsule);
      break;
    case KSRS::KSLoadResultClass::Retry:
    case KSRS::KSLoadResultClass::Refused:
      // The drain's device errors are the shutdown's own, not the run's.
      if (code == KSRS::KS_RESOURCE_RESULT_STREAM_FAILED && !shutdown) ioError_ = g_FileStats.ioError = true;
      capsule->GetHandle().Reset();
      if (code != KSRS::KS_RESOURCE_RESULT_NO_RESOURCE_INFO) LogFailure(capsule, code);
      home->MarkFailed(capsule);
      break;
    case KSRS::KSLoadResultClass::Progress:
    case KSRS::KSLoadResultClass::Unknown:
      break;
    }
  }
}

void FileMan::DrainLoadEvents() {
  CheckMainThread("DrainLoadEvents");
  if (!g_FileMan) return;
  g_FileMan->TakeEvents(g_FileMan->events_, false);
  g_FileMan->TakeEvents(g_FileMan->prefetchEvents_, false);
}

void FileMan::Update() {
  CheckMainThread("Update");
  FileMan* man = g_FileMan;
  if (!man) return;
  DrainLoadEvents();
  man->HandOver();
  man->RunPostProcess();
  man->StepPrefetchGate();
  man->Issue();
  man->ApplyLoaderPause();
  man->frameMark_ = 0;
  man->inGame_ = false;
  man->moviePause_ = false;
}

void FileMan::HandOver() {
  const bool inGame = inGame_;
  // Only the in-game mode has a budget; the clock is not read otherwise.
  int64_t start = 0;
  int64_t budget = 0;
  if (inGame) {
    const int64_t frequency = platform::os::PerformanceFrequency();
    start = platform::os::PerformanceCounter();
    const int64_t deadline = frameMark_ + ((frequency / 60) * 95) / 100;
    budget = deadline > start ? deadline - start : 1;
  }
  bool outOfTime = false;
  for (int32_t qi = 0; qi < kFileLoadQueueCount; ++qi) {
    const bool budgeted = inGame && qi < 4;
    if (budgeted && outOfTime) continue;
    FileLoadQueue* q = queues_[qi];
    for (;;) {
      if (budgeted && platform::os::PerformanceCounter() - start >= budget) {
        outOfTime = true;
        break;
      }
      FileCap* capsule = q->PopFinished();
      if (!capsule) break;
      if (capsule->IsReleaseRequested()) {
        if (capsule->CanRelease()) {
          DestroyCapsule(capsule);
          continue;
        }
        q->PushFront(capsule);
        break;
      }
      capsule->Finish();
      ++g_FileStats.handedOver;
      // Still loading: Finish left it loaded, and it blocks its queue.
      if (capsule->GetState() == FILECAP_LOADED) {
        q->PushFront(capsule);
        break;
      }
    }
  }
}

void FileMan::RunPostProcess() {
  postWalking_ = true;
  for (PostNode* node = postHead_; node; node = node->next) {
    FileCap* capsule = node->capsule;
    if (capsule && capsule->IsPostProcessDone() && node->capsule == capsule) {
      node->capsule = nullptr;
      capsule->LeavePostProcess();
    }
  }
  postWalking_ = false;
  PostNode* prev = nullptr;
  for (PostNode* node = postHead_; node;) {
    PostNode* next = node->next;
    if (node->capsule) {
      prev = node;
    } else {
      (prev ? prev->next : postHead_) = next;
      if (postTail_ == node) postTail_ = prev;
      KSDelete(node);
    }
    node = next;
  }
}

void FileMan::StepPrefetchGate() {
  if (!prefetchArmed_) {
    prefetchCountdown_ = kPrefetchDelay;
    prefetchAllowed_ = false;
  } else if (!prefetchAllowed_) {
    prefetchCountdown_ -= kFrameSeconds;
    if (prefetchCountdown_ <= 0.0f) prefetchAllowed_ = true;
  }
  prefetchArmed_ = true;
}

void FileMan::Issue() {
  const int32_t mode = inGame_ ? kInGame : kNormal;
  for (int32_t qi = 0; qi < kFileLoadQueueCount; ++qi) {
    const int32_t limit = loadNum[mode][qi];
    if (limit <= 0) continue;
    int32_t issueLimit = batchNum[mode][qi];
    FileLoadQueue* q = queues_[qi];
    for (int32_t k = 0; k < limit; ++k) {
      bool inRange = false;
      FileCap* capsule = q->GetIdle(k, inRange);
      if (!inRange) break;
      if (qi < 4) {
        prefetchAllowed_ = false;
        prefetchArmed_ = false;
        prefetchCountdown_ = kPrefetchDelay;
      }
      if (!capsule) continue;
      const bool allowed = (qi == 4 && inGame_) ? (prefetchAllowed_ && k == 0) : k < issueLimit;
      if (!allowed) continue;
      issueLimit = limit;
      Issue(capsule);
    }
  }
  // One hand-over per event queue and frame: each wakes the pipeline's
  // scheduler and waits for its registration lock, so a pass per request
  // would cost a frame's batch that many waits.
  if (issuedOrdinary_) events_->Flush();
  if (issuedPrefetch_) prefetchEvents_->Flush();
  issuedOrdinary_ = issuedPrefetch_ = false;
}

void FileMan::Issue(FileCap* capsule) {
  KSRS::KSResourceFileRequest request;
  capsule->BuildRequest(request);
  capsule->SetState(FILECAP_LOADING);
  KSRS::KSResourceFileLoadEventQueue* queue = capsule->IsPrefetch() ? prefetchEvents_ : events_;
  KSRS::KSResourceFileHandle handle =
      capsule->IsPrefetch() ? queue->RequestFileToCache(request) : queue->RequestFile(request);
  (capsule->IsPrefetch() ? issuedPrefetch_ : issuedOrdinary_) = true;
  if (handle.IsValid())
    capsule->GetHandle() = handle;
  else
    capsule->SetState(FILECAP_IDLE);
}

void FileMan::ApplyLoaderPause() {
  const int32_t wanted = debugPause >= 0 ? debugPause : (moviePause_ ? kMoviePause : 0);
  if (wanted == loaderPause_) return;
  loaderPause_ = wanted;
  KSRS::KSResourceManager::SetLoaderThrottle(wanted > 0, wanted > 0 ? static_cast<uint32_t>(wanted) : 0);
}

} // namespace NS_PYRN
