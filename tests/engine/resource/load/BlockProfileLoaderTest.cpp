// "EDGE" and "PS4D" files end to end: read from disk by the file loader in
// once-read chunks of several sizes and decompressed by a post-processor;
// and the block walk on the pipeline's path, which never seeks its source
// and never takes the end of a source read for the end of a block.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/compression/KSBigEndian.h"
#include "engine/compression/dcx/KSSimpleDecompressionUtility.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/resource/load/DecompressTaskList.h"
#include "engine/resource/load/FileLoader.h"
#include "engine/resource/load/PostProcessor.h"
#include "engine/resource/load/WorkBufferPool.h"
#include "tests/engine/compression/edge/AlignedBlockTestSupport.h"
#include "tests/engine/compression/support/ScriptedSource.h"
#include "tests/engine/io/IoTestSupport.h"
#include "tests/engine/resource/load/LoadTestSupport.h"

using namespace loadtest;
using blocktest::kEdge;
using blocktest::kPs4;
using blocktest::Profile;
using KSRSD::DecompressTaskList;
using KSRSD::FileLoader;
using KSRSD::PostProcessor;
using KSRSD::WorkBufferPool;

namespace {

const char16_t* LoaderName() { return u"KS.Core.Resource.Performance.BDVD"; }

// The loader, its pool and one post-processor for one once-read size.
struct Pipeline {
  explicit Pipeline(uint64_t onceRead) {
    SetProperty(u"Core.Resource.OnceReadSize", iotest::U16(std::to_string(onceRead)).c_str());
    ok = pool.Create(KSGetRuntimeHeapAllocator(), onceRead, 4) && list.Initialize(KSGetRuntimeHeapAllocator()) &&
         processor.Initialize(KSGetRuntimeHeapAllocator(), nullptr, &pool, &list, 0xFFFFFFFFu) &&
         loader.Initialize(KSGetRuntimeHeapAllocator(), &processor, 1, nullptr, &pool, nullptr, &list);
  }
  ~Pipeline() {
    loader.Shutdown();
    processor.Terminate();
    list.Finalize(&pool);
    EXPECT_EQ(pool.GetFreeCount(), 4u) << "every block went back to the pool";
    EraseProperty(u"Core.Resource.OnceReadSize");
  }

  // Opens, reads and closes one compressed file as a transfer task does:
  // the task holds the first 48 bytes and the loader reads on behind them.
  // Answers the request status, or -1 when the file never ended.
  int32_t Load(const std::u16string& path, const Bytes& container, Bytes& output) {
    transfers.push_back(std::make_unique<Transfer>());
    KSIO::KSFile& file = transfers.back()->file;
    KSIO::KSFileInputStream& stream = transfers.back()->stream;
    TaskWords& words = transfers.back()->words;
    FakeTask& task = transfers.back()->task;
    FileLoader::OpenRequest open;
    open.fileKey = path.c_str();
    open.file = &file;
    open.stream = &stream;
    open.openStatus = &words.open;
    open.requestStatus = &words.request;
    open.transferTask = &task;
    open.ioPending = &words.ioPending;
    loader.RequestOpen(open);
    if (!WaitUntil([&] { return words.Open() == KSRSD::kOpened && !words.Pending(); })) return -1;
    words.ioPending = 1;
    FileLoader::ReadRequest read;
    read.fileKey = path.c_str();
    read.destination = output.data();
    read.size = container.size();
    read.stream = &stream;
    read.readStatus = &words.read;
    read.chunkStatus = &words.chunk;
    read.requestStatus = &words.request;
    read.uncompressedSize = output.size();
    read.headerBytes = container.data();
    read.headerLength = 48;
    read.seekPosition = 48;
    read.transferTask = &task;
    read.loaderWord = &words.loaderWord;
    read.ioPending = &words.ioPending;
    loader.RequestRead(read);
    const bool ended = WaitUntil([&] { return words.Read() == KSRSD::kReadFinished && !words.Pending(); });
    // The loader may still be reading chunks the post-processor no longer
    // needs; the close waits behind them.
    FileLoader::CloseRequest close;
    close.fileKey = path.c_str();
    close.stream = &stream;
    close.openStatus = &words.open;
    close.ioPending = &words.ioPending;
    loader.RequestClose(close);
    EXPECT_TRUE(WaitUntil([&] { return words.Open() == KSRSD::kClosed; }));
    return ended ? words.Request() : -1;
  }

  // What a transfer task holds for one load. It lives until the threads have
  // stopped: a worker may still be inside the task's Update when the load
  // is seen to end.
  struct Transfer {
    KSIO::KSFile file{KSGetRuntimeHeapAllocator()};
    KSIO::KSFileInputStream stream;
    TaskWords words;
    FakeTask task;
  };

  bool ok = false;
  std::vector<std::unique_ptr<Transfer>> transfers;
  WorkBufferPool pool;
  DecompressTaskList list;
  PostProcessor processor;
  FileLoader loader{&LoaderName};
};

class BlockProfileLoaderTest : public iotest::IoTest {};

TEST_F(BlockProfileLoaderTest, FilesLoadInEveryOnceReadSize) {
  constexpr uint64_t B = 65536;
  struct File {
    std::string name;
    Bytes plain;
    Bytes container;
  };
  std::vector<File> files;
  for (const Profile* profile : {&kEdge, &kPs4})
    for (uint64_t size : {uint64_t(1), B - 1, B + 1, 3 * B + 10}) {
      File f;
      f.name = std::string(profile->name) + "_" + std::to_string(size) + ".dcx";
      f.plain = blocktest::Mixed(size, B);
      f.container = blocktest::WriteContainer(f.plain, blocktest::Attribute(*profile));
      ASSERT_FALSE(f.container.empty()) << f.name;
      MakeFile(f.name, std::string(f.container.begin(), f.container.end()));
      files.push_back(std::move(f));
    }
  for (uint64_t onceRead : {uint64_t(77), uint64_t(4096), uint64_t(65536)}) {
    Pipeline pipeline(onceRead);
    ASSERT_TRUE(pipeline.ok);
    for (const File& f : files) {
      SCOPED_TRACE(f.name + " in chunks of " + std::to_string(onceRead));
      Bytes output(f.plain.size(), 0xEE);
      EXPECT_EQ(pipeline.Load(Folder16() + iotest::U16(f.name), f.container, output), KSRSD::kRequestPending);
      EXPECT_TRUE(output == f.plain);
    }
  }
}

TEST_F(BlockProfileLoaderTest, DamagedFileFailsThroughTheLoader) {
  const Bytes plain = blocktest::Mixed(3 * 65536 + 10, 65536);
  for (const Profile* profile : {&kEdge, &kPs4}) {
    Bytes container = blocktest::WriteContainer(plain, blocktest::Attribute(*profile));
    ASSERT_FALSE(container.empty());
    // The second block's table entry points past the end of the file.
    const uint64_t table = KSCM::LoadBE32(container.data() + 16) + 8;
    KSCM::StoreBE64(container.data() + table + 36 + 16, 0x10000000ull);
    const std::string name = std::string(profile->name) + "_damaged.dcx";
    MakeFile(name, std::string(container.begin(), container.end()));
    Pipeline pipeline(4096);
    ASSERT_TRUE(pipeline.ok);
    Bytes output(plain.size());
    EXPECT_EQ(pipeline.Load(Folder16() + iotest::U16(name), container, output), KSRSD::kRequestReadError);
  }
}

// The decoding the post-processor runs (the utility over a source that
// delivers the file piece by piece), over a source that could seek: it is
// never asked to, wherever the source pauses.
TEST(BlockProfileWalkTest, NeverSeeksItsSourceWhereverItPauses) {
  for (const Profile* profile : {&kEdge, &kPs4}) {
    const Bytes plain = blocktest::Mixed(3 * 1024 + 10, 1024);
    const Bytes container = blocktest::WriteContainer(plain, blocktest::Configured(*profile, 1024, 64));
    ASSERT_FALSE(container.empty());
    const uint64_t dataOffset = KSCM::LoadBE32(container.data() + 20);
    for (size_t pause = dataOffset; pause <= container.size(); ++pause) {
      SCOPED_TRACE(std::string(profile->name) + " pause at " + std::to_string(pause));
      dcxtest::ScriptedSource source(container);
      source.available = pause;
      source.maxRead = 1 + pause % 7;
      KSCM::KSSimpleDecompressionUtility utility;
      ASSERT_TRUE(utility.OpenStream(&source, nullptr));
      KSCM::KSDecompressionStream& stream = utility.GetStream();
      Bytes out;
      uint8_t piece[333];
      int32_t got;
      bool resumed = false;
      for (;;) {
        got = stream.Read(piece, sizeof piece);
        if (got > 0) {
          out.insert(out.end(), piece, piece + got);
          continue;
        }
        if (got < 0 || resumed) break;
        source.available = SIZE_MAX;
        resumed = true;
      }
      EXPECT_EQ(got, -1);
      EXPECT_EQ(stream.GetStatus(), 0);
      EXPECT_TRUE(out == plain);
      EXPECT_EQ(source.seeks, 0);
    }
  }
}

} // namespace
