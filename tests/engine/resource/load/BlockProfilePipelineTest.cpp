// "EDGE" and "PS4D" containers through the post-processor, fed in chunks of
// every size a loader may produce, so that the head, the block table, every
// block and the padding between blocks are split at every offset.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/compression/KSBigEndian.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/resource/load/DecompressTaskList.h"
#include "engine/resource/load/PostProcessor.h"
#include "engine/resource/load/WorkBufferPool.h"
#include "tests/engine/compression/edge/AlignedBlockTestSupport.h"
#include "tests/engine/resource/load/LoadTestSupport.h"

using namespace loadtest;
using blocktest::kEdge;
using blocktest::kPs4;
using blocktest::Profile;
using KSRSD::DecompressTask;
using KSRSD::DecompressTaskList;
using KSRSD::PostProcessor;
using KSRSD::WorkBufferPool;

namespace {

// Where the parts of a written container lie, from its head and table.
struct Layout {
  uint64_t dataOffset = 0;
  uint64_t tableOffset = 0;
  uint64_t tableEnd = 0;
  struct Block {
    uint64_t start; // in the container
    uint64_t stored;
    uint64_t next; // start of the next block, or the container's end
  };
  std::vector<Block> blocks;

  // The padding between the first block and the second.
  uint64_t FirstGap() const { return blocks.empty() ? 0 : blocks[0].next - blocks[0].start - blocks[0].stored; }
};

Layout LayoutOf(const Bytes& container) {
  Layout l;
  const uint8_t* c = container.data();
  const uint64_t attribute = KSCM::LoadBE32(c + 16);
  l.dataOffset = KSCM::LoadBE32(c + 20);
  l.tableOffset = attribute + 8;
  const uint8_t* table = c + l.tableOffset;
  const uint32_t count = KSCM::LoadBE32(table + 28);
  l.tableEnd = l.tableOffset + 36 + 16ull * count;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = table + 36 + 16 * i;
    l.blocks.push_back({l.dataOffset + KSCM::LoadBE64(e), KSCM::LoadBE32(e + 8), 0});
  }
  for (size_t i = 0; i < l.blocks.size(); ++i)
    l.blocks[i].next = i + 1 < l.blocks.size() ? l.blocks[i + 1].start : container.size();
  return l;
}

// A chunk plan whose pieces end exactly on, one before and one after every
// boundary of the container: the head's fields, the table, each block's
// start, the end of its bytes and the end of its padding.
std::vector<uint64_t> BoundaryPlan(const Bytes& container) {
  const Layout l = LayoutOf(container);
  std::set<uint64_t> cuts;
  auto around = [&](uint64_t at) {
    for (uint64_t d : {uint64_t(0), uint64_t(1)}) {
      if (at > d) cuts.insert(at - d);
      if (at + d < container.size()) cuts.insert(at + d);
    }
  };
  for (uint64_t at : {uint64_t(4), uint64_t(24), uint64_t(36), uint64_t(48), l.tableOffset, l.tableEnd, l.dataOffset})
    around(at);
  for (const Layout::Block& b : l.blocks) {
    around(b.start);
    around(b.start + b.stored);
    around(b.next);
  }
  std::vector<uint64_t> plan;
  uint64_t at = 0;
  for (uint64_t cut : cuts) {
    if (cut <= at || cut >= container.size()) continue;
    // Long stretches still go in pieces a pool block holds.
    while (cut - at > 65536) {
      plan.push_back(65536);
      at += 65536;
    }
    plan.push_back(cut - at);
    at = cut;
  }
  for (; at < container.size(); at += plan.back())
    plan.push_back(std::min<uint64_t>(65536, container.size() - at));
  return plan;
}

struct File {
  explicit File(uint64_t outputSize) : output(outputSize, 0xCD) {}
  TaskWords words;
  FakeTask task;
  Bytes output;
  char16_t path[4] = u"b";
  uint64_t fed = 0;
};

class BlockProfilePipelineTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(pool.Create(KSGetRuntimeHeapAllocator(), 65536, 4));
    ASSERT_TRUE(list.Initialize(KSGetRuntimeHeapAllocator()));
    processor.SetMode(PostProcessor::kModeAll);
    ASSERT_TRUE(processor.Initialize(KSGetRuntimeHeapAllocator(), nullptr, &pool, &list, 0xFFFFFFFFu));
  }
  void TearDown() override {
    processor.Terminate();
    list.Finalize(&pool);
    EXPECT_EQ(pool.GetFreeCount(), 4u) << "every chunk went back to the pool";
  }

  File& NewFile(uint64_t outputSize) {
    files_.push_back(std::make_unique<File>(outputSize));
    return *files_.back();
  }

  void Feed(File& f, const Bytes& container, uint64_t n) {
    void* block = pool.AcquireWorkBuffer();
    std::memcpy(block, container.data() + f.fed, n);
    DecompressTask t;
    t.inputChunk = block;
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
    // A chunk the list refuses stays with the loader, which returns it.
    if (list.AddTask(t, first))
      processor.Wake();
    else
      pool.ReleaseWorkBuffer(block);
  }

  // Feeds the whole container by the plan and waits for the file to end;
  // answers its request status.
  int32_t Run(File& f, const Bytes& container, const std::vector<uint64_t>& plan) {
    for (uint64_t n : plan)
      Feed(f, container, n);
    EXPECT_EQ(f.fed, container.size());
    const bool ended = WaitUntil([&] { return f.words.Read() == KSRSD::kReadFinished && !f.words.Pending(); });
    EXPECT_TRUE(ended) << "the file never ended: read status " << f.words.Read() << ", groups waiting "
                       << list.GetGroupCount();
    return f.words.Request();
  }

  WorkBufferPool pool;
  DecompressTaskList list;
  PostProcessor processor;
  std::vector<std::unique_ptr<File>> files_;
};

struct Shape {
  const Profile* profile;
  uint32_t block;
  uint32_t alignment;
};

std::string Describe(const Shape& s, uint64_t size, uint64_t chunk) {
  return std::string(s.profile->name) + " B=" + std::to_string(s.block) + " A=" + std::to_string(s.alignment) +
         " size=" + std::to_string(size) + " chunk=" + std::to_string(chunk);
}

// Small blocks, so that single-byte chunks walk every offset of every part
// in little time; a wide alignment makes the padding longer than 7- and
// 77-byte chunks.
TEST_F(BlockProfilePipelineTest, SmallBlocksSplitAtEveryOffset) {
  const Shape shapes[] = {{&kEdge, 1024, 16}, {&kPs4, 1024, 16}, {&kEdge, 1024, 512}, {&kPs4, 512, 256}};
  for (const Shape& s : shapes) {
    const uint64_t b = s.block;
    for (uint64_t size : {uint64_t(1), b - 1, b, b + 1, 2 * b, 3 * b + 10}) {
      const Bytes plain = blocktest::Mixed(size, b);
      const Bytes container = blocktest::WriteContainer(plain, blocktest::Configured(*s.profile, s.block, s.alignment));
      ASSERT_FALSE(container.empty()) << Describe(s, size, 0);
      const uint64_t gap = LayoutOf(container).FirstGap();
      std::vector<std::vector<uint64_t>> plans;
      for (uint64_t chunk : {uint64_t(1), uint64_t(7), uint64_t(77), gap > 1 ? gap - 1 : 1, uint64_t(4096)})
        plans.push_back(ChunkPlan(container.size(), chunk));
      plans.push_back(ChunkPlan(container.size(), 0, static_cast<uint32_t>(size)));
      plans.push_back(BoundaryPlan(container));
      for (size_t i = 0; i < plans.size(); ++i) {
        SCOPED_TRACE(Describe(s, size, plans[i][0]) + " plan " + std::to_string(i));
        File& f = NewFile(plain.size());
        EXPECT_EQ(Run(f, container, plans[i]), KSRSD::kRequestPending);
        EXPECT_TRUE(f.output == plain);
        EXPECT_TRUE(f.task.WaitForUpdates(1));
      }
    }
  }
}

// The profiles as the default attribute writes them: 64 KiB blocks with a
// 16-byte alignment, and an incompressible (stored) middle block.
TEST_F(BlockProfilePipelineTest, DefaultBlocksInEveryChunking) {
  constexpr uint64_t B = 65536;
  for (const Profile* profile : {&kEdge, &kPs4}) {
    for (uint64_t size : {uint64_t(1), B - 1, B, B + 1, 2 * B, 3 * B + 10}) {
      const Bytes plain = blocktest::Mixed(size, B);
      const Bytes container = blocktest::WriteContainer(plain, blocktest::Attribute(*profile));
      ASSERT_FALSE(container.empty());
      const Layout layout = LayoutOf(container);
      const uint64_t gap = layout.FirstGap();
      std::vector<std::vector<uint64_t>> plans;
      for (uint64_t chunk : {uint64_t(77), gap > 1 ? gap - 1 : 1, uint64_t(4096), uint64_t(65536)})
        plans.push_back(ChunkPlan(container.size(), chunk));
      plans.push_back(ChunkPlan(container.size(), 0, static_cast<uint32_t>(size) + 5));
      plans.push_back(BoundaryPlan(container));
      // Single bytes through the head, the table and the first block's
      // start, then random pieces.
      std::vector<uint64_t> single = ChunkPlan(std::min<uint64_t>(container.size(), layout.dataOffset + 600), 1);
      const uint64_t done = single.size();
      for (uint64_t n : ChunkPlan(container.size() - done, 0, 41))
        single.push_back(n);
      plans.push_back(single);
      for (size_t i = 0; i < plans.size(); ++i) {
        SCOPED_TRACE(Describe({profile, 65536, 16}, size, plans[i][0]) + " plan " + std::to_string(i));
        File& f = NewFile(plain.size());
        EXPECT_EQ(Run(f, container, plans[i]), KSRSD::kRequestPending);
        EXPECT_TRUE(f.output == plain);
      }
    }
  }
}

} // namespace

// A damaged table, head or block fails the file with the read error, in
// every chunking, and the unit it held serves the next file. Raw deflate
// carries no check, so damage inside an "EDGE" block may decode to other
// bytes of the right length; those cases are "PS4D" only, whose blocks end
// with a checksum.
TEST_F(BlockProfilePipelineTest, DamagedContainersFailTheFile) {
  for (const Profile* profile : {&kEdge, &kPs4}) {
    constexpr uint32_t B = 1024;
    const bool checked = profile == &kPs4;
    // Four blocks: compressed, stored, compressed, and a compressed last one.
    const Bytes plain = blocktest::Mixed(3 * B + 600, B);
    const Bytes good = blocktest::WriteContainer(plain, blocktest::Configured(*profile, B, 64));
    ASSERT_FALSE(good.empty());
    const Layout l = LayoutOf(good);
    ASSERT_EQ(l.blocks.size(), 4u);
    ASSERT_GT(l.FirstGap(), 0u);
    const uint64_t table = l.tableOffset;
    auto entry = [&](uint32_t i, uint32_t field) { return table + 36 + 16 * i + field; };
    auto withBE32 = [&](uint64_t at, uint32_t value) {
      Bytes b = good;
      KSCM::StoreBE32(b.data() + at, value);
      return b;
    };
    auto withBE64 = [&](uint64_t at, uint64_t value) {
      Bytes b = good;
      KSCM::StoreBE64(b.data() + at, value);
      return b;
    };
    auto flipped = [&](uint64_t at) {
      Bytes b = good;
      b[at] ^= 0x5A;
      return b;
    };
    auto cut = [&](uint64_t n) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
    const uint64_t offset1 = KSCM::LoadBE64(good.data() + entry(1, 0));
    const uint32_t stored0 = KSCM::LoadBE32(good.data() + entry(0, 8));
    const Layout::Block& first = l.blocks.front();
    const Layout::Block& last = l.blocks.back();
    struct Case {
      const char* what;
      Bytes data;
      uint64_t outputSize;
      bool needsCheck = false;
    };
    const uint64_t n = plain.size();
    const std::vector<Case> cases = {
        {"block 1 placed past the data", withBE64(entry(1, 0), offset1 + 64 * 1000), n},
        {"block 1 placed inside block 0", withBE64(entry(1, 0), 16), n},
        {"block 1 placed far beyond any file", withBE64(entry(1, 0), 0x7FFFFFFFFFFF0000ull), n},
        {"block 0 one byte short", withBE32(entry(0, 8), stored0 - 1), n},
        {"block 0 one byte long", withBE32(entry(0, 8), stored0 + 1), n},
        {"block 0 huge", withBE32(entry(0, 8), 0x7FFFFFF0u), n},
        {"compressed block 0 taken as stored", withBE32(entry(0, 12), 0), n},
        {"stored block 1 taken as compressed", withBE32(entry(1, 12), 1), n},
        {"one block more than written", withBE32(table + 28, 5), n},
        {"block size doubled", withBE32(table + 16, 2 * B), n},
        {"last block size wrong", withBE32(table + 20, 9), n},
        {"table magic", flipped(table), n},
        {"attribute chunk size", withBE32(table - 4, 0x00FFFFFFu), n},
        {"data offset beyond the head", withBE32(20, 0x7FFFFFF0u), n},
        {"first byte of block 0", flipped(first.start), n},
        {"first byte of the last block", flipped(last.start), n},
        {"middle of block 0", flipped(first.start + first.stored / 2), n, true},
        {"end of block 0", flipped(first.start + first.stored - 1), n, true},
        {"end of the last block", flipped(last.start + last.stored - 1), n, true},
        {"cut inside the table", cut(table + 40), n},
        {"cut inside block 0", cut(first.start + 10), n},
        {"cut in block 0's padding", cut(first.start + first.stored + 1), n},
        {"cut inside the stored block", cut(l.blocks[1].start + 100), n},
        {"cut inside the last block", cut(last.start + last.stored - 1), n},
        {"more declared than stored", withBE32(28, static_cast<uint32_t>(n + 100)), n + 100},
        {"less declared than stored", withBE32(28, static_cast<uint32_t>(n - 100)), n - 100},
        {"one byte less declared than stored", withBE32(28, static_cast<uint32_t>(n - 1)), n - 1},
    };
    for (const Case& c : cases) {
      if (c.needsCheck && !checked) continue;
      for (uint64_t chunk : {uint64_t(1), uint64_t(13), uint64_t(65536)}) {
        SCOPED_TRACE(std::string(profile->name) + ": " + c.what + " / " + std::to_string(chunk));
        File& f = NewFile(c.outputSize);
        EXPECT_EQ(Run(f, c.data, ChunkPlan(c.data.size(), chunk)), KSRSD::kRequestReadError);
      }
    }
    File& after = NewFile(plain.size());
    EXPECT_EQ(Run(after, good, ChunkPlan(good.size(), 100)), KSRSD::kRequestPending);
    EXPECT_TRUE(after.output == plain);
  }
}

// Blocks of 256 KiB whose stored bytes span several 64 KiB chunks: a chunk
// that ends 64 KiB into a block's bytes (the most one source read takes)
// does not end the block.
TEST_F(BlockProfilePipelineTest, ChunkEndsInsideLargeBlocksAreNotBlockEnds) {
  constexpr uint32_t B = 262144;
  const Bytes plain = blocktest::HalfCompressible(2 * B + 5);
  const Bytes container = blocktest::WriteContainer(plain, blocktest::Configured(kEdge, B, 16));
  ASSERT_FALSE(container.empty());
  const Layout layout = LayoutOf(container);
  ASSERT_GT(layout.blocks[0].stored, 2u * 65536u);
  // Chunks that start exactly at the first block, so that they end 64 KiB
  // and 128 KiB into it.
  std::vector<uint64_t> aligned = ChunkPlan(layout.dataOffset, 4096);
  for (uint64_t n : ChunkPlan(container.size() - layout.dataOffset, 65536))
    aligned.push_back(n);
  for (const std::vector<uint64_t>& plan :
       {aligned, ChunkPlan(container.size(), 65536), BoundaryPlan(container), ChunkPlan(container.size(), 0, 5)}) {
    File& f = NewFile(plain.size());
    EXPECT_EQ(Run(f, container, plan), KSRSD::kRequestPending);
    EXPECT_TRUE(f.output == plain);
  }
}

// A full output is not the end of the data, whatever the profile: bytes
// beyond the declared size, or a check that fails after the last plain byte
// (in a chunk of its own), fail the file.
TEST_F(BlockProfilePipelineTest, FullOutputIsNotTheEndOfTheData) {
  const Bytes plain = dcxtest::Text(5000);
  for (const char* attribute : {kDeflate, "algorithm=deflate_ps4;level=6"}) {
    const Bytes good = blocktest::WriteContainer(plain, attribute);
    ASSERT_FALSE(good.empty());
    // Where the zlib check ends: the end of the data, or of the one block.
    const bool blocks = std::string(attribute) != kDeflate;
    const uint64_t checkEnd = blocks ? LayoutOf(good).blocks[0].start + LayoutOf(good).blocks[0].stored : good.size();
    Bytes badCheck = good;
    badCheck[checkEnd - 1] ^= 0x01;
    Bytes lessDeclared = good;
    KSCM::StoreBE32(lessDeclared.data() + 28, static_cast<uint32_t>(plain.size() - 1));
    // The check's four bytes arrive one by one after the rest.
    std::vector<uint64_t> tailApart = {checkEnd - 4, 1, 1, 1, 1};
    if (good.size() > checkEnd) tailApart.push_back(good.size() - checkEnd);
    struct Case {
      const char* what;
      const Bytes& data;
      uint64_t outputSize;
      int32_t status;
    };
    for (const Case& c : {Case{"good", good, plain.size(), KSRSD::kRequestPending},
                          Case{"bad check", badCheck, plain.size(), KSRSD::kRequestReadError},
                          Case{"one byte less declared", lessDeclared, plain.size() - 1, KSRSD::kRequestReadError}}) {
      for (const std::vector<uint64_t>& plan : {tailApart, ChunkPlan(c.data.size(), 65536)}) {
        SCOPED_TRACE(std::string(attribute) + ": " + c.what + " / " + std::to_string(plan.size()) + " chunks");
        File& f = NewFile(c.outputSize);
        EXPECT_EQ(Run(f, c.data, plan), c.status);
        if (c.status == KSRSD::kRequestPending) {
          EXPECT_TRUE(f.output == plain);
        }
      }
    }
  }
}
