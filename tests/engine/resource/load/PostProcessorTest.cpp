#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/resource/load/DecompressTaskList.h"
#include "engine/resource/load/PostProcessor.h"
#include "engine/resource/load/WorkBufferPool.h"
#include "tests/engine/resource/load/LoadTestSupport.h"
#include "tests/support/ScopedPanicMode.h"

namespace post_processor_test {

using namespace loadtest;
using KSRSD::DecompressTask;
using KSRSD::DecompressTaskList;
using KSRSD::DecryptTask;
using KSRSD::PostProcessor;
using KSRSD::WorkBufferPool;

namespace {

// One file on its way through a post-processor: its words, its task, its
// destination and its key (the address of its path text).
struct File {
  explicit File(uint64_t outputSize) : output(outputSize, 0xCD) {}
  TaskWords words;
  FakeTask task;
  Bytes output;
  char16_t path[8] = u"f";
  uint64_t fed = 0;
};

class PostProcessorTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(pool.Create(KSGetRuntimeHeapAllocator(), 65536, 4));
    ASSERT_TRUE(list.Initialize(KSGetRuntimeHeapAllocator()));
  }
  void TearDown() override {
    for (auto& p : processors)
      p->Terminate();
    list.Finalize(&pool);
    EXPECT_EQ(pool.GetFreeCount(), 4u) << "every chunk went back to the pool";
  }

  // Files live until the post-processors have stopped: a worker may still
  // be inside a task's Update when the test sees the file end.
  File& NewFile(uint64_t outputSize) {
    files_.push_back(std::make_unique<File>(outputSize));
    return *files_.back();
  }

  PostProcessor& Start(int32_t mode = PostProcessor::kModeAll) {
    processors.push_back(std::make_unique<PostProcessor>());
    PostProcessor& p = *processors.back();
    p.SetMode(mode);
    EXPECT_TRUE(p.Initialize(KSGetRuntimeHeapAllocator(), nullptr, &pool, &list, 0xFFFFFFFFu));
    return p;
  }

  // A chunk in a pool block, as a loader hands it on.
  void* Chunk(const Bytes& data, uint64_t at, uint64_t n) {
    EXPECT_LE(n, pool.GetBufferSize());
    void* block = pool.AcquireWorkBuffer();
    std::memcpy(block, data.data() + at, n);
    return block;
  }

  // The next n bytes of a compressed file, through the task list as a
  // loader sends them.
  void FeedCompressed(File& f, const Bytes& container, uint64_t n) {
    DecompressTask t;
    t.inputChunk = Chunk(container, f.fed, n);
    t.fileKey = f.path;
    t.chunkLength = n;
    const bool first = f.fed == 0;
    if (first) {
      t.outputBuffer = f.output.data();
      t.outputSize = f.output.size();
    }
    t.transferTask = &f.task;
    t.loaderWord = &f.words.loaderWord;
    t.readStatus = &f.words.read;
    t.requestStatus = &f.words.request;
    t.ioPending = &f.words.ioPending;
    f.fed += n;
    t.lastChunk = f.fed == container.size();
    if (list.AddTask(t, first))
      for (auto& p : processors)
        p->Wake();
  }

  void FeedEnciphered(PostProcessor& p, File& f, const Bytes& cipher, uint64_t n,
                      const char16_t* transformation = kCipher, const char16_t* keyKind = kKeyKind) {
    DecryptTask t;
    t.inputChunk = Chunk(cipher, f.fed, n);
    t.fileKey = f.path;
    t.chunkLength = n;
    if (f.fed == 0) {
      t.outputBuffer = f.output.data();
      t.outputSize = f.output.size();
    }
    t.readStatus = &f.words.read;
    t.transformation = transformation;
    t.keyKind = keyKind;
    t.keyBytes = key.data();
    t.keyLength = static_cast<uint32_t>(key.size());
    t.requestStatus = &f.words.request;
    t.transferTask = &f.task;
    f.fed += n;
    t.lastChunk = f.fed == cipher.size();
    t.ioPending = &f.words.ioPending;
    p.PushDecryptTask(t);
  }

  // Waits for the file to end: read status 11 with the I/O-pending flag clear.
  static bool WaitForEnd(File& f) {
    return WaitUntil([&] { return f.words.Read() == KSRSD::kReadFinished && !f.words.Pending(); });
  }

  WorkBufferPool pool;
  DecompressTaskList list;
  std::vector<std::unique_ptr<PostProcessor>> processors;
  std::vector<std::unique_ptr<File>> files_;
  Bytes key = CipherKey();
};

TEST_F(PostProcessorTest, ThreadsAreNamedInCreationOrder) {
  PostProcessor& a = Start();
  PostProcessor& b = Start();
  const std::string nameA = a.GetThread()->GetName();
  const std::string nameB = b.GetThread()->GetName();
  ASSERT_EQ(nameA.rfind("Core.Res.PostProcessor_", 0), 0u) << nameA;
  EXPECT_EQ(std::stoi(nameB.substr(23)), std::stoi(nameA.substr(23)) + 1);
}

// Every chunking a loader may produce, from single bytes to whole blocks,
// must give the same file.
TEST_F(PostProcessorTest, DecompressesWhateverTheChunkSizes) {
  Start();
  const Bytes plain = Text(150000);
  const Bytes container = Compose(plain, kDeflate);
  ASSERT_FALSE(container.empty());
  for (uint64_t size : {uint64_t(1), uint64_t(7), uint64_t(77), uint64_t(4096), uint64_t(65536), uint64_t(0)}) {
    SCOPED_TRACE(size);
    // Single bytes only through the head and the first stretch, to keep the
    // run short; the rest in random pieces.
    std::vector<uint64_t> plan = ChunkPlan(size == 1 ? 3000 : container.size(), size);
    if (size == 1) {
      const std::vector<uint64_t> rest = ChunkPlan(container.size() - 3000, 0, 99);
      plan.insert(plan.end(), rest.begin(), rest.end());
    }
    File& f = NewFile(plain.size());
    for (uint64_t n : plan)
      FeedCompressed(f, container, n);
    ASSERT_TRUE(WaitForEnd(f));
    EXPECT_EQ(f.words.Request(), KSRSD::kRequestPending);
    EXPECT_TRUE(f.output == plain);
    EXPECT_TRUE(f.task.WaitForUpdates(1));
  }
}

TEST_F(PostProcessorTest, DamagedOrShortContainersFailTheFile) {
  Start();
  const Bytes plain = Text(40000);
  const Bytes good = Compose(plain, kDeflate);
  auto flipped = [&](size_t at) {
    Bytes b = good;
    b[at] ^= 0x5A;
    return b;
  };
  auto truncated = [&](size_t n) { return Bytes(good.begin(), good.begin() + n); };
  Bytes hugeHead = good;
  KSCM::StoreBE32(hugeHead.data() + 20, 0x7FFFFFF0u);
  Bytes bigDeclared = good;
  KSCM::StoreBE32(bigDeclared.data() + 28, 60000);
  const Bytes notAContainer(Text(5000));
  struct Case {
    const char* what;
    Bytes data;
  };
  const std::vector<Case> cases = {
      {"corrupt data", flipped(good.size() / 2)},
      {"corrupt trailer", flipped(good.size() - 2)},
      {"cut inside the head", truncated(30)},
      {"cut after the head", truncated(100)},
      {"cut in the data", truncated(good.size() / 2)},
      {"cut near the end", truncated(good.size() - 8)},
      {"three bytes", truncated(3)},
      {"head beyond any container", hugeHead},
      {"more declared than stored", bigDeclared},
      {"no container", notAContainer},
  };
  for (const Case& c : cases) {
    for (uint64_t size : {uint64_t(0), uint64_t(65536)}) {
      SCOPED_TRACE(std::string(c.what) + " / " + std::to_string(size));
      File& f = NewFile(c.what == std::string("more declared than stored") ? 60000 : plain.size());
      for (uint64_t n : ChunkPlan(c.data.size(), size, 3))
        FeedCompressed(f, c.data, n);
      ASSERT_TRUE(WaitForEnd(f));
      EXPECT_EQ(f.words.Request(), KSRSD::kRequestReadError);
    }
  }
  // The units the failures held are free again.
  File& after = NewFile(plain.size());
  for (uint64_t n : ChunkPlan(good.size(), 5000))
    FeedCompressed(after, good, n);
  ASSERT_TRUE(WaitForEnd(after));
  EXPECT_EQ(after.words.Request(), KSRSD::kRequestPending);
  EXPECT_TRUE(after.output == plain);
}

// Sizes in the head that disagree with the data stored after it: whether
// the data is collected first or fed to the decoder chunk by chunk, the
// decoder decides, and a sound stream decodes wherever it ends.
TEST_F(PostProcessorTest, CompressedSizesThatDisagreeWithTheDataDecodeTheSoundStream) {
  Start();
  const Bytes plain = Text(150000);
  const dcxtest::Compressed sound = dcxtest::Compress(plain, kDeflate);
  auto withCompressedSize = [&](uint64_t compressed) {
    dcxtest::Compressed c = sound;
    c.size = KSCM::KSSizeChunk::Make(static_cast<uint32_t>(plain.size()), static_cast<uint32_t>(compressed));
    return dcxtest::MakeDcx(c);
  };
  Bytes trailing = dcxtest::MakeDcx(sound);
  trailing.insert(trailing.end(), 70000, 'x');
  struct Case {
    const char* what;
    Bytes data;
  };
  const std::vector<Case> cases = {
      {"bytes after the stream", trailing},
      {"less declared than stored", withCompressedSize(sound.data.size() / 3)},
      {"more declared than stored", withCompressedSize(sound.data.size() + 70000)},
      {"nothing declared", withCompressedSize(0)},
  };
  for (const Case& c : cases) {
    for (uint64_t size : {uint64_t(0), uint64_t(4096), uint64_t(65536)}) {
      SCOPED_TRACE(std::string(c.what) + " / " + std::to_string(size));
      File& f = NewFile(plain.size());
      for (uint64_t n : ChunkPlan(c.data.size(), size, 5))
        FeedCompressed(f, c.data, n);
      ASSERT_TRUE(WaitForEnd(f));
      EXPECT_EQ(f.words.Request(), KSRSD::kRequestPending);
      EXPECT_TRUE(f.output == plain);
    }
  }
}

// More files at once than the fixed units, interleaved chunk by chunk.
TEST_F(PostProcessorTest, ServesMoreFilesAtOnceThanItHasUnits) {
  PostProcessor& p = Start();
  constexpr int32_t kFiles = 5;
  std::vector<Bytes> plains, containers, ciphers;
  std::vector<File*> zipped, enciphered;
  for (int32_t i = 0; i < kFiles; ++i) {
    plains.push_back(Text(20000 + 4096 * i));
    containers.push_back(Compose(plains.back(), kDeflate));
    ciphers.push_back(Encipher(plains.back()));
    ASSERT_FALSE(ciphers.back().empty()) << plains.back().size();
    zipped.push_back(&NewFile(plains.back().size()));
    enciphered.push_back(&NewFile(ciphers.back().size()));
    zipped.back()->path[1] = enciphered.back()->path[1] = static_cast<char16_t>(u'0' + i);
  }
  for (bool more = true; more;) {
    more = false;
    for (int32_t i = 0; i < kFiles; ++i) {
      if (zipped[i]->fed < containers[i].size()) {
        FeedCompressed(*zipped[i], containers[i], std::min<uint64_t>(1000, containers[i].size() - zipped[i]->fed));
        more = true;
      }
      if (enciphered[i]->fed < ciphers[i].size()) {
        FeedEnciphered(p, *enciphered[i], ciphers[i], std::min<uint64_t>(3000, ciphers[i].size() - enciphered[i]->fed));
        more = true;
      }
    }
  }
  for (int32_t i = 0; i < kFiles; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(WaitForEnd(*zipped[i]));
    ASSERT_TRUE(WaitForEnd(*enciphered[i]));
    EXPECT_EQ(zipped[i]->words.Request(), KSRSD::kRequestPending);
    EXPECT_TRUE(zipped[i]->output == plains[i]);
    EXPECT_EQ(enciphered[i]->words.Request(), KSRSD::kRequestPending);
    EXPECT_TRUE(std::equal(plains[i].begin(), plains[i].end(), enciphered[i]->output.begin()));
  }
}

TEST_F(PostProcessorTest, DeciphersWhateverTheChunkSizesAndUpdatesAfterEveryChunk) {
  PostProcessor& p = Start();
  const Bytes plain = Random(70000 - 70000 % 16);
  const Bytes cipher = Encipher(plain);
  for (uint64_t size : {uint64_t(1), uint64_t(15), uint64_t(4096), uint64_t(65536), uint64_t(0)}) {
    SCOPED_TRACE(size);
    File& f = NewFile(cipher.size());
    const std::vector<uint64_t> plan = ChunkPlan(size == 1 ? 2000 : cipher.size(), size, 11);
    std::vector<uint64_t> all = plan;
    if (size == 1)
      for (uint64_t n : ChunkPlan(cipher.size() - 2000, 65536))
        all.push_back(n);
    for (uint64_t n : all)
      FeedEnciphered(p, f, cipher, n);
    ASSERT_TRUE(WaitForEnd(f));
    EXPECT_TRUE(f.task.WaitForUpdates(static_cast<int32_t>(all.size())));
    EXPECT_EQ(f.words.Request(), KSRSD::kRequestPending);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), f.output.begin()));
  }
}

TEST_F(PostProcessorTest, CipherThatCannotBeMadeFailsTheFileAndLaterChunksAreDropped) {
  PostProcessor& p = Start();
  const Bytes cipher = Encipher(Random(8000));
  struct Case {
    const char16_t* transformation;
    const char16_t* keyKind;
  };
  for (const Case& c : {Case{u"Bogus/CBC", kKeyKind}, Case{u"", kKeyKind}, Case{kCipher, u"NoSuchKind"}}) {
    File& f = NewFile(cipher.size());
    for (uint64_t n : ChunkPlan(cipher.size(), 3000))
      FeedEnciphered(p, f, cipher, n, c.transformation, c.keyKind);
    ASSERT_TRUE(WaitForEnd(f));
    EXPECT_EQ(f.words.Request(), KSRSD::kRequestReadError);
  }
  // The post-processor still works.
  const Bytes plain = Random(4096);
  const Bytes good = Encipher(plain);
  File& f = NewFile(good.size());
  FeedEnciphered(p, f, good, good.size());
  ASSERT_TRUE(WaitForEnd(f));
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), f.output.begin()));
}

TEST_F(PostProcessorTest, CancelIsAcknowledgedAfterTheUnitIsFreed) {
  Start();
  const Bytes plain = Text(100000);
  const Bytes container = Compose(plain, kDeflate);
  File& f = NewFile(plain.size());
  FeedCompressed(f, container, 2000);
  ASSERT_TRUE(WaitUntil([&] { return KSRSD::LoadLoaderWord(&f.words.loaderWord) != nullptr; }));
  int32_t ack = 0;
  DecompressTask cancel;
  cancel.fileKey = f.path;
  cancel.loaderWord = &f.words.loaderWord;
  cancel.readStatus = &ack;
  cancel.ioPending = &f.words.ioPending;
  EXPECT_EQ(list.CancelFile(cancel, &pool), DecompressTaskList::CancelOutcome::Sent);
  ASSERT_TRUE(WaitUntil([&] { return KSAtomicRead(&ack) == KSRSD::kCancelAcknowledged; }));
  EXPECT_FALSE(f.words.Pending());
  // A chunk that was already on its way is released and ignored.
  FeedCompressed(f, container, 2000);
  ASSERT_TRUE(WaitUntil([&] { return pool.GetFreeCount() == 4; }));
  // A cancel for a file that no post-processor serves any more is still
  // acknowledged.
  ack = 0;
  EXPECT_EQ(list.CancelFile(cancel, &pool), DecompressTaskList::CancelOutcome::Sent);
  ASSERT_TRUE(WaitUntil([&] { return KSAtomicRead(&ack) == KSRSD::kCancelAcknowledged; }));
}

TEST_F(PostProcessorTest, GroupThatNoPostProcessorTookIsWithdrawnWithoutWaiting) {
  const Bytes container = Compose(Text(50000), kDeflate);
  File& f = NewFile(50000);
  FeedCompressed(f, container, 1000);
  FeedCompressed(f, container, 1000);
  EXPECT_EQ(f.words.Read(), KSRSD::kReadQueuedForDecompression);
  EXPECT_EQ(pool.GetFreeCount(), 2u);
  DecompressTask cancel;
  int32_t ack = 0;
  cancel.fileKey = f.path;
  cancel.loaderWord = &f.words.loaderWord;
  cancel.readStatus = &ack;
  EXPECT_EQ(list.CancelFile(cancel, &pool), DecompressTaskList::CancelOutcome::Withdrawn);
  EXPECT_EQ(list.GetGroupCount(), 0u);
  EXPECT_EQ(pool.GetFreeCount(), 4u);
}

TEST_F(PostProcessorTest, ModesChooseGroupsByTheirTag) {
  const Bytes plain = Text(30000);
  Bytes tagged = Compose(plain, kDeflate);
  // Bytes 40 to 43 hold the profile's algorithm tag in a DCX container.
  File& marked = NewFile(plain.size());
  Bytes markedBytes = tagged;
  std::memcpy(markedBytes.data() + 40, "PS4D", 4);
  File& unmarked = NewFile(plain.size());
  unmarked.path[0] = u'u';
  PostProcessor& onlyMarked = Start(PostProcessor::kModeMarked);
  FeedCompressed(unmarked, tagged, tagged.size());
  FeedCompressed(marked, markedBytes, markedBytes.size());
  // The marked one is taken (and fails: this test's data is deflate), the
  // unmarked one waits.
  ASSERT_TRUE(WaitForEnd(marked));
  EXPECT_EQ(KSRSD::LoadLoaderWord(&marked.words.loaderWord), &onlyMarked);
  EXPECT_EQ(list.GetGroupCount(), 1u);
  EXPECT_EQ(KSRSD::LoadLoaderWord(&unmarked.words.loaderWord), nullptr);
  PostProcessor& onlyUnmarked = Start(PostProcessor::kModeUnmarked);
  onlyUnmarked.Wake();
  ASSERT_TRUE(WaitForEnd(unmarked));
  EXPECT_EQ(KSRSD::LoadLoaderWord(&unmarked.words.loaderWord), &onlyUnmarked);
  EXPECT_TRUE(unmarked.output == plain);
}

// With several post-processors, the chunks of one file always reach the one
// that took its group, in order.
TEST_F(PostProcessorTest, OneFileStaysWithOnePostProcessor) {
  for (int32_t i = 0; i < 3; ++i)
    Start();
  std::vector<File*> files;
  const Bytes plain = Text(60000);
  const Bytes container = Compose(plain, kDeflate);
  for (int32_t i = 0; i < 6; ++i) {
    files.push_back(&NewFile(plain.size()));
    files.back()->path[1] = static_cast<char16_t>(u'0' + i);
  }
  for (uint64_t n : ChunkPlan(container.size(), 997))
    for (auto& f : files)
      FeedCompressed(*f, container, n);
  for (auto& f : files) {
    ASSERT_TRUE(WaitForEnd(*f));
    EXPECT_NE(KSRSD::LoadLoaderWord(&f->words.loaderWord), nullptr);
    EXPECT_EQ(f->words.Request(), KSRSD::kRequestPending);
    EXPECT_TRUE(f->output == plain);
  }
}

TEST_F(PostProcessorTest, MisuseStops) {
  PostProcessor& p = Start();
  DecryptTask decrypt;
  EXPECT_EQ(PanicMessageOf([&] { p.PushDecryptTask(decrypt); }), "Decrypt task path is NULL");
  DecompressTask decompress;
  EXPECT_EQ(PanicMessageOf([&] { p.PushDecompressTask(decompress); }), "Decompressor task path is NULL");
  EXPECT_EQ(PanicMessageOf([&] { list.AddTask(decompress, true); }), "Decompressor task path is NULL");
}

TEST(PostProcessorLifecycleTest, TerminateWithoutInitializeAndTwice) {
  PostProcessor p;
  EXPECT_TRUE(p.Terminate());
  EXPECT_FALSE(p.Initialize(nullptr, nullptr, nullptr, nullptr, 0));
  WorkBufferPool pool;
  ASSERT_TRUE(pool.Create(KSGetRuntimeHeapAllocator(), 4096, 2));
  DecompressTaskList list;
  list.Initialize(nullptr);
  ASSERT_TRUE(p.Initialize(KSGetRuntimeHeapAllocator(), nullptr, &pool, &list, 0xFFFFFFFFu));
  KSKR::KSThread* thread = p.GetThread();
  ASSERT_TRUE(p.Initialize(KSGetRuntimeHeapAllocator(), nullptr, &pool, &list, 0xFFFFFFFFu));
  EXPECT_EQ(p.GetThread(), thread) << "a second call keeps the thread";
  EXPECT_TRUE(p.Terminate());
  EXPECT_EQ(p.GetThread(), nullptr);
  EXPECT_TRUE(p.Terminate());
}

} // namespace

} // namespace post_processor_test
