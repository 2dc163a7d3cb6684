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
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/thread/KSThread.h"
#include "engine/resource/load/DecompressTask.h"
#include "engine/resource/load/DecryptTask.h"
#include "engine/resource/load/VirtualMemoryInputStream.h"
#include "engine/runtime/container/KSVector.h"

namespace KSRSD {

class DecompressTaskList;
class WorkBufferPool;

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
  bool opened = false;
  DecompressWork* next = nullptr;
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
  bool TakePendingTasks(KSUT::KSVector<DecryptTask>& decrypts, KSUT::KSVector<DecompressTask>& decompresses);
  void RunDecryptTask(const DecryptTask& task);
  void RunDecompressTask(const DecompressTask& task);
  void CancelDecompression(const DecompressTask& task);
  void CancelDecryption(const DecryptTask& task);
  void FeedDecompression(DecompressWork& unit, const DecompressTask& task);
  int32_t OpenDecompression(DecompressWork& unit, const uint8_t* data, uint64_t length, uint64_t* used);
  static int32_t DecodeWindow(DecompressWork& unit);
  bool SetDecryptParam(DecryptWork& unit, const DecryptTask& task);
  DecryptWork* TakeDecryptUnit(const char16_t* fileKey);
  DecryptWork* FindDecryptUnit(const char16_t* fileKey);
  DecompressWork* TakeDecompressUnit(const char16_t* fileKey);
  DecompressWork* FindDecompressUnit(const char16_t* fileKey);
  void FreeDecryptUnit(DecryptWork& unit);
  void FreeDecompressUnit(DecompressWork& unit);
  void FailDecryption(DecryptWork* unit, const DecryptTask& task);
  void FailDecompression(DecompressWork* unit, const DecompressTask& task);
  void DropQueuedTasks();
  void ReleaseUnits();

  KSKR::KSAllocator* Allocator() const { return allocator_.load(std::memory_order_acquire); }
  WorkBufferPool* Pool() const { return pool_.load(std::memory_order_acquire); }

  std::atomic<KSKR::KSAllocator*> allocator_{nullptr};
  KSKR::KSThread* thread_ = nullptr;
  std::atomic<bool> running_{false};
  std::atomic<WorkBufferPool*> pool_{nullptr};
  std::atomic<DecompressTaskList*> taskList_{nullptr};
  DecryptWork decryptUnits_[kUnitCount];
  DecompressWork decompressUnits_[kUnitCount];
  // Further units, made when more files than kUnitCount are served at once
  // and kept for reuse.
  DecryptWork* extraDecryptUnits_ = nullptr;
  DecompressWork* extraDecompressUnits_ = nullptr;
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
