// Reading archive entries through the mounted devices by engine path (KSFile
// and a file input stream in 64 KiB reads) against the least work that gets
// the same bytes: positioned reads of the entries' ranges of the data file,
// and for deflated entries those reads plus zlib, once as a single inflate
// per entry and once streamed in the pieces a file reader asks for. Each
// archive is a split pair in a temporary host folder; every pass opens and
// reads each entry once, from the page cache after the first pass, so the
// difference is the devices' own cost, file opening included.
//
// BND4 and BND3 pairs, each mounted the way the game mounts them (a name
// index, one data file shared by all files; one BND4 pair also with a data
// file binding per open file). Stored pairs: 256 entries of 256 KiB
// (64 MiB). Deflated pairs: 64 entries of 256 KiB plain text.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/io/archive/bnd3/KSBinder3FileDevice.h"
#include "engine/io/archive/bnd4/device/KSBinder4FileDevice.h"
#include "engine/io/device/KSHostPath.h"
#include "engine/io/file/KSFile.h"
#include "engine/io/file/KSFileInputStream.h"
#include "engine/io/fs/KSFileSystem.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "platform/os/fs/Directory.h"
#include "platform/os/fs/File.h"
// The image builders' sources are compiled into this binary by the lookup
// benchmarks (io_bnd3.cpp, io_bnd4.cpp); only their declarations are needed here.
#include "tests/engine/io/archive/support/Bnd3ImageBuilder.h"
#include "tests/engine/io/archive/support/Bnd4ImageBuilder.h"

namespace {

constexpr uint32_t kChunk = 64 * 1024;
constexpr uint32_t kStoredEntries = 256;
constexpr uint32_t kPackedEntries = 64;
constexpr uint32_t kEntrySize = 256 * 1024;

using Bytes = std::vector<uint8_t>;

// Words from a small vocabulary in a fixed pseudo-random order: text that
// deflates to about a third, like the game's text and script data.
std::string EntryText(uint32_t size, uint32_t seed) {
  static const char* const kWords[] = {"chr ", "map ", "param ", "0x1F ", "event ", "flag ", "\n", "sound ",
                                       "11 ",  "237 ", "ai ",    "obj ",  "msg ",   "lua ",  "= ", "; "};
  std::string text;
  text.reserve(size + 8);
  uint32_t x = seed * 2654435761u + 1;
  while (text.size() < size) {
    x = x * 1664525u + 1013904223u;
    text += kWords[x >> 28];
    if ((x & 0xFF) == 0) text += std::to_string(x);
  }
  text.resize(size);
  return text;
}

Bytes Deflate(const std::string& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(plain.data()), plain.size(), 6) != Z_OK) std::abort();
  out.resize(size);
  return out;
}

void WriteHostFile(const std::string& path, const uint8_t* data, uint64_t size) {
  int32_t handle = -1;
  if (platform::os::OpenFile(path.c_str(), platform::os::kFileWrite | platform::os::kFileCreate, &handle) !=
      platform::os::FileError::None)
    std::abort();
  for (uint64_t at = 0; at < size;) {
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(size - at, 1u << 24));
    uint32_t done = 0;
    if (platform::os::WriteFile(handle, data + at, piece, &done) != platform::os::FileError::None || done == 0)
      std::abort();
    at += done;
  }
  platform::os::CloseFile(handle);
}

std::u16string Wide(const std::string& host) {
  KSTX::KSWString wide(KSGetRuntimeHeapAllocator());
  if (!KSIOD::FromHostText(host, wide)) std::abort();
  return std::u16string(wide.data(), wide.size());
}

// One entry of a written pair: its engine path and its range of the data file.
struct Entry {
  std::u16string path;
  uint64_t offset;
  uint64_t stored;
  uint64_t plain;
};

struct Pair {
  std::string bdt;
  std::vector<Entry> entries;
  uint64_t plainBytes = 0;
};

class Folder {
public:
  Folder() {
    if (!platform::os::CreateTemporaryFolder("morvath-bench-archive-", path_)) std::abort();
    path_ += '/';
  }
  ~Folder() { platform::os::RemoveTree(path_.c_str()); }
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

const Folder& BenchFolder() {
  static const Folder folder;
  return folder;
}

// Writes <name>.bhd and <name>.bdt and mounts the pair under the mount name.
Pair MountBnd3(const std::string& name, const char16_t* mount, uint32_t count, bool deflated) {
  bnd3test::Bnd3Options options;
  options.uncompressedSizes = true;
  bnd3test::Bnd3ImageBuilder builder(options);
  Pair pair;
  for (uint32_t i = 0; i < count; ++i) {
    const std::string plain = EntryText(kEntrySize, i + (deflated ? 1000 : 0));
    bnd3test::Bnd3Entry entry;
    entry.name = "data\\e" + std::to_string(i) + ".bin";
    if (deflated) {
      entry.data = Deflate(plain);
      entry.flags = 0xC0;
      entry.uncompressedSize = kEntrySize;
    } else {
      entry.data.assign(plain.begin(), plain.end());
    }
    builder.Add(std::move(entry));
  }
  const Bytes image = builder.Build();
  const bnd3test::Bnd3Layout& layout = builder.GetLayout();
  const std::string base = BenchFolder().Path() + name;
  WriteHostFile(base + ".bhd", image.data(), layout.headerRegion);
  WriteHostFile(base + ".bdt", image.data(), image.size());
  pair.bdt = base + ".bdt";
  for (uint32_t i = 0; i < count; ++i) {
    const std::string path = "/data/e" + std::to_string(i) + ".bin";
    pair.entries.push_back({std::u16string(mount) + u":" + std::u16string(path.begin(), path.end()),
                            layout.dataOffsets[i], builder.Entries()[i].data.size(), kEntrySize});
    pair.plainBytes += kEntrySize;
  }
  KSIO::KSBinderDeviceOptions deviceOptions;
  deviceOptions.flags = KSIO::KS_BINDER_DEVICE_NAME_TABLE | KSIO::KS_BINDER_DEVICE_SHARED_DATA;
  const std::u16string header = Wide(base + ".bhd");
  auto* device = KSNewObject<KSIO::KSBinder3FileDevice>(KSGetRuntimeHeapAllocator(), header.c_str(), &deviceOptions,
                                                        nullptr, 0, nullptr);
  if (!KSIO::KSFileSystem::Mount(mount, device, true)) std::abort();
  return pair;
}

const Pair& Bnd3Stored() {
  static const Pair pair = MountBnd3("stored3", u"b3s", kStoredEntries, false);
  return pair;
}

const Pair& Bnd3Packed() {
  static const Pair pair = MountBnd3("packed3", u"b3p", kPackedEntries, true);
  return pair;
}

// Writes a "BHF4" header as <name>.bhd, the stored bytes at the offsets it
// gives as <name>.bdt, and mounts the pair under the mount name.
Pair MountBnd4(const std::string& name, const char16_t* mount, uint32_t count, bool deflated,
               uint32_t flags = KSIO::KS_BINDER_DEVICE_NAME_TABLE | KSIO::KS_BINDER_DEVICE_SHARED_DATA) {
  bnd4test::Bnd4Options options;
  options.magic = "BHF4";
  options.uncompressedSize = true;
  options.hashTable = true;
  bnd4test::Bnd4ImageBuilder builder(options);
  Pair pair;
  for (uint32_t i = 0; i < count; ++i) {
    const std::string plain = EntryText(kEntrySize, i + (deflated ? 3000 : 2000));
    bnd4test::Bnd4Entry entry;
    const std::string inner = "data\\e" + std::to_string(i) + ".bin";
    entry.name.assign(inner.begin(), inner.end());
    if (deflated) {
      entry.data = Deflate(plain);
      entry.flags = 0xC0;
      entry.uncompressedSize = kEntrySize;
    } else {
      entry.data.assign(plain.begin(), plain.end());
    }
    builder.Add(std::move(entry));
  }
  const Bytes header = builder.Build();
  const bnd4test::Bnd4Layout& layout = builder.GetLayout();
  Bytes data;
  for (uint32_t i = 0; i < count; ++i) {
    data.resize(layout.dataOffsets[i]);
    data.insert(data.end(), builder.Entries()[i].data.begin(), builder.Entries()[i].data.end());
  }
  const std::string base = BenchFolder().Path() + name;
  WriteHostFile(base + ".bhd", header.data(), header.size());
  WriteHostFile(base + ".bdt", data.data(), data.size());
  pair.bdt = base + ".bdt";
  for (uint32_t i = 0; i < count; ++i) {
    const std::string path = "/data/e" + std::to_string(i) + ".bin";
    pair.entries.push_back({std::u16string(mount) + u":" + std::u16string(path.begin(), path.end()),
                            layout.dataOffsets[i], builder.Entries()[i].data.size(), kEntrySize});
    pair.plainBytes += kEntrySize;
  }
  KSIO::KSBinderDeviceOptions deviceOptions;
  deviceOptions.flags = flags;
  const std::u16string headerPath = Wide(base + ".bhd");
  auto* device =
      KSNewObject<KSIO::KSBinder4FileDevice>(KSGetRuntimeHeapAllocator(), headerPath.c_str(), &deviceOptions);
  if (!KSIO::KSFileSystem::Mount(mount, device, true)) std::abort();
  return pair;
}

const Pair& Bnd4Stored() {
  static const Pair pair = MountBnd4("stored4", u"b4s", kStoredEntries, false);
  return pair;
}

// The same archive with a data file binding per open file instead of one
// shared by all.
const Pair& Bnd4StoredOwnData() {
  static const Pair pair = MountBnd4("stored4own", u"b4o", kStoredEntries, false, KSIO::KS_BINDER_DEVICE_NAME_TABLE);
  return pair;
}

const Pair& Bnd4Packed() {
  static const Pair pair = MountBnd4("packed4", u"b4p", kPackedEntries, true);
  return pair;
}

// Every entry by engine path through the file system and its device.
void ReadThroughDevice(benchmark::State& state, const Pair& pair) {
  std::vector<char> buffer(kChunk);
  for (auto _ : state) {
    uint64_t total = 0;
    for (const Entry& entry : pair.entries) {
      KSIO::KSFile file(entry.path.c_str(), nullptr);
      KSIO::KSFileInputStream stream(&file, false);
      for (int32_t count; (count = stream.Read(buffer.data(), kChunk)) > 0;)
        total += static_cast<uint64_t>(count);
      benchmark::DoNotOptimize(buffer.data());
    }
    if (total != pair.plainBytes) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pair.plainBytes));
}

// The same ranges by positioned reads of the data file; deflated entries are
// then inflated, either in one zlib call into a buffer of their plain size,
// or streamed the way a file is read: 16 KiB of input at a time into 64 KiB
// output pieces.
enum class Inflate { kNone, kWhole, kStreamed };

uint64_t InflateStreamed(z_stream& z, int32_t handle, const Entry& entry, std::vector<uint8_t>& input,
                         std::vector<uint8_t>& output) {
  inflateReset(&z);
  uint64_t consumed = 0;
  int result = Z_OK;
  while (result == Z_OK) {
    if (z.avail_in == 0) {
      const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(input.size(), entry.stored - consumed));
      uint32_t done = 0;
      platform::os::ReadFileAt(handle, entry.offset + consumed, input.data(), piece, &done);
      if (done == 0) break;
      consumed += done;
      z.next_in = input.data();
      z.avail_in = done;
    }
    z.next_out = output.data();
    z.avail_out = kChunk;
    result = inflate(&z, Z_NO_FLUSH);
    benchmark::DoNotOptimize(output.data());
  }
  return z.total_out;
}

void ReadRanges(benchmark::State& state, const Pair& pair, Inflate mode) {
  std::vector<uint8_t> buffer(kEntrySize);
  std::vector<uint8_t> plain(kEntrySize);
  std::vector<uint8_t> input(16 * 1024);
  z_stream z{};
  inflateInit(&z);
  for (auto _ : state) {
    int32_t handle = -1;
    if (platform::os::OpenFile(pair.bdt.c_str(), platform::os::kFileRead, &handle) != platform::os::FileError::None) {
      state.SkipWithError("open failed");
      break;
    }
    uint64_t total = 0;
    for (const Entry& entry : pair.entries) {
      if (mode == Inflate::kStreamed) {
        total += InflateStreamed(z, handle, entry, input, plain);
        continue;
      }
      if (buffer.size() < entry.stored) buffer.resize(entry.stored);
      for (uint64_t at = 0; at < entry.stored;) {
        const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(kChunk, entry.stored - at));
        uint32_t done = 0;
        platform::os::ReadFileAt(handle, entry.offset + at, buffer.data() + at, piece, &done);
        if (done == 0) break;
        at += done;
        if (mode == Inflate::kNone) total += done;
      }
      if (mode == Inflate::kWhole) {
        uLongf size = static_cast<uLongf>(plain.size());
        if (uncompress(plain.data(), &size, buffer.data(), static_cast<uLong>(entry.stored)) == Z_OK) total += size;
      }
      benchmark::DoNotOptimize(buffer.data());
      benchmark::DoNotOptimize(plain.data());
    }
    platform::os::CloseFile(handle);
    if (total != pair.plainBytes) state.SkipWithError("short read");
  }
  inflateEnd(&z);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pair.plainBytes));
}

void BM_Bnd4Stored_Device(benchmark::State& state) { ReadThroughDevice(state, Bnd4Stored()); }
void BM_Bnd4Stored_DeviceOwnData(benchmark::State& state) { ReadThroughDevice(state, Bnd4StoredOwnData()); }
void BM_Bnd4Stored_ReadFileAt(benchmark::State& state) { ReadRanges(state, Bnd4Stored(), Inflate::kNone); }
void BM_Bnd4Deflated_Device(benchmark::State& state) { ReadThroughDevice(state, Bnd4Packed()); }
void BM_Bnd4Deflated_ReadFileAtInflate(benchmark::State& state) { ReadRanges(state, Bnd4Packed(), Inflate::kWhole); }
void BM_Bnd4Deflated_ReadFileAtInflateStreamed(benchmark::State& state) {
  ReadRanges(state, Bnd4Packed(), Inflate::kStreamed);
}
void BM_Bnd3Stored_Device(benchmark::State& state) { ReadThroughDevice(state, Bnd3Stored()); }
void BM_Bnd3Stored_ReadFileAt(benchmark::State& state) { ReadRanges(state, Bnd3Stored(), Inflate::kNone); }
void BM_Bnd3Deflated_Device(benchmark::State& state) { ReadThroughDevice(state, Bnd3Packed()); }
void BM_Bnd3Deflated_ReadFileAtInflate(benchmark::State& state) { ReadRanges(state, Bnd3Packed(), Inflate::kWhole); }
void BM_Bnd3Deflated_ReadFileAtInflateStreamed(benchmark::State& state) {
  ReadRanges(state, Bnd3Packed(), Inflate::kStreamed);
}

BENCHMARK(BM_Bnd4Stored_Device)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bnd4Stored_DeviceOwnData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bnd4Stored_ReadFileAt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bnd4Deflated_Device)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bnd4Deflated_ReadFileAtInflate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bnd4Deflated_ReadFileAtInflateStreamed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bnd3Stored_Device)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bnd3Stored_ReadFileAt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bnd3Deflated_Device)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bnd3Deflated_ReadFileAtInflate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bnd3Deflated_ReadFileAtInflateStreamed)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
