// The resource manager end to end: queues, the scheduler thread, the
// loaders and post-processors, on files made in a temporary folder.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/resource/manager/KSResourceFileLoadEventQueue.h"
#include "engine/resource/manager/KSResourceManager.h"
#include "engine/resource/task/FileTaskTable.h"
#include "tests/engine/io/IoTestSupport.h"
#include "tests/engine/resource/load/LoadTestSupport.h"

namespace {

using loadtest::Bytes;
using loadtest::EraseProperty;
using loadtest::SetProperty;
using loadtest::WaitUntil;

struct Outcome {
  std::vector<int32_t> codes;
  Bytes data;
};

class ResourceManagerTest : public iotest::IoTest {
protected:
  void SetUp() override {
    iotest::IoTest::SetUp();
    SetProperty(u"Core.Resource.OnceReadSize", u"4096");
  }
  void TearDown() override {
    for (auto* queue : queues_)
      KSDeleteObject(queue);
    queues_.clear();
    KSRS::KSResourceManager::Finalize();
    EraseProperty(u"Core.Resource.OnceReadSize");
    EraseProperty(u"Core.Resource.MaxFileLoadNum");
    iotest::IoTest::TearDown();
  }

  void Start(uint32_t infos = 256) {
    ASSERT_TRUE(KSRS::KSResourceManager::Initialize(KSGetRuntimeHeapAllocator(), 0, 0x180000, infos, 256, 10, 0,
                                                    nullptr, nullptr, nullptr, nullptr, 0));
  }
  KSRS::KSResourceFileLoadEventQueue* Queue(int32_t priority) {
    KSRS::KSResourceFileLoadEventQueue* queue = KSRS::KSResourceManager::CreateFileLoadEventQueue();
    EXPECT_NE(queue, nullptr);
    queue->SetPriority(priority);
    queues_.push_back(queue);
    return queue;
  }
  std::u16string Path(const std::string& name) { return Folder16() + iotest::U16(name); }

  KSRS::KSResourceFileHandle Request(KSRS::KSResourceFileLoadEventQueue* queue, const std::string& name,
                                     uint8_t type = KSRS::KS_RESOURCE_TYPE_NONE, uint64_t begin = 0, uint64_t end = 0,
                                     intptr_t owner = 1) {
    KSRS::KSResourceFileRequest request(Path(name).c_str(), reinterpret_cast<void*>(owner));
    request.SetTypeByte(type);
    request.SetBeginOffset(begin);
    request.SetEndOffset(end);
    return queue->RequestFile(request);
  }

  // Drains events until every owner has a final code (1 or negative, or 5).
  std::map<intptr_t, Outcome> Collect(KSRS::KSResourceFileLoadEventQueue* queue, size_t owners,
                                      std::vector<intptr_t>* finishOrder = nullptr) {
    std::map<intptr_t, Outcome> out;
    size_t finished = 0;
    KSRS::KSResourceFileLoadEvent event;
    EXPECT_TRUE(WaitUntil([&] {
      while (queue->PeekEvent(event)) {
        const intptr_t owner = reinterpret_cast<intptr_t>(event.GetOwner());
        const int32_t code = event.GetResult();
        Outcome& o = out[owner];
        o.codes.push_back(code);
        if (code == 1) {
          KSRS::KSResourceFileHandle handle = event.GetHandle();
          const auto* data = static_cast<const uint8_t*>(handle.GetBuffer(KS_RESOURCE_BUFFER_IF_LOADED_VALUE));
          if (data) o.data.assign(data, data + handle.GetBufferSize());
          handle.ReleaseBuffer();
        }
        if (code == 1 || code == 5 || code < 0) {
          ++finished;
          if (finishOrder) finishOrder->push_back(owner);
        }
        event = KSRS::KSResourceFileLoadEvent();
        queue->DiscardEvent();
      }
      return finished >= owners;
    })) << "finished "
        << finished << " of " << owners;
    return out;
  }

  static constexpr int32_t KS_RESOURCE_BUFFER_IF_LOADED_VALUE = KSRS::KS_RESOURCE_BUFFER_IF_LOADED;
  std::vector<KSRS::KSResourceFileLoadEventQueue*> queues_;
};

TEST_F(ResourceManagerTest, PlainFileArrivesWithItsEventsAndBytes) {
  Start();
  const Bytes bytes = loadtest::Random(3 * 4096 + 17);
  MakeFile("plain.bin", std::string(bytes.begin(), bytes.end()));
  auto* queue = Queue(100);
  KSRS::KSResourceFileHandle handle = Request(queue, "plain.bin");
  ASSERT_TRUE(handle.IsValid());
  EXPECT_TRUE(queue->Flush());
  auto out = Collect(queue, 1);
  EXPECT_EQ(out[1].codes, (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(out[1].data, bytes);
  EXPECT_TRUE(handle.GetInfo()->IsLoaded());
}

TEST_F(ResourceManagerTest, DcxFileArrivesDecompressedAndStartsOnce) {
  Start();
  const Bytes plain = loadtest::Text(150000);
  const Bytes container = loadtest::Compose(plain, loadtest::kDeflate);
  MakeFile("packed.dcx", std::string(container.begin(), container.end()));
  auto* queue = Queue(100);
  KSRS::KSResourceFileHandle handle = Request(queue, "packed.dcx", KSRS::KS_RESOURCE_TYPE_DCX);
  queue->Flush();
  auto out = Collect(queue, 1);
  EXPECT_EQ(out[1].codes, (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(out[1].data, plain);
}

TEST_F(ResourceManagerTest, DcxAtANonZeroOffsetReadsTheContainerNotItsHeaderTwice) {
  Start();
  const Bytes plain = loadtest::Text(20000);
  const Bytes container = loadtest::Compose(plain, loadtest::kDeflate);
  Bytes file = loadtest::Random(1000);
  file.insert(file.end(), container.begin(), container.end());
  MakeFile("inside.bin", std::string(file.begin(), file.end()));
  auto* queue = Queue(100);
  KSRS::KSResourceFileHandle handle =
      Request(queue, "inside.bin", KSRS::KS_RESOURCE_TYPE_DCX, 1000, 1000 + container.size());
  queue->Flush();
  auto out = Collect(queue, 1);
  ASSERT_EQ(out[1].codes.back(), 1);
  EXPECT_EQ(out[1].data, plain);
}

TEST_F(ResourceManagerTest, BadRequestsEndWithTheirErrorCodes) {
  Start();
  const Bytes bytes = loadtest::Random(5000);
  MakeFile("some.bin", std::string(bytes.begin(), bytes.end()));
  MakeFile("empty.bin", "");
  // A DCX whose plain size no heap could ever give.
  Bytes huge = loadtest::Compose(loadtest::Text(1000), loadtest::kDeflate);
  huge[0x1C] = 0xFF;
  huge[0x1D] = 0xFF;
  huge[0x1E] = 0xFF;
  huge[0x1F] = 0xF0;
  MakeFile("huge.dcx", std::string(huge.begin(), huge.end()));
  auto* queue = Queue(100);
  std::vector<KSRS::KSResourceFileHandle> handles;
  handles.push_back(Request(queue, "absent.bin", KSRS::KS_RESOURCE_TYPE_NONE, 0, 0, 1));
  handles.push_back(Request(queue, "some.bin", KSRS::KS_RESOURCE_TYPE_NONE, 300, 300, 2));
  handles.push_back(Request(queue, "some.bin", KSRS::KS_RESOURCE_TYPE_NONE, 400, 100, 3));
  handles.push_back(Request(queue, "empty.bin", KSRS::KS_RESOURCE_TYPE_NONE, 0, 0, 4));
  handles.push_back(Request(queue, "huge.dcx", KSRS::KS_RESOURCE_TYPE_DCX, 0, 0, 5));
  handles.push_back(Request(queue, "some.bin", KSRS::KS_RESOURCE_TYPE_NONE, 100, 200, 6));
  queue->Flush();
  auto out = Collect(queue, 6);
  EXPECT_EQ(out[1].codes.back(), -254);
  for (intptr_t owner : {2, 3, 4, 5})
    EXPECT_LT(out[owner].codes.back(), 0) << owner;
  ASSERT_EQ(out[6].codes.back(), 1) << "a failed request never stalls the ones behind it";
  EXPECT_EQ(out[6].data, Bytes(bytes.begin() + 100, bytes.begin() + 200));
  // The infos of the failed requests go back once their handles are gone.
  handles.clear();
  EXPECT_TRUE(WaitUntil([] { return KSRS::KSResourceManager::GetInstance()->GetFreeInfoCount() == 256; }));
}

TEST_F(ResourceManagerTest, InfoLimitRefusesThenReusesAReleasedInfo) {
  Start(4);
  MakeFile("a.bin", "abcdef");
  auto* queue = Queue(100);
  std::vector<KSRS::KSResourceFileHandle> handles;
  for (intptr_t i = 1; i <= 4; ++i)
    handles.push_back(Request(queue, "a.bin", KSRS::KS_RESOURCE_TYPE_NONE, 0, 0, i));
  EXPECT_FALSE(Request(queue, "a.bin", KSRS::KS_RESOURCE_TYPE_NONE, 0, 0, 5).IsValid());
  queue->Flush();
  auto out = Collect(queue, 5);
  EXPECT_EQ(out[5].codes, (std::vector<int32_t>{-248}));
  KSRS::KSResourceInfo* first = handles[0].GetInfo();
  handles[0].Reset();
  KSRS::KSResourceFileHandle again;
  ASSERT_TRUE(WaitUntil([&] {
    again = Request(queue, "a.bin", KSRS::KS_RESOURCE_TYPE_NONE, 0, 0, 6);
    return again.IsValid();
  }));
  EXPECT_EQ(again.GetInfo(), first);
}

TEST_F(ResourceManagerTest, FortyRequestsCompleteInRequestOrderUnderTheLoadLimit) {
  SetProperty(u"Core.Resource.MaxFileLoadNum", u"16");
  Start();
  auto* queue = Queue(100);
  std::vector<KSRS::KSResourceFileHandle> handles;
  std::vector<Bytes> contents;
  for (int32_t i = 0; i < 40; ++i) {
    // Early files are the large ones, so later ones finish reading first.
    contents.push_back(loadtest::Random(static_cast<size_t>((40 - i) * 3000), static_cast<uint32_t>(i + 1)));
    MakeFile("f" + std::to_string(i), std::string(contents.back().begin(), contents.back().end()));
  }
  for (int32_t i = 0; i < 40; ++i)
    handles.push_back(Request(queue, "f" + std::to_string(i), KSRS::KS_RESOURCE_TYPE_NONE, 0, 0, i + 1));
  queue->Flush();
  size_t mostActive = 0;
  std::vector<intptr_t> order;
  std::map<intptr_t, Outcome> out;
  KSRS::KSResourceFileLoadEvent event;
  ASSERT_TRUE(WaitUntil([&] {
    KSRSD::FileTaskTable* table = queue->GetTaskTable();
    table->lock.LockRead(KSKR::KS_INFINITE);
    mostActive = std::max(mostActive, table->active.size());
    table->lock.UnlockRead();
    while (queue->PeekEvent(event)) {
      const intptr_t owner = reinterpret_cast<intptr_t>(event.GetOwner());
      if (event.GetResult() == 1) {
        order.push_back(owner);
        KSRS::KSResourceFileHandle h = event.GetHandle();
        const auto* data = static_cast<const uint8_t*>(h.GetBuffer(KSRS::KS_RESOURCE_BUFFER_IF_LOADED));
        out[owner].data.assign(data, data + h.GetBufferSize());
        h.ReleaseBuffer();
      }
      EXPECT_GT(event.GetResult(), 0);
      event = KSRS::KSResourceFileLoadEvent();
      queue->DiscardEvent();
    }
    return order.size() == 40;
  }));
  EXPECT_LE(mostActive, 16u);
  for (int32_t i = 0; i < 40; ++i) {
    EXPECT_EQ(order[static_cast<size_t>(i)], i + 1);
    EXPECT_EQ(out[i + 1].data, contents[static_cast<size_t>(i)]) << i;
  }
}

TEST_F(ResourceManagerTest, CancelBeforeDeliveryFailsAndAfterDeliveryIsIgnored) {
  Start();
  const Bytes bytes = loadtest::Random(200000);
  MakeFile("big.bin", std::string(bytes.begin(), bytes.end()));
  auto* queue = Queue(100);
  KSRS::KSResourceManager::SetLoaderPause(true);
  KSRS::KSResourceFileHandle cancelled = Request(queue, "big.bin", KSRS::KS_RESOURCE_TYPE_NONE, 0, 0, 1);
  queue->Flush();
  cancelled.Reset();
  KSRS::KSResourceManager::SetLoaderPause(false);
  auto out = Collect(queue, 1);
  EXPECT_LT(out[1].codes.back(), 0);

  KSRS::KSResourceFileHandle kept = Request(queue, "big.bin", KSRS::KS_RESOURCE_TYPE_NONE, 0, 0, 2);
  queue->Flush();
  ASSERT_TRUE(kept.GetInfo()->WaitDone(30000000));
  kept.Cancel();
  auto after = Collect(queue, 1);
  EXPECT_EQ(after[2].codes.back(), 1);
  EXPECT_EQ(after[2].data, bytes);
}

TEST_F(ResourceManagerTest, HoldKeepsRequestsQueuedUntilResumed) {
  Start();
  MakeFile("held.bin", "held");
  auto* queue = Queue(100);
  KSRS::KSResourceManager::StopAcceptingRequests();
  KSRS::KSResourceFileHandle handle = Request(queue, "held.bin");
  queue->Flush();
  // The scheduler keeps passing over the registered queue without taking it.
  KSKR::KSThread::Sleep(20000);
  EXPECT_EQ(queue->CountQueuedRequests(), 1u);
  EXPECT_EQ(handle.GetInfo()->GetLoadState(), KSRS::KS_RESOURCE_STATE_IDLE) << "no task was made for it";
  KSRS::KSResourceManager::ResumeAcceptingRequests();
  auto out = Collect(queue, 1);
  EXPECT_EQ(out[1].codes.back(), 1);
}

TEST_F(ResourceManagerTest, HigherPriorityQueueFinishesBeforeALowerOneStarts) {
  Start();
  for (int32_t i = 0; i < 6; ++i)
    MakeFile("p" + std::to_string(i), std::string(20000, static_cast<char>('a' + i)));
  auto* high = Queue(5);
  auto* low = Queue(3);
  KSRS::KSResourceManager::StopAcceptingRequests();
  std::vector<KSRS::KSResourceFileHandle> handles;
  for (int32_t i = 0; i < 3; ++i) {
    handles.push_back(Request(low, "p" + std::to_string(i), KSRS::KS_RESOURCE_TYPE_NONE, 0, 0, 10 + i));
    handles.push_back(Request(high, "p" + std::to_string(i + 3), KSRS::KS_RESOURCE_TYPE_NONE, 0, 0, 20 + i));
  }
  low->Flush();
  high->Flush();
  KSRS::KSResourceManager::ResumeAcceptingRequests();
  // By the time the low queue shows its first event, every high task is done.
  // (Looking at the low tasks after the high events arrive would race with
  // the scheduler, which moves on to the low queue at once.)
  KSRS::KSResourceFileLoadEvent first;
  ASSERT_TRUE(WaitUntil([&] { return low->PeekEvent(first); }));
  first = KSRS::KSResourceFileLoadEvent();
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(handles[static_cast<size_t>(2 * i + 1)].GetInfo()->GetLoadState(), KSRS::KS_RESOURCE_STATE_DONE);
  auto highOut = Collect(high, 3);
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(highOut[20 + i].codes.back(), 1);
  auto lowOut = Collect(low, 3);
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(lowOut[10 + i].codes.back(), 1);
}

TEST_F(ResourceManagerTest, TerminateThenFinalizeEndsInFlightLoads) {
  Start();
  const Bytes bytes = loadtest::Random(300000);
  MakeFile("slow.bin", std::string(bytes.begin(), bytes.end()));
  auto* queue = Queue(100);
  std::vector<KSRS::KSResourceFileHandle> handles;
  for (intptr_t i = 1; i <= 8; ++i)
    handles.push_back(Request(queue, "slow.bin", KSRS::KS_RESOURCE_TYPE_NONE, 0, 0, i));
  queue->Flush();
  KSRS::KSResourceManager::Terminate();
  auto out = Collect(queue, 8);
  for (intptr_t i = 1; i <= 8; ++i)
    EXPECT_TRUE(out[i].codes.back() == 1 || out[i].codes.back() == -256) << out[i].codes.back();
  handles.clear();
  for (auto* q : queues_)
    KSDeleteObject(q);
  queues_.clear();
  EXPECT_TRUE(KSRS::KSResourceManager::Finalize());
  EXPECT_EQ(KSRS::KSResourceManager::GetInstance(), nullptr);
}

} // namespace
