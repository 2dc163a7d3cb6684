#pragma once
// A stream client on a started resource manager: it issues stream requests
// on its queue, pumps the events and reads the delivered buffers.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/resource/manager/KSResourceManager.h"
#include "engine/resource/stream/KSResourceStreamLoadEventQueue.h"
#include "engine/resource/task/TransferTask.h"
#include "engine/resource/task/TransferTaskTable.h"
#include "tests/engine/io/IoTestSupport.h"
#include "tests/engine/resource/load/LoadTestSupport.h"

namespace streamtest {

using loadtest::Bytes;
using loadtest::WaitUntil;

// What one stream delivered: every event code in order, the bytes of the
// buffers it read and their sizes.
struct Stream {
  std::vector<int32_t> codes;
  Bytes data;
  std::vector<uint64_t> sizes;
  // Set when the client lets go of the stream. The task may then end before
  // the client has read every event posted before: a buffer delivered by
  // such an event no longer reads as loaded.
  bool released = false;

  bool Ended() const { return !codes.empty() && (codes.back() == 1 || codes.back() < 0); }
  size_t Count(int32_t code) const {
    size_t n = 0;
    for (int32_t c : codes)
      n += c == code ? 1 : 0;
    return n;
  }
};

class StreamTest : public iotest::IoTest {
protected:
  void SetUp() override {
    iotest::IoTest::SetUp();
    loadtest::SetProperty(u"Core.Resource.OnceReadSize", u"4096");
  }
  void TearDown() override {
    for (auto* queue : queues_)
      KSDeleteObject(queue);
    queues_.clear();
    KSRS::KSResourceManager::Finalize();
    loadtest::EraseProperty(u"Core.Resource.OnceReadSize");
    iotest::IoTest::TearDown();
  }

  void Start(uint32_t infos = 64, uint32_t streamCapacity = 10) {
    ASSERT_TRUE(KSRS::KSResourceManager::Initialize(KSGetRuntimeHeapAllocator(), 0, 0x180000, infos, 256,
                                                    streamCapacity, 0, nullptr, nullptr, nullptr, nullptr, 0));
  }
  KSRS::KSResourceStreamLoadEventQueue* Queue(uint64_t bufferSize, uint32_t bufferCount) {
    KSRS::KSResourceStreamLoadEventQueue* queue = KSRS::KSResourceManager::CreateStreamLoadEventQueue();
    EXPECT_NE(queue, nullptr);
    if (!queue) return nullptr;
    EXPECT_TRUE(queue->SetStreamBuffers(bufferSize, bufferCount, nullptr));
    queues_.push_back(queue);
    return queue;
  }
  std::u16string Path(const std::string& name) { return Folder16() + iotest::U16(name); }
  Bytes MakeRandomFile(const std::string& name, size_t size) {
    const Bytes bytes = loadtest::Random(size);
    MakeFile(name, std::string(bytes.begin(), bytes.end()));
    return bytes;
  }

  KSRS::KSResourceStreamHandle Request(KSRS::KSResourceStreamLoadEventQueue* queue, const std::string& name,
                                       intptr_t owner = 1, bool loop = false, uint64_t begin = 0, uint64_t end = 0,
                                       uint8_t type = KSRS::KS_RESOURCE_TYPE_NONE,
                                       KSRS::KSInterpreterFactory* factory = nullptr) {
    KSRS::KSResourceStreamRequest request(Path(name).c_str(), reinterpret_cast<void*>(owner));
    request.SetLoop(loop);
    request.SetBeginOffset(begin);
    request.SetEndOffset(end);
    request.SetTypeByte(type);
    request.SetInterpreterFactory(factory);
    return queue->RequestStream(request);
  }

  // Handles every queued event: code 3 reads the oldest buffer through the
  // event's handle and, when consume is set, gives it back by unlocking it.
  void PumpOnce(KSRS::KSResourceStreamLoadEventQueue* queue, bool consume) {
    KSRS::KSResourceStreamLoadEvent event;
    while (queue->PeekEvent(event)) {
      Stream& stream = streams_[reinterpret_cast<intptr_t>(event.GetOwner())];
      stream.codes.push_back(event.GetResult());
      if (event.GetResult() == 3 && consume) {
        KSRS::KSResourceStreamHandle handle = event.GetHandle();
        const auto* data = static_cast<const uint8_t*>(handle.GetBuffer(KSRS::KS_RESOURCE_BUFFER_IF_LOADED));
        if (!data) {
          EXPECT_TRUE(stream.released) << "a buffer of a live stream reads as not loaded";
        }
        const uint64_t size = handle.GetBufferSize();
        if (data) stream.data.insert(stream.data.end(), data, data + size);
        stream.sizes.push_back(size);
        // Auto-release: unlocking hands the buffer back to the queue.
        handle.ReleaseBuffer();
      }
      event = KSRS::KSResourceStreamLoadEvent();
      queue->DiscardEvent();
    }
  }
  // Pumps until the condition holds; false after the generous limit.
  bool PumpUntil(KSRS::KSResourceStreamLoadEventQueue* queue, const std::function<bool()>& done, bool consume = true) {
    return WaitUntil([&] {
      PumpOnce(queue, consume);
      return done();
    });
  }
  bool PumpUntilEnded(KSRS::KSResourceStreamLoadEventQueue* queue, intptr_t owner) {
    return PumpUntil(queue, [&] { return streams_[owner].Ended(); });
  }

  // The state of the queue's only task, -1 when there is none.
  static int32_t OnlyTaskState(KSRS::KSResourceStreamLoadEventQueue* queue) {
    KSRSD::TransferTaskTable* table = queue->GetTaskTable();
    table->lock.LockRead(KSKR::KS_INFINITE);
    int32_t state = -1;
    for (KSRSD::TransferTaskTable::List* list : table->Lists())
      if (!list->empty()) state = list->front()->GetState();
    table->lock.UnlockRead();
    return state;
  }

  std::map<intptr_t, Stream> streams_;
  std::vector<KSRS::KSResourceStreamLoadEventQueue*> queues_;
};

} // namespace streamtest
