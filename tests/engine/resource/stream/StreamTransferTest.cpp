// Streams end to end: stream queues, the scheduler thread and the loaders,
// on files made in a temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "engine/resource/dcx/KSInterpreterFactory.h"
#include "engine/resource/dcx/KSResourceInterpreter.h"
#include "engine/resource/manager/KSResourceFileLoadEventQueue.h"
#include "engine/resource/stream/StreamTransferTask.h"
#include "tests/engine/resource/stream/StreamTestSupport.h"
#include "tests/support/ScopedPanicMode.h"

namespace {

using loadtest::Bytes;
using loadtest::WaitUntil;
using streamtest::Stream;

constexpr uint64_t kBuffer = 1024;

Bytes Slice(const Bytes& bytes, uint64_t begin, uint64_t end) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(begin), bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

class StreamTransferTest : public streamtest::StreamTest {};

TEST_F(StreamTransferTest, BuffersArriveInOrderAndTheStreamEndsWithCode1) {
  struct Case {
    const char* name;
    uint64_t fileSize;
    uint64_t begin;
    uint64_t end;
    std::vector<uint64_t> sizes;
  };
  const Case cases[] = {
      {"two and a half buffers", 2 * kBuffer + kBuffer / 2, 0, 0, {kBuffer, kBuffer, kBuffer / 2}},
      {"exactly two buffers", 2 * kBuffer, 0, 0, {kBuffer, kBuffer}},
      {"less than one buffer", 100, 0, 0, {100}},
      {"a range inside the file", 5 * kBuffer, 700, 700 + kBuffer + 5, {kBuffer, 5}},
  };
  Start();
  auto* queue = Queue(kBuffer, 4);
  intptr_t owner = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "file" + std::to_string(owner) + ".bin";
    const Bytes bytes = MakeRandomFile(name, c.fileSize);
    KSRS::KSResourceStreamHandle handle = Request(queue, name, owner, false, c.begin, c.end);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_TRUE(queue->Flush());
    ASSERT_TRUE(PumpUntilEnded(queue, owner));
    const Stream& stream = streams_[owner];
    std::vector<int32_t> expected{2};
    expected.insert(expected.end(), c.sizes.size(), 3);
    expected.push_back(1);
    EXPECT_EQ(stream.codes, expected);
    EXPECT_EQ(stream.sizes, c.sizes);
    EXPECT_EQ(stream.data, c.end ? Slice(bytes, c.begin, c.end) : bytes);
    EXPECT_TRUE(handle.IsStreamEnded());
    EXPECT_TRUE(handle.GetInfo()->IsLoaded());
    ++owner;
  }
  // Every buffer went back to the queue.
  EXPECT_EQ(queue->GetFreeStreamBufferCount(), 4u);
}

TEST_F(StreamTransferTest, FailuresEndTheStreamWithTheirCodesAndNeverWithSuccess) {
  Start();
  MakeRandomFile("some.bin", 3000);
  MakeFile("empty.bin", "");
  auto* queue = Queue(kBuffer, 2);
  std::vector<KSRS::KSResourceStreamHandle> handles;
  handles.push_back(Request(queue, "absent.bin", 1));
  handles.push_back(Request(queue, "empty.bin", 2));
  handles.push_back(Request(queue, "some.bin", 3, false, 2000, 1000));
  // Past the end of the file: the read comes up short.
  handles.push_back(Request(queue, "some.bin", 4, false, 2000, 5000));
  queue->Flush();
  ASSERT_TRUE(PumpUntil(queue, [&] {
    for (intptr_t owner = 1; owner <= 4; ++owner)
      if (!streams_[owner].Ended()) return false;
    return true;
  }));
  EXPECT_EQ(streams_[1].codes, (std::vector<int32_t>{-254}));
  EXPECT_EQ(streams_[2].codes, (std::vector<int32_t>{-246}));
  EXPECT_EQ(streams_[3].codes, (std::vector<int32_t>{-246}));
  EXPECT_LT(streams_[4].codes.back(), 0);
  EXPECT_EQ(streams_[4].Count(1), 0u);
  for (const auto& handle : handles)
    EXPECT_FALSE(handle.GetInfo()->IsLoaded());
  // Buffers taken for the failed reads are not lost.
  EXPECT_TRUE(WaitUntil([&] { return queue->GetFreeStreamBufferCount() == 2; }));
}

TEST_F(StreamTransferTest, LoopingStreamRestartsAtTheRangeBeginUntilReleased) {
  Start();
  const Bytes bytes = MakeRandomFile("loop.bin", 4 * kBuffer);
  const uint64_t begin = 300;
  const uint64_t end = begin + kBuffer + kBuffer / 2;
  auto* queue = Queue(kBuffer, 3);
  KSRS::KSResourceStreamHandle handle = Request(queue, "loop.bin", 1, true, begin, end);
  queue->Flush();
  // Three and a half passes over the range.
  ASSERT_TRUE(PumpUntil(queue, [&] { return streams_[1].Count(3) >= 7; }));
  streams_[1].released = true;
  handle.Release();
  ASSERT_TRUE(PumpUntilEnded(queue, 1));
  const Stream& stream = streams_[1];
  EXPECT_EQ(stream.codes.back(), -256) << "a released looping stream is cancelled, not finished";
  const Bytes range = Slice(bytes, begin, end);
  for (size_t pass = 0; pass < 3; ++pass) {
    // Each pass starts in a buffer of its own.
    EXPECT_EQ(stream.sizes[2 * pass], kBuffer);
    EXPECT_EQ(stream.sizes[2 * pass + 1], kBuffer / 2);
    EXPECT_EQ(Slice(stream.data, pass * range.size(), (pass + 1) * range.size()), range) << "pass " << pass;
  }
  EXPECT_TRUE(WaitUntil([&] { return !KSRS::KSResourceManager::HasStreamTasks(); }));
  EXPECT_EQ(queue->GetFreeStreamBufferCount(), 3u);
}

// Answers a fixed range with a loop count in the range's reserved word.
class LoopCountInterpreter : public KSRS::KSResourceInterpreter {
public:
  LoopCountInterpreter(uint64_t begin, uint64_t end, uint32_t loops) : begin_(begin), end_(end), loops_(loops) {}
  bool GetInitialRange(KSRS::KSResourceReadRange& range, const KSRS::KSResourceRequest&) override {
    range.begin = begin_;
    range.end = end_;
    range.reserved = loops_;
    return true;
  }
  bool GetDataRange(KSRS::KSResourceReadRange&, const KSRS::KSResourceRequest&, const uint8_t*, uint64_t) override {
    return false;
  }

private:
  uint64_t begin_;
  uint64_t end_;
  uint32_t loops_;
};

class LoopCountFactory : public KSRS::KSInterpreterFactory {
public:
  LoopCountFactory(uint64_t begin, uint64_t end, uint32_t loops) : begin_(begin), end_(end), loops_(loops) {}
  KSRS::KSResourceInterpreter* CreateInterpreter(uint8_t) override {
    return KSNewObject<LoopCountInterpreter>(KSGetRuntimeHeapAllocator(), begin_, end_, loops_);
  }

private:
  uint64_t begin_;
  uint64_t end_;
  uint32_t loops_;
};

TEST_F(StreamTransferTest, LoopCountFromTheInterpreterReadsTheRangeCountPlusOneTimes) {
  Start();
  const Bytes bytes = MakeRandomFile("counted.bin", 3 * kBuffer);
  auto* queue = Queue(kBuffer, 2);
  for (uint32_t loops : {1u, 2u}) {
    SCOPED_TRACE(loops);
    LoopCountFactory factory(100, 100 + kBuffer + 10, loops);
    const auto owner = static_cast<intptr_t>(loops);
    KSRS::KSResourceStreamHandle handle = Request(queue, "counted.bin", owner, false, 0, 0, 0, &factory);
    queue->Flush();
    ASSERT_TRUE(PumpUntilEnded(queue, owner));
    const Stream& stream = streams_[owner];
    EXPECT_EQ(stream.codes.back(), 1);
    EXPECT_EQ(stream.Count(3), 2u * (loops + 1));
    Bytes expected;
    for (uint32_t pass = 0; pass <= loops; ++pass) {
      const Bytes range = Slice(bytes, 100, 100 + kBuffer + 10);
      expected.insert(expected.end(), range.begin(), range.end());
    }
    EXPECT_EQ(stream.data, expected);
  }
}

TEST_F(StreamTransferTest, TaskWaitsWhileTheClientHoldsEveryBufferAndGoesOnWhenOneComesBack) {
  Start();
  const Bytes bytes = MakeRandomFile("held.bin", 5 * kBuffer);
  auto* queue = Queue(kBuffer, 2);
  KSRS::KSResourceStreamHandle handle = Request(queue, "held.bin");
  queue->Flush();
  // Nothing is read or given back: both buffers end up with the client.
  ASSERT_TRUE(PumpUntil(
      queue, [&] { return streams_[1].Count(3) == 2; }, false));
  ASSERT_TRUE(WaitUntil([&] { return OnlyTaskState(queue) == KSRSD::kStateWaitNextBufferEmpty; }))
      << "the task waits for a free buffer instead of reading on";
  EXPECT_EQ(queue->GetFreeStreamBufferCount(), 0u);

  // Reading the oldest buffer and giving it back lets exactly one more in.
  const auto* first = static_cast<const uint8_t*>(handle.GetBuffer(KSRS::KS_RESOURCE_BUFFER_IF_LOADED));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Bytes(first, first + handle.GetBufferSize()), Slice(bytes, 0, kBuffer));
  handle.ReleaseBuffer();
  ASSERT_TRUE(PumpUntil(
      queue, [&] { return streams_[1].Count(3) == 3; }, false));
  ASSERT_TRUE(WaitUntil([&] { return OnlyTaskState(queue) == KSRSD::kStateWaitNextBufferEmpty; }));

  // The second and third pieces are still queued in order.
  for (uint64_t piece = 1; piece <= 2; ++piece) {
    const auto* data = static_cast<const uint8_t*>(handle.GetBuffer(KSRS::KS_RESOURCE_BUFFER_ANY));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Bytes(data, data + kBuffer), Slice(bytes, piece * kBuffer, (piece + 1) * kBuffer));
    EXPECT_TRUE(handle.ReturnBuffer());
  }
  EXPECT_FALSE(handle.ReturnBuffer()) << "no buffer left to give back";
  ASSERT_TRUE(PumpUntilEnded(queue, 1));
  EXPECT_EQ(streams_[1].codes.back(), 1);
}

TEST_F(StreamTransferTest, ReleasingTheLastHandleCancelsTheStreamAndReturnsEverything) {
  Start(8);
  MakeRandomFile("long.bin", 40 * kBuffer);
  auto* queue = Queue(kBuffer, 3);
  const uint32_t freeInfos = KSRS::KSResourceManager::GetInstance()->GetFreeInfoCount();
  {
    KSRS::KSResourceStreamHandle handle = Request(queue, "long.bin", 1);
    queue->Flush();
    // The client keeps the first buffers unread when it lets go.
    ASSERT_TRUE(PumpUntil(
        queue, [&] { return streams_[1].Count(3) >= 2; }, false));
    streams_[1].released = true;
  }
  ASSERT_TRUE(PumpUntilEnded(queue, 1));
  EXPECT_EQ(streams_[1].codes.back(), -256);
  EXPECT_LT(streams_[1].Count(3), 40u);
  EXPECT_TRUE(WaitUntil([&] { return !KSRS::KSResourceManager::HasStreamTasks(); }));
  EXPECT_TRUE(WaitUntil([&] { return queue->GetFreeStreamBufferCount() == 3; }));
  EXPECT_TRUE(WaitUntil([&] { return KSRS::KSResourceManager::GetInstance()->GetFreeInfoCount() == freeInfos; }));

  // Let go before the scheduler made the task: the task ends at once.
  Request(queue, "long.bin", 2).Release();
  queue->Flush();
  ASSERT_TRUE(PumpUntilEnded(queue, 2));
  EXPECT_EQ(streams_[2].codes.back(), -256);
  EXPECT_EQ(streams_[2].Count(3), 0u);
}

TEST_F(StreamTransferTest, AFinishedStreamCompletesWhileAnEndlessOneBeforeItRuns) {
  Start();
  MakeRandomFile("endless.bin", 2 * kBuffer);
  const Bytes shortBytes = MakeRandomFile("short.bin", 300);
  auto* queue = Queue(kBuffer, 4);
  KSRS::KSResourceStreamHandle endless = Request(queue, "endless.bin", 1, true);
  KSRS::KSResourceStreamHandle once = Request(queue, "short.bin", 2);
  queue->Flush();
  ASSERT_TRUE(PumpUntilEnded(queue, 2));
  EXPECT_EQ(streams_[2].codes, (std::vector<int32_t>{2, 3, 1}));
  EXPECT_EQ(streams_[2].data, shortBytes);
  EXPECT_FALSE(streams_[1].Ended());
  streams_[1].released = true;
  endless.Release();
  ASSERT_TRUE(PumpUntilEnded(queue, 1));
}

TEST_F(StreamTransferTest, PausedStreamReadsNothingUntilResumed) {
  Start();
  const Bytes paused = MakeRandomFile("paused.bin", 6 * kBuffer);
  MakeRandomFile("other.bin", 4 * kBuffer);
  auto* queue = Queue(kBuffer, 4);
  KSRS::KSResourceStreamHandle handle = Request(queue, "paused.bin", 1);
  queue->Flush();
  ASSERT_TRUE(PumpUntil(queue, [&] { return streams_[1].Count(3) >= 1; }));
  handle.Pause();
  const size_t delivered = streams_[1].Count(3);
  // Another stream of the queue runs start to end meanwhile: the scheduler
  // has made many passes, with free buffers, over the paused one.
  KSRS::KSResourceStreamHandle other = Request(queue, "other.bin", 2);
  queue->Flush();
  ASSERT_TRUE(PumpUntilEnded(queue, 2));
  EXPECT_EQ(streams_[2].codes.back(), 1);
  EXPECT_LE(streams_[1].Count(3), delivered + 1) << "at most the read under way when paused";
  EXPECT_FALSE(streams_[1].Ended());
  handle.Resume();
  ASSERT_TRUE(PumpUntilEnded(queue, 1));
  EXPECT_EQ(streams_[1].codes.back(), 1);
  EXPECT_EQ(streams_[1].data, paused);
}

TEST_F(StreamTransferTest, StreamsFlowWhileFileRequestsAreHeld) {
  Start();
  const Bytes bytes = MakeRandomFile("held.bin", kBuffer + 1);
  auto* queue = Queue(kBuffer, 2);
  KSRS::KSResourceManager::StopAcceptingRequests();
  KSRS::KSResourceStreamHandle handle = Request(queue, "held.bin");
  queue->Flush();
  ASSERT_TRUE(PumpUntilEnded(queue, 1));
  KSRS::KSResourceManager::ResumeAcceptingRequests();
  EXPECT_EQ(streams_[1].codes.back(), 1);
  EXPECT_EQ(streams_[1].data, bytes);
}

TEST_F(StreamTransferTest, CompressedFileStreamsDecodedWhenItsPlainDataFitsOneBuffer) {
  Start();
  const Bytes small = loadtest::Text(3000);
  const Bytes smallContainer = loadtest::Compose(small, loadtest::kDeflate);
  MakeFile("small.dcx", std::string(smallContainer.begin(), smallContainer.end()));
  const Bytes large = loadtest::Text(20000);
  const Bytes largeContainer = loadtest::Compose(large, loadtest::kDeflate);
  MakeFile("large.dcx", std::string(largeContainer.begin(), largeContainer.end()));
  auto* queue = Queue(4096, 2);
  KSRS::KSResourceStreamHandle fits = Request(queue, "small.dcx", 1, false, 0, 0, KSRS::KS_RESOURCE_TYPE_DCX);
  KSRS::KSResourceStreamHandle tooLarge = Request(queue, "large.dcx", 2, false, 0, 0, KSRS::KS_RESOURCE_TYPE_DCX);
  queue->Flush();
  ASSERT_TRUE(PumpUntil(queue, [&] { return streams_[1].Ended() && streams_[2].Ended(); }));
  // The container's head is not stream data: one piece, the plain bytes.
  EXPECT_EQ(streams_[1].codes, (std::vector<int32_t>{2, 3, 1}));
  EXPECT_EQ(streams_[1].data, small);
  // A decoder cannot resume in a later buffer: refused, not delivered wrong.
  EXPECT_EQ(streams_[2].codes.back(), -246);
  EXPECT_EQ(streams_[2].Count(3), 0u);
  EXPECT_TRUE(WaitUntil([&] { return queue->GetFreeStreamBufferCount() == 2; }));
}

TEST_F(StreamTransferTest, ShutdownWithStreamsInFlightEndsInBoundedTime) {
  for (bool terminateFirst : {true, false}) {
    SCOPED_TRACE(terminateFirst ? "terminate, then finalise" : "finalise only");
    Start();
    MakeRandomFile("endless.bin", 3 * kBuffer);
    auto* queue = Queue(kBuffer, 2);
    // One stream reads on endlessly; the other waits for a buffer the client
    // never gives back.
    KSRS::KSResourceStreamHandle reading = Request(queue, "endless.bin", 1, true);
    KSRS::KSResourceStreamHandle waiting = Request(queue, "endless.bin", 2, true);
    queue->Flush();
    ASSERT_TRUE(PumpUntil(
        queue, [&] { return streams_[1].Count(3) + streams_[2].Count(3) >= 2; }, false));
    // The client still holds delivered buffers when the queue goes; its
    // handles let go afterwards, before the manager is finalised.
    auto done = std::async(std::launch::async, [&] {
      if (terminateFirst) KSRS::KSResourceManager::Terminate();
      KSDeleteObject(queue);
      reading.Release();
      waiting.Release();
      return KSRS::KSResourceManager::Finalize();
    });
    if (done.wait_for(loadtest::kGenerousTimeout) != std::future_status::ready) {
      ADD_FAILURE() << "shutdown did not end";
      std::_Exit(1);
    }
    EXPECT_TRUE(done.get());
    queues_.clear();
    streams_.clear();
  }
}

TEST_F(StreamTransferTest, RequestsTheQueueCannotServeAreRefused) {
  Start(1);
  MakeRandomFile("a.bin", 10);
  auto* queue = Queue(kBuffer, 1);
  KSRS::KSResourceStreamRequest empty(u"", nullptr);
  EXPECT_FALSE(queue->RequestStream(empty).IsValid());
  EXPECT_EQ(queue->CountEvents(), 0u) << "an invalid request posts nothing";
  KSRS::KSResourceStreamHandle first = Request(queue, "a.bin", 1);
  EXPECT_TRUE(first.IsValid());
  EXPECT_FALSE(Request(queue, "a.bin", 2).IsValid());
  queue->Flush();
  ASSERT_TRUE(PumpUntil(queue, [&] { return streams_[1].Ended() && streams_[2].Ended(); }));
  EXPECT_EQ(streams_[2].codes, (std::vector<int32_t>{-248}));
  EXPECT_EQ(streams_[1].codes.back(), 1);
}

TEST_F(StreamTransferTest, StreamQueuesNeedAnInitialisedManagerAndACapacity) {
  EXPECT_EQ(PanicMessageOf([] { KSRS::KSResourceManager::CreateStreamLoadEventQueue(); }),
            "KSResourceManagerが未初期化です");
  Start(16, 0);
  EXPECT_EQ(KSRS::KSResourceManager::CreateStreamLoadEventQueue(), nullptr);
  KSRS::KSResourceFileLoadEventQueue* fileQueue = KSRS::KSResourceManager::CreateFileLoadEventQueue();
  EXPECT_NE(fileQueue, nullptr) << "file queues are unaffected";
  KSDeleteObject(fileQueue);
}

} // namespace
