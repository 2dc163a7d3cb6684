// Implements PostProcessor, declared in PostProcessor.h.
#include "engine/resource/load/PostProcessor.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/compression/dcx/KSDcxHeader.h"
#include "engine/compression/KSCompressionStatus.h"
#include "engine/compression/cipher/KSCipherRegistry.h"
#include "engine/runtime/stream/KSStreamStatus.h"
#include "engine/kernel/thread/KSSyncObject.h"
#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/resource/load/DecompressTaskList.h"
#include "engine/resource/load/LoaderClient.h"
#include "engine/resource/load/LoaderStatus.h"
#include "engine/resource/load/WorkBufferPool.h"
#include "engine/runtime/text/KSFormat.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSRuntime.h"

namespace KSRSD {

namespace {

constexpr const char* kSource = "PostProcessor";
constexpr uint64_t kStackSize = 8192;
constexpr int32_t kPriorityLevel = 2;
constexpr uint64_t kDefaultOnceReadSize = 65536;

// Names the threads "Core.Res.PostProcessor_0", "_1", ... in creation order
// over the whole process.
std::atomic<int32_t> g_threadCounter{0};

void UpdateTask(LoaderClient* task) {
  if (task) task->Update();
}

} // namespace

PostProcessor::PostProcessor() = default;

PostProcessor::~PostProcessor() { Terminate(); }

bool PostProcessor::Initialize(KSKR::KSAllocator* allocator, void*, WorkBufferPool* pool, DecompressTaskList* taskList,
                               uint32_t affinityMask) {
  if (!allocator) return false;
  // A second call may rebind these while the thread runs.
  allocator_.store(allocator, std::memory_order_release);
  pool_.store(pool, std::memory_order_release);
  taskList_.store(taskList, std::memory_order_release);
  // The units belong to the thread once it runs.
  if (!thread_) {
    for (DecompressWork& unit : decompressUnits_.Fixed()) {
      if (!unit.utility.SetAllocator(allocator)) return false;
      unit.fileKey = nullptr;
    }
  }
  if (!decryptQueue_) {
    decryptQueue_.emplace(allocator);
    decryptQueue_->reserve(16);
  }
  if (!decompressQueue_) {
    decompressQueue_.emplace(allocator);
    decompressQueue_->reserve(32);
  }
  workSignal_.Set(true);
  if (!thread_) {
    char name[64];
    KSSNPrintf(name, sizeof name, "Core.Res.PostProcessor_%d", g_threadCounter.fetch_add(1));
    KSSY::KSPropertyTable* table = KSSY::KSRuntime::GetInstance()->GetPropertyTable();
    const int32_t heapSize = table->GetInt(u"Core.Resource.PostProcessorTempHeapSize", 0);
    thread_ =
        KSNewObject<KSKR::KSThread>(KSGetSystemHeapAllocator(), this, kStackSize, static_cast<int32_t>(affinityMask),
                                    name, static_cast<uint64_t>(std::max(heapSize, 0)));
    if (!thread_) return false;
    thread_->SetPriority(kPriorityLevel);
    running_.store(true, std::memory_order_release);
    thread_->Start();
  }
  const int32_t onceReadSize = KSSY::KSRuntime::GetInstance()->GetPropertyTable()->GetInt(
      u"Core.Resource.OnceReadSize", static_cast<int32_t>(kDefaultOnceReadSize));
  onceReadSize_ = onceReadSize > 0 ? static_cast<uint64_t>(onceReadSize) : kDefaultOnceReadSize;
  return true;
}

bool PostProcessor::Terminate() {
  if (thread_) {
    running_.store(false, std::memory_order_release);
    workSignal_.Set(true);
    thread_->Wait(KSKR::KS_INFINITE);
    KSDeleteObject(thread_);
    thread_ = nullptr;
  }
  DropQueuedTasks();
  decryptQueue_.reset();
  decompressQueue_.reset();
  ReleaseUnits();
  return true;
}

void PostProcessor::DropQueuedTasks() {
  if (!Pool()) return;
  // The chunks of dropped tasks would otherwise stay out of the pool.
  if (decryptQueue_)
    for (const DecryptTask& task : *decryptQueue_)
      Pool()->ReleaseWorkBuffer(task.inputChunk);
  if (decompressQueue_)
    for (const DecompressTask& task : *decompressQueue_)
      Pool()->ReleaseWorkBuffer(task.inputChunk);
}

void PostProcessor::ReleaseUnits() {
  auto releaseDecrypt = [](DecryptWork& unit) {
    if (unit.stream) {
      unit.stream->Close();
      KSDeleteObject(unit.stream);
      unit.stream = nullptr;
    }
    KSDeleteObject(unit.key);
    unit.key = nullptr;
    unit.m_vIn.Close();
    unit.fileKey = nullptr;
  };
  auto releaseDecompress = [this](DecompressWork& unit) {
    DropGathered(unit);
    unit.utility.Finalize();
    unit.m_vIn.Close();
    unit.fileKey = nullptr;
    unit.opened = false;
    if (unit.head) KSDelete(unit.head);
    unit.head = nullptr;
    unit.headCapacity = 0;
  };
  decryptUnits_.ReleaseAll(releaseDecrypt);
  decompressUnits_.ReleaseAll(releaseDecompress);
}

bool PostProcessor::PushDecryptTask(const DecryptTask& task) {
  KSKR::KSScopedLock lock(decryptLock_);
  if (!task.fileKey) KS_PANIC(kSource, 0, "Decrypt task path is NULL");
  MarkQueuedUnlessFinished(task.readStatus, kReadQueuedForDecryption);
  decryptQueue_->push_back(task);
  workSignal_.Set(true);
  return true;
}

bool PostProcessor::PushDecompressTask(const DecompressTask& task) {
  KSKR::KSScopedLock lock(decompressLock_);
  if (!task.fileKey) KS_PANIC(kSource, 0, "Decompressor task path is NULL");
  MarkQueuedUnlessFinished(task.readStatus, kReadQueuedForDecompression);
  decompressQueue_->push_back(task);
  workSignal_.Set(true);
  return true;
}

bool PostProcessor::AssignDecompressTasks(KSUT::KSVector<DecompressTask>& tasks) {
  KSKR::KSScopedLock lock(decompressLock_);
  decompressQueue_->insert(decompressQueue_->end(), tasks.begin(), tasks.end());
  tasks.clear();
  return true;
}

void PostProcessor::Wake() { workSignal_.Set(true); }

void PostProcessor::SetMode(int32_t mode) {
  KSKR::KSScopedLock lock(modeLock_);
  mode_.store(mode, std::memory_order_release);
}

bool PostProcessor::TakePendingTasks(KSUT::KSVector<DecryptTask>& decrypts,
                                     KSUT::KSVector<DecompressTask>& decompresses) {
  {
    KSKR::KSScopedLock lock(decryptLock_);
    decrypts.insert(decrypts.end(), decryptQueue_->begin(), decryptQueue_->end());
    decryptQueue_->clear();
  }
  {
    KSKR::KSScopedLock lock(decompressLock_);
    decompresses.insert(decompresses.end(), decompressQueue_->begin(), decompressQueue_->end());
    decompressQueue_->clear();
  }
  return !decrypts.empty() || !decompresses.empty();
}

bool PostProcessor::WaitForWork() {
  {
    KSKR::KSScopedLock decrypt(decryptLock_);
    KSKR::KSScopedLock decompress(decompressLock_);
    if (!decryptQueue_->empty() || !decompressQueue_->empty()) return true;
    // Reset only while both queues are seen empty under their locks, so no
    // push can be lost between the look and the wait.
    workSignal_.Set(false);
  }
  bool assigned;
  {
    KSKR::KSScopedLock mode(modeLock_);
    DecompressTaskList* list = taskList_.load(std::memory_order_acquire);
    assigned = list && list->TakeGroup(this);
    if (assigned) workSignal_.Set(true);
  }
  if (assigned) return true;
  if (!running_.load(std::memory_order_acquire)) return false;
  workSignal_.Lock(KSKR::KS_INFINITE);
  return true;
}

void PostProcessor::Run(KSKR::KSThreadContext&) {
  KSUT::KSVector<DecryptTask> decrypts(Allocator());
  KSUT::KSVector<DecompressTask> decompresses(Allocator());
  decrypts.reserve(16);
  decompresses.reserve(32);
  while (running_.load(std::memory_order_acquire)) {
    if (!TakePendingTasks(decrypts, decompresses)) {
      if (!WaitForWork()) break;
      continue;
    }
    for (const DecryptTask& task : decrypts)
      RunDecryptTask(task);
    decrypts.clear();
    for (const DecompressTask& task : decompresses)
      RunDecompressTask(task);
    decompresses.clear();
  }
}

// Units -------------------------------------------------------------------

DecryptWork* PostProcessor::TakeDecryptUnit(const char16_t* fileKey) {
  DecryptWork* unit = decryptUnits_.TakeFree(Allocator(), [](DecryptWork&) { return true; });
  if (!unit) return nullptr;
  if (unit->stream && unit->stream->IsOpen()) KS_PANIC(kSource, 0, "Logical error. vIn is open in illegal state.");
  unit->fileKey = fileKey;
  return unit;
}

DecompressWork* PostProcessor::TakeDecompressUnit(const char16_t* fileKey) {
  KSKR::KSAllocator* allocator = Allocator();
  DecompressWork* unit = decompressUnits_.TakeFree(
      allocator, [allocator](DecompressWork& made) { return made.utility.SetAllocator(allocator); });
  if (!unit) return nullptr;
  if (unit->m_vIn.IsOpen()) KS_PANIC(kSource, 0, "Logical error. vIn is open in illegal state.");
  if (unit->utility.IsOpen()) KS_PANIC(kSource, 0, "Logical error. utility is open in illegal state.");
  unit->fileKey = fileKey;
  unit->opened = false;
  unit->headHave = 0;
  return unit;
}

void PostProcessor::FreeDecryptUnit(DecryptWork& unit) {
  // Closing the decrypting stream closes its window too.
  if (unit.stream) unit.stream->Close();
  unit.m_vIn.Close();
  unit.fileKey = nullptr;
}

void PostProcessor::FreeDecompressUnit(DecompressWork& unit) {
  DropGathered(unit);
  unit.utility.Reset();
  unit.m_vIn.Close();
  unit.fileKey = nullptr;
  unit.opened = false;
  unit.headHave = 0;
}

// Decryption --------------------------------------------------------------

bool PostProcessor::SetDecryptParam(DecryptWork& unit, const DecryptTask& task) {
  KSDeleteObject(unit.stream);
  unit.stream = nullptr;
  KSDeleteObject(unit.key);
  unit.key = nullptr;
  if (!task.transformation || !task.keyKind) return false;
  unit.key = KSCR::GenerateKeyByName(task.keyKind, task.keyBytes, task.keyLength, Allocator());
  if (!unit.key) return false;
  unit.stream = KSCR::CreateDecryptionStream(task.transformation, unit.key, Allocator());
  return unit.stream != nullptr;
}

void PostProcessor::FailDecryption(DecryptWork* unit, const DecryptTask& task, WorkBufferHold& chunk) {
  chunk.Release();
  if (unit) FreeDecryptUnit(*unit);
  // The failure is visible before the finished read status, so the task
  // never takes the file for loaded.
  ExchangeStatus(task.requestStatus, kRequestReadError);
  ExchangeStatus(task.readStatus, kReadFinished);
  ClearIoPending(task.ioPending);
  UpdateTask(task.transferTask);
}

DecryptWork* PostProcessor::StartDecryption(const DecryptTask& task, WorkBufferHold& chunk) {
  DecryptWork* unit = TakeDecryptUnit(task.fileKey);
  if (!unit) {
    FailDecryption(nullptr, task, chunk);
    return nullptr;
  }
  ExchangeStatus(task.readStatus, kReadDecrypting);
  if (!unit->m_vIn.Open(task.inputChunk, task.chunkLength))
    KS_PANIC(kSource, 0, "Logical error. m_vIn failed to open.");
  // Cipher parameters the registry cannot serve, or memory that runs out,
  // fail this file only.
  if (!SetDecryptParam(*unit, task) || !unit->stream->Open(&unit->m_vIn)) {
    FailDecryption(unit, task, chunk);
    return nullptr;
  }
  unit->output = static_cast<uint8_t*>(task.outputBuffer);
  unit->outputSize = task.outputSize;
  unit->produced = 0;
  return unit;
}

void PostProcessor::RunDecryptTask(const DecryptTask& task) {
  if (!task.fileKey) KS_PANIC(kSource, 0, "Decrypt task path is NULL");
  if (!task.inputChunk) {
    CancelDecryption(task);
    return;
  }
  WorkBufferHold chunk(Pool(), task.inputChunk);
  DecryptWork* unit;
  if (task.outputBuffer) {
    unit = StartDecryption(task, chunk);
    if (!unit) return;
  } else {
    // None when the file failed before this chunk came.
    unit = decryptUnits_.Find(task.fileKey);
    if (!unit) return;
    if (!unit->m_vIn.UpdateBuffer(task.inputChunk, task.chunkLength))
      KS_PANIC(kSource, 0, "Logical error. m_vIn failed to update buffer.");
  }

  bool failed = false;
  for (;;) {
    const uint64_t room = std::min(unit->outputSize - unit->produced, onceReadSize_);
    const int32_t n = unit->stream->Read(unit->output + unit->produced, room);
    if (unit->stream->GetStatus() != 0) {
      failed = true;
      break;
    }
    if (n <= 0) break;
    unit->produced += static_cast<uint64_t>(n);
  }
  chunk.Release();
  if (failed) {
    FailDecryption(unit, task, chunk);
    return;
  }
  if (task.lastChunk) {
    FreeDecryptUnit(*unit);
    ExchangeStatus(task.readStatus, kReadFinished);
    ClearIoPending(task.ioPending);
  }
  UpdateTask(task.transferTask);
}

// Decompression -----------------------------------------------------------

void PostProcessor::FailDecompression(DecompressWork* unit, const DecompressTask& task, WorkBufferHold& chunk) {
  chunk.Release();
  if (unit) FreeDecompressUnit(*unit);
  ExchangeStatus(task.requestStatus, kRequestReadError);
  ExchangeStatus(task.readStatus, kReadFinished);
  ClearIoPending(task.ioPending);
  UpdateTask(task.transferTask);
}

void PostProcessor::CancelDecompression(const DecompressTask& task) {
  if (!task.fileKey) KS_PANIC(kSource, 0, "Decompressor task path is NULL");
  // A file that already ended (finished or failed) has no unit; the
  // canceller still waits for its acknowledgement.
  if (DecompressWork* unit = decompressUnits_.Find(task.fileKey)) FreeDecompressUnit(*unit);
  ExchangeStatus(task.readStatus, kCancelAcknowledged);
  ClearIoPending(task.ioPending);
  if (task.acknowledge) task.acknowledge->Set(true);
}

void PostProcessor::CancelDecryption(const DecryptTask& task) {
  // Without this the unit would stay bound to the file key, and a later
  // file of the same transfer would find it.
  if (DecryptWork* unit = decryptUnits_.Find(task.fileKey)) FreeDecryptUnit(*unit);
  ExchangeStatus(task.readStatus, kCancelAcknowledged);
  ClearIoPending(task.ioPending);
  if (task.acknowledge) task.acknowledge->Set(true);
}

// Opens the utility once the container's head is complete. Answers 1 when
// opened (*used: bytes of the data taken into the head), 0 when more bytes
// are needed, -1 when the data is no container.
int32_t PostProcessor::OpenDecompression(DecompressWork& unit, const uint8_t* data, uint64_t length, uint64_t* used) {
  *used = 0;
  if (unit.headHave == 0) {
    const uint64_t need = KSCM::MeasureDcxHead(data, length);
    if (need == KSCM::KS_DCX_HEAD_INVALID) return -1;
    if (need != KSCM::KS_DCX_HEAD_UNKNOWN && need <= length) {
      // The common case: the whole head is in the first chunk.
      if (!unit.m_vIn.Open(data, length)) KS_PANIC(kSource, 0, "Logical error. m_vIn failed to open.");
      *used = length;
      return 1;
    }
  }
  // The head spans chunks: gather it.
  for (;;) {
    uint64_t need = KSCM::MeasureDcxHead(unit.head, unit.headHave);
    if (need == KSCM::KS_DCX_HEAD_INVALID) return -1;
    const uint64_t target = need == KSCM::KS_DCX_HEAD_UNKNOWN ? KSCM::KS_DCX_HEAD_PROBE_SIZE : need;
    if (unit.headHave < target) {
      if (*used == length) return 0;
      if (unit.headCapacity < target) {
        auto* grown = static_cast<uint8_t*>(KSAllocateFrom(target, Allocator()));
        if (!grown) return -1;
        if (unit.head) {
          std::memcpy(grown, unit.head, unit.headHave);
          KSDelete(unit.head);
        }
        unit.head = grown;
        unit.headCapacity = target;
      }
      const uint64_t n = std::min(target - unit.headHave, length - *used);
      std::memcpy(unit.head + unit.headHave, data + *used, n);
      unit.headHave += n;
      *used += n;
      continue;
    }
    if (need == KSCM::KS_DCX_HEAD_UNKNOWN) continue;
    if (!unit.m_vIn.Open(unit.head, unit.headHave)) KS_PANIC(kSource, 0, "Logical error. m_vIn failed to open.");
    return 1;
  }
}

// Decodes what the window holds into the file's output. Answers 0 when more
// input is needed, 1 when the data ended exactly at the declared size, and a
// failure otherwise. A full output is not yet the end: the data must still
// show its end (the rest of its last block, a trailer with its check), and a
// byte beyond the declared size is damage, so a full output is followed by a
// probe read.
int32_t PostProcessor::DecodeWindow(DecompressWork& unit) {
  KSCM::KSSimpleDecompressionUtility::AutoProfileDecStream& stream = unit.utility.GetStream();
  uint8_t probe[16];
  for (;;) {
    const bool full = unit.produced == unit.outputSize;
    const int32_t got = full ? stream.Read(probe, sizeof probe)
                             : stream.Read(unit.output + unit.produced, unit.outputSize - unit.produced);
    if (stream.GetStatus() != KSIO::KS_IO_OK) return KSCM::KS_CM_RESULT_FAILURE;
    if (got < 0) return full ? KSCM::KS_CM_RESULT_FINISHED : KSCM::KS_CM_RESULT_FAILURE;
    if (got == 0) return KSCM::KS_CM_RESULT_OK;
    if (full) return KSCM::KS_CM_RESULT_FAILURE;
    unit.produced += static_cast<uint64_t>(got);
  }
}

namespace {

// The largest deflate data collected for a one-pass decode; larger data is
// decoded as it arrives.
constexpr uint64_t kMaxGatheredData = uint64_t{64} << 20;

bool IsWholeStreamDeflate(KSCM::KSSimpleDecompressionUtility::AutoProfileDecStream& stream) {
  KSCM::KSProfileChunk profile;
  return stream.GetProfileChunk(&profile) && profile.IsAlgorithm(KSCM::KS_DCX_ALGORITHM_DEFLATE) &&
         profile.seekTable == 0;
}

} // namespace

// A deflate stream whose data spans several chunks is collected and decoded
// in one pass at its last chunk, several times faster than feeding the
// decoder chunk by chunk. The decoder sees the same bytes in the same order,
// so results and failures stay the same; only a failure shows at the last
// chunk rather than at the damaged one. False when the data is not such a
// stream, is too large, or no memory is left: it is then decoded as it comes.
bool PostProcessor::StartGathering(DecompressWork& unit) {
  KSCM::KSSimpleDecompressionUtility::AutoProfileDecStream& stream = unit.utility.GetStream();
  const uint64_t size = unit.utility.GetCompressedSize();
  if (size == 0 || size > kMaxGatheredData || !IsWholeStreamDeflate(stream)) return false;
  const uint64_t first = unit.m_vIn.GetRemaining();
  if (first > size) return false;
  unit.gathered = static_cast<uint8_t*>(KSAllocateFrom(size, Allocator()));
  if (!unit.gathered) return false;
  unit.gatherCapacity = size;
  unit.gatherHave = first;
  if (first != 0 && unit.m_vIn.Read(unit.gathered, first) != static_cast<int32_t>(first)) {
    DropGathered(unit);
    return false;
  }
  return true;
}

// Takes the next chunk into the collected data. Answers what decoding
// answers once it runs: at the last chunk, or when the data proves longer
// than its head said (it is then decoded as it comes from here on); else
// KS_CM_RESULT_OK.
int32_t PostProcessor::Gather(DecompressWork& unit, const uint8_t* data, uint64_t length, bool last) {
  if (length <= unit.gatherCapacity - unit.gatherHave) {
    std::memcpy(unit.gathered + unit.gatherHave, data, length);
    unit.gatherHave += length;
    if (!last) return KSCM::KS_CM_RESULT_OK;
    unit.m_vIn.UpdateBuffer(unit.gathered, unit.gatherHave);
    return DecodeWindow(unit);
  }
  unit.m_vIn.UpdateBuffer(unit.gathered, unit.gatherHave);
  int32_t result = DecodeWindow(unit);
  // The decoder has taken the whole window; the collected bytes are no
  // longer needed.
  DropGathered(unit);
  if (result == KSCM::KS_CM_RESULT_OK) {
    unit.m_vIn.UpdateBuffer(data, length);
    result = DecodeWindow(unit);
  }
  return result;
}

void PostProcessor::DropGathered(DecompressWork& unit) {
  if (unit.gathered) KSDelete(unit.gathered);
  unit.gathered = nullptr;
  unit.gatherCapacity = 0;
  unit.gatherHave = 0;
}

void PostProcessor::FeedDecompression(DecompressWork& unit, const DecompressTask& task, WorkBufferHold& chunk) {
  const auto* data = static_cast<const uint8_t*>(task.inputChunk);
  uint64_t used = 0;
  int32_t result;
  if (!unit.opened) {
    const int32_t open = OpenDecompression(unit, data, task.chunkLength, &used);
    if (open < 0 || (open == 0 && task.lastChunk) || unit.outputSize > UINT32_MAX) {
      FailDecompression(&unit, task, chunk);
      return;
    }
    // The head is not complete yet; its bytes so far are gathered.
    if (open == 0) return;
    if (!unit.output || unit.outputSize == 0 || !unit.utility.OpenStream(&unit.m_vIn, nullptr)) {
      FailDecompression(&unit, task, chunk);
      return;
    }
    unit.opened = true;
    if (!task.lastChunk && used == task.chunkLength && StartGathering(unit)) {
      chunk.Release();
      return;
    }
    result = DecodeWindow(unit);
    // The rest of a chunk whose front completed a gathered head.
    if (result == KSCM::KS_CM_RESULT_OK && used < task.chunkLength) {
      unit.m_vIn.UpdateBuffer(data + used, task.chunkLength - used);
      result = DecodeWindow(unit);
    }
  } else if (unit.gathered) {
    result = Gather(unit, data, task.chunkLength, task.lastChunk);
  } else {
    if (!unit.m_vIn.UpdateBuffer(data, task.chunkLength))
      KS_PANIC(kSource, 0, "Logical error. m_vIn failed to update buffer.");
    result = DecodeWindow(unit);
  }
  // The chunk goes back at once: DecodeWindow has taken the whole window.
  chunk.Release();
  if (result == KSCM::KS_CM_RESULT_FINISHED) {
    FreeDecompressUnit(unit);
    ExchangeStatus(task.readStatus, kReadFinished);
    ClearIoPending(task.ioPending);
    UpdateTask(task.transferTask);
    return;
  }
  // Damaged data, or a container whose last chunk came without its end.
  if (result != KSCM::KS_CM_RESULT_OK || task.lastChunk) FailDecompression(&unit, task, chunk);
}

void PostProcessor::RunDecompressTask(const DecompressTask& task) {
  if (!task.inputChunk) {
    CancelDecompression(task);
    return;
  }
  if (!task.fileKey) KS_PANIC(kSource, 0, "Decompressor task path is NULL");
  WorkBufferHold chunk(Pool(), task.inputChunk);
  DecompressWork* unit;
  if (task.outputBuffer) {
    unit = TakeDecompressUnit(task.fileKey);
    if (!unit) {
      FailDecompression(nullptr, task, chunk);
      return;
    }
    ExchangeStatus(task.readStatus, kReadDecompressing);
    unit->output = static_cast<uint8_t*>(task.outputBuffer);
    unit->outputSize = task.outputSize;
    unit->produced = 0;
  } else {
    // None when the file already ended (failed, finished early or
    // cancelled).
    unit = decompressUnits_.Find(task.fileKey);
    if (!unit) return;
  }
  FeedDecompression(*unit, task, chunk);
}

} // namespace KSRSD
