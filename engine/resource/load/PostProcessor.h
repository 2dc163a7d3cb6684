#pragma once
// A worker thread that turns the raw chunks the file loaders read into the
// bytes the requester asked for: it deciphers chunks of files whose request
// carries cipher parameters, and decompresses chunks of compressed (DCX)
// files into the file's output buffer. A file is never both. When the last
// chunk of a file is done, the file's read status becomes 11 and its
// transfer task is updated; a file whose data is damaged, cut short,
// refused by its cipher, or decodes to another size than its head declares
// ends the same way with request status 16.
//
// Every decrypt task goes to the first post-processor; decompress tasks of
// one file are grouped in the decompression task list until an idle
// post-processor whose mode suits the file takes the whole group.
#include <atomic>
#include <cstdint>
#include <optional>

#include "engine/compression/cipher/KSCipherKey.h"
#include "engine/compression/cipher/KSDecryptionStream.h"
#include "engine/compression/dcx/KSSimpleDecompressionUtility.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/thread/KSThread.h"
#include "engine/resource/load/DecompressTask.h"
#include "engine/resource/load/DecryptTask.h"
#include "engine/resource/load/VirtualMemoryInputStream.h"
#include "engine/resource/load/WorkBufferPool.h"
#include "engine/runtime/container/KSVector.h"

namespace KSRSD {

class DecompressTaskList;

// The state of one file being deciphered.
struct DecryptWork {
  KSCR::KSDecryptionStream* stream = nullptr;
  KSCR::KSCipherKey* key = nullptr;
  const char16_t* fileKey = nullptr;
  uint8_t* output = nullptr;
  uint64_t outputSize = 0;
  uint64_t produced = 0;
  VirtualMemoryInputStream m_vIn;
  DecryptWork* next = nullptr;
};

// The state of one file being decompressed. A container's head must be read
// in one piece, so when it spans chunks its bytes are gathered in `head`
// first.
struct DecompressWork {
  KSCM::KSSimpleDecompressionUtility utility;
  VirtualMemoryInputStream m_vIn;
  const char16_t* fileKey = nullptr;
  uint8_t* output = nullptr;
  uint64_t outputSize = 0;
  uint64_t produced = 0;
  uint8_t* head = nullptr;
  uint64_t headCapacity = 0;
  uint64_t headHave = 0;
  // The data of a deflate stream collected chunk by chunk, so that it is
  // decoded in one pass once whole; held only while the file is in work.
  uint8_t* gathered = nullptr;
  uint64_t gatherCapacity = 0;
  uint64_t gatherHave = 0;
  bool opened = false;
  DecompressWork* next = nullptr;
};

// A fixed set of work units plus a list of further ones, made when more files
// than the fixed units serve are in work at once and kept for reuse. A unit is
// in use while it is bound to a file key. Used by the post-processor's thread
// only.
template <class Unit, uint32_t FixedCount> class UnitPool {
public:
  UnitPool() = default;
  UnitPool(const UnitPool&) = delete;
  UnitPool& operator=(const UnitPool&) = delete;
  ~UnitPool() {
    DestroyExtra([](Unit&) {});
  }

  // The unit bound to the key; with a null key, the first free unit.
  Unit* Find(const char16_t* fileKey) {
    for (Unit& unit : fixed_)
      if (unit.fileKey == fileKey) return &unit;
    for (Unit* unit = extra_; unit; unit = unit->next)
      if (unit->fileKey == fileKey) return unit;
    return nullptr;
  }
  // A free unit, made when none is; prepare readies a new one and may
  // refuse it. Null when it cannot be made or is refused.
  template <class Prepare> Unit* TakeFree(KSKR::KSAllocator* allocator, Prepare prepare) {
    if (Unit* unit = Find(nullptr)) return unit;
    Unit* unit = KSNewObject<Unit>(allocator);
    if (!unit) return nullptr;
    if (!prepare(*unit)) {
      KSDeleteObject(unit);
      return nullptr;
    }
    unit->next = extra_;
    extra_ = unit;
    return unit;
  }
  Unit (&Fixed())[FixedCount] { return fixed_; }
  // Runs release over every unit, then deletes the made ones.
  template <class Release> void ReleaseAll(Release release) {
    for (Unit& unit : fixed_)
      release(unit);
    DestroyExtra(release);
  }

private:
  template <class Release> void DestroyExtra(Release release) {
    while (Unit* unit = extra_) {
      extra_ = unit->next;
      release(*unit);
      KSDeleteObject(unit);
    }
  }

  Unit fixed_[FixedCount];
  Unit* extra_ = nullptr;
};

class PostProcessor : public KSKR::KSRunnable {
public:
  // Which decompression groups the post-processor takes: groups marked by
  // their algorithm tag, the others, or both.
  static constexpr int32_t kModeUnmarked = 1;
  static constexpr int32_t kModeMarked = 2;
  static constexpr int32_t kModeAll = 3;
  // Files each post-processor serves at once before it makes more units.
  static constexpr uint32_t kUnitCount = 3;

  PostProcessor();
  ~PostProcessor() override;
  PostProcessor(const PostProcessor&) = delete;
  PostProcessor& operator=(const PostProcessor&) = delete;

  void Run(KSKR::KSThreadContext& context) override;

  // The second argument is not used. False when the allocator is null, a
  // decompression utility refuses it, or the thread cannot be made. A
  // second call keeps the queues and the thread and rebinds the rest.
  bool Initialize(KSKR::KSAllocator* allocator, void* unused, WorkBufferPool* pool, DecompressTaskList* taskList,
                  uint32_t affinityMask);
  // Stops the thread and frees what Initialize made; tasks still queued are
  // dropped (their chunks go back to the pool). True.
  bool Terminate();

  bool PushDecryptTask(const DecryptTask& task);
  bool PushDecompressTask(const DecompressTask& task);
  // Moves all tasks of a group into the decompress queue and empties the
  // vector; the decompression task list calls it under its lock.
  bool AssignDecompressTasks(KSUT::KSVector<DecompressTask>& tasks);
  void Wake();
  void SetMode(int32_t mode);
  int32_t GetMode() const { return mode_.load(std::memory_order_acquire); }

  KSKR::KSThread* GetThread() const { return thread_; }

private:
  // Sleeps until tasks are queued or a decompression group is assigned;
  // false when the thread is to end instead.
  bool WaitForWork();
  bool TakePendingTasks(KSUT::KSVector<DecryptTask>& decrypts, KSUT::KSVector<DecompressTask>& decompresses);
  void RunDecryptTask(const DecryptTask& task);
  // The unit of a file's first chunk, with its cipher open; null after
  // failing the file.
  DecryptWork* StartDecryption(const DecryptTask& task, WorkBufferHold& chunk);
  void RunDecompressTask(const DecompressTask& task);
  void CancelDecompression(const DecompressTask& task);
  void CancelDecryption(const DecryptTask& task);
  void FeedDecompression(DecompressWork& unit, const DecompressTask& task, WorkBufferHold& chunk);
  int32_t OpenDecompression(DecompressWork& unit, const uint8_t* data, uint64_t length, uint64_t* used);
  static int32_t DecodeWindow(DecompressWork& unit);
  bool StartGathering(DecompressWork& unit);
  int32_t Gather(DecompressWork& unit, const uint8_t* data, uint64_t length, bool last);
  void DropGathered(DecompressWork& unit);
  bool SetDecryptParam(DecryptWork& unit, const DecryptTask& task);
  DecryptWork* TakeDecryptUnit(const char16_t* fileKey);
  DecompressWork* TakeDecompressUnit(const char16_t* fileKey);
  void FreeDecryptUnit(DecryptWork& unit);
  void FreeDecompressUnit(DecompressWork& unit);
  // The chunk goes back to the pool before the file's statuses change, so
  // whoever sees the failure finds the pool whole.
  void FailDecryption(DecryptWork* unit, const DecryptTask& task, WorkBufferHold& chunk);
  void FailDecompression(DecompressWork* unit, const DecompressTask& task, WorkBufferHold& chunk);
  void DropQueuedTasks();
  void ReleaseUnits();

  KSKR::KSAllocator* Allocator() const { return allocator_.load(std::memory_order_acquire); }
  WorkBufferPool* Pool() const { return pool_.load(std::memory_order_acquire); }

  std::atomic<KSKR::KSAllocator*> allocator_{nullptr};
  KSKR::KSThread* thread_ = nullptr;
  std::atomic<bool> running_{false};
  std::atomic<WorkBufferPool*> pool_{nullptr};
  std::atomic<DecompressTaskList*> taskList_{nullptr};
  UnitPool<DecryptWork, kUnitCount> decryptUnits_;
  UnitPool<DecompressWork, kUnitCount> decompressUnits_;
  std::optional<KSUT::KSVector<DecryptTask>> decryptQueue_;
  std::optional<KSUT::KSVector<DecompressTask>> decompressQueue_;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainConditionSignal> workSignal_;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> decryptLock_;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> decompressLock_;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> modeLock_;
  uint64_t onceReadSize_ = 0;
  std::atomic<int32_t> mode_{kModeAll};
};

} // namespace KSRSD
