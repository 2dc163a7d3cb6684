#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/io/archive/bnd4/chain/KSBinder4CompressFileAsyncReadTask.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "tests/engine/io/archive/bnd4/device/Bnd4DeviceSupport.h"
#include "tests/engine/io/archive/bnd4/chain/Bnd4ChainSupport.h"

namespace {

using KSIO::KSBinder4CompressFileAsyncReadTask;

TEST(KSBinder4CompressFileAsyncReadTaskTest, FillsTheWholeSizeOnItsThread) {
  const std::string source = bnd4device::Pattern(100000, 1);
  KSIO::KSMemoryInputStream stream;
  ASSERT_TRUE(stream.Open(source.data(), source.size()));
  std::string buffer(70000, '\0');
  KSBinder4CompressFileAsyncReadTask task;
  task.Set(&stream, buffer.data(), buffer.size());
  EXPECT_EQ(task.GetResult(), 0);
  EXPECT_EQ(task.GetPendingSize(), buffer.size());
  {
    KSKR::KSThread thread(&task, KSBinder4CompressFileAsyncReadTask::kThreadStackSize, -1,
                          KSBinder4CompressFileAsyncReadTask::kThreadName, 0);
    thread.Start();
    ASSERT_TRUE(thread.Wait(KSKR::KS_INFINITE));
  }
  EXPECT_TRUE(task.IsDone());
  EXPECT_EQ(task.GetResult(), 70000);
  EXPECT_EQ(task.GetPendingSize(), 0u);
  EXPECT_TRUE(buffer == source.substr(0, 70000));
}

TEST(KSBinder4CompressFileAsyncReadTaskTest, AStreamThatEndsEarlyGivesAnError) {
  const std::string source(100, 's');
  KSIO::KSMemoryInputStream stream;
  ASSERT_TRUE(stream.Open(source.data(), source.size()));
  std::string buffer(101, '\0');
  KSBinder4CompressFileAsyncReadTask task;
  task.Set(&stream, buffer.data(), buffer.size());
  KSKR::KSThread thread(&task, KSBinder4CompressFileAsyncReadTask::kThreadStackSize, -1,
                        KSBinder4CompressFileAsyncReadTask::kThreadName, 0);
  thread.Start();
  ASSERT_TRUE(thread.Wait(KSKR::KS_INFINITE));
  EXPECT_EQ(task.GetResult(), -1);
  EXPECT_EQ(task.GetPendingSize(), 0u);
}

// Without a task manager the decompression stage reads on a thread of its
// own; the poll that sees the read done joins it.
TEST(KSBinder4CompressFileAsyncReadTaskTest, TheDecompressionStageRunsReadsWithoutAManager) {
  const std::string plain = bnd4test::Text(90000);
  bnd4test::Bnd4Options options;
  options.uncompressedSize = true;
  bnd4test::Bnd4ImageBuilder builder(options);
  builder.Add(bnd4test::EncodeEntry(u"e", bnd4test::ToBytes(plain), 0x90, bnd4test::kChainKey));
  const bnd4test::Bytes image = builder.Build();
  bnd4test::Bnd4Chain chain;
  ASSERT_TRUE(chain.Build(
      std::make_unique<KSIO::KSBinder4MemoryDataReader>(image.data(), image.size(), KSGetRuntimeHeapAllocator()),
      KSIO::KSBinder4EntryInfo(image.data(), image.size(), 0)));
  ASSERT_TRUE(chain.Open());
  std::string first(60000, '\0');
  ASSERT_TRUE(chain.head->ReadAsync(nullptr, first.data(), first.size()));
  EXPECT_TRUE(chain.inflate->HasTaskThread());
  uint64_t remaining = 1;
  uint64_t done = 0;
  for (int i = 0; i < 200000 && remaining != 0; ++i) {
    ASSERT_TRUE(chain.head->PollAsync(&remaining, &done));
    if (remaining) KSKR::KSThread::Sleep(100);
  }
  ASSERT_EQ(remaining, 0u);
  EXPECT_EQ(done, 60000u);
  EXPECT_FALSE(chain.inflate->HasTaskThread());
  EXPECT_TRUE(first == plain.substr(0, 60000));
  EXPECT_EQ(chain.inflate->GetPosition(), 60000);

  // Asked for more than is left: the read stops at the entry's end.
  std::string rest(50000, '\0');
  ASSERT_TRUE(chain.head->ReadAsync(nullptr, rest.data(), rest.size()));
  chain.inflate->WaitAndDestroyTask();
  ASSERT_TRUE(chain.head->PollAsync(&remaining, &done));
  EXPECT_EQ(remaining, 0u);
  EXPECT_EQ(done, 30000u);
  EXPECT_TRUE(rest.substr(0, 30000) == plain.substr(60000));
  EXPECT_TRUE(chain.inflate->IsEnd());

  // A read made while the stage's own read runs waits for it, then reads
  // from where it is asked.
  ASSERT_TRUE(chain.head->SeekServing(0, KSIO::KS_SEEK_BEGIN));
  std::string again(40000, '\0');
  ASSERT_TRUE(chain.head->ReadAsync(nullptr, again.data(), again.size()));
  ASSERT_TRUE(chain.head->SeekServing(100, KSIO::KS_SEEK_BEGIN));
  char sync[50];
  ASSERT_EQ(chain.head->Read(sync, sizeof sync), 50);
  EXPECT_EQ(std::string(sync, 50), plain.substr(100, 50));
  ASSERT_TRUE(chain.head->PollAsync(&remaining, &done));
  EXPECT_EQ(remaining, 0u);
  EXPECT_TRUE(again == plain.substr(0, 40000));
  chain.head->CloseRange();
}

TEST(KSBinder4CompressFileAsyncReadTaskTest, ADamagedEntryEndsTheStagesOwnReadWithAnError) {
  const std::string plain = bnd4test::Text(90000);
  bnd4test::Bnd4Options options;
  options.uncompressedSize = true;
  bnd4test::Bnd4ImageBuilder builder(options);
  bnd4test::Bnd4Entry entry = bnd4test::EncodeEntry(u"e", bnd4test::ToBytes(plain), 0x80);
  for (size_t i = entry.data.size() / 3; i < entry.data.size(); ++i)
    entry.data[i] = static_cast<uint8_t>(i * 7);
  builder.Add(entry);
  const bnd4test::Bytes image = builder.Build();
  bnd4test::Bnd4Chain chain;
  ASSERT_TRUE(chain.Build(
      std::make_unique<KSIO::KSBinder4MemoryDataReader>(image.data(), image.size(), KSGetRuntimeHeapAllocator()),
      KSIO::KSBinder4EntryInfo(image.data(), image.size(), 0)));
  ASSERT_TRUE(chain.Open());
  std::string buffer(plain.size(), '\0');
  ASSERT_TRUE(chain.head->ReadAsync(nullptr, buffer.data(), buffer.size()));
  chain.inflate->WaitAndDestroyTask();
  uint64_t remaining = 0;
  uint64_t done = 0;
  EXPECT_FALSE(chain.head->PollAsync(&remaining, &done));
  chain.head->CloseRange();
}

} // namespace
