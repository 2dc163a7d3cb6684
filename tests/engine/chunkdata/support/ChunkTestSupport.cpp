// This file implements the chunk-data test helpers.
#include "tests/engine/chunkdata/support/ChunkTestSupport.h"

#include "engine/chunkdata/ItemTypes.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <stdexcept>

namespace chunktest {
namespace {

int scratchSerial = 0;

ssize_t CookieRead(void* cookie, char* buffer, size_t size) {
  auto* file = static_cast<CountingFile*>(cookie);
  // An unbuffered cookie FILE hands a read to the callback one byte at a
  // time; every read of the stream under test follows a seek, so the bytes
  // between two seeks make one read.
  if (!file->readOpen) {
    file->reads.push_back(0);
    file->served.push_back(0);
    file->readOpen = true;
  }
  file->reads.back() += size;
  const int64_t available = static_cast<int64_t>(file->bytes.size()) - file->position;
  const size_t n = available <= 0 ? 0 : std::min<size_t>(size, static_cast<size_t>(available));
  if (n > 0) std::memcpy(buffer, file->bytes.data() + file->position, n);
  file->position += static_cast<int64_t>(n);
  file->served.back() += n;
  return static_cast<ssize_t>(n);
}

ssize_t CookieWrite(void* cookie, const char* buffer, size_t size) {
  auto* file = static_cast<CountingFile*>(cookie);
  file->readOpen = false;
  file->writes.push_back(size);
  const size_t end = static_cast<size_t>(file->position) + size;
  if (file->bytes.size() < end) file->bytes.resize(end, 0);
  std::memcpy(file->bytes.data() + file->position, buffer, size);
  file->position += static_cast<int64_t>(size);
  return static_cast<ssize_t>(size);
}

int CookieSeek(void* cookie, off64_t* offset, int whence) {
  auto* file = static_cast<CountingFile*>(cookie);
  file->readOpen = false;
  int64_t base = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? file->position
                                      : static_cast<int64_t>(file->bytes.size());
  if (base + *offset < 0) return -1;
  file->position = base + *offset;
  *offset = file->position;
  return 0;
}

int CookieClose(void*) { return 0; }

int64_t allocations = 0;
size_t largest = 0;
int64_t failAfter = -1;
BWLibBin::AllocHookFunction savedAlloc = nullptr;

void* CountingAlloc(size_t size) {
  if (failAfter == 0) throw std::bad_alloc();
  if (failAfter > 0) --failAfter;
  ++allocations;
  largest = std::max(largest, size);
  return savedAlloc(size);
}

} // namespace

ScratchFolder::ScratchFolder() {
  path_ = std::filesystem::temp_directory_path() /
          ("chunkdata_test_" + std::to_string(std::random_device{}()) + "_" + std::to_string(++scratchSerial));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

CountingFile::CountingFile() {
  cookie_io_functions_t functions{CookieRead, CookieWrite, CookieSeek, CookieClose};
  file_ = fopencookie(this, "w+", functions);
  if (!file_) throw std::runtime_error("fopencookie failed");
  std::setvbuf(file_, nullptr, _IONBF, 0);
}

CountingFile::~CountingFile() { std::fclose(file_); }

AllocationCounter::AllocationCounter() {
  allocations = 0;
  largest = 0;
  failAfter = -1;
  savedAlloc = BWLibBin::AllocHook;
  BWLibBin::AllocHook = CountingAlloc;
}

AllocationCounter::~AllocationCounter() { BWLibBin::AllocHook = savedAlloc; }

int64_t AllocationCounter::Count() const { return allocations; }

size_t AllocationCounter::Largest() const { return largest; }

void AllocationCounter::FailAfter(int64_t n) { failAfter = n; }

Bytes StreamBytes(BWLibBin::CMemoryStream& stream) {
  const uint8_t* block = stream.GetBlock();
  return Bytes(block, block + stream.GetSize());
}

Bytes WriteChunk(BWLibBin::CChunk& chunk) {
  BWLibBin::CMemoryStream stream;
  stream.Create(0, 256);
  if (!chunk.Write(stream)) throw std::runtime_error("chunk write failed");
  Bytes all = StreamBytes(stream);
  all.resize(static_cast<size_t>(chunk.GetEndOffset()));
  return all;
}

bool ReadChunk(BWLibBin::CChunk& chunk, const Bytes& bytes, bool deferred) {
  Bytes copy(bytes);
  BWLibBin::CMemoryStream stream;
  stream.Attach(copy.data(), static_cast<int32_t>(copy.size()));
  return deferred ? chunk.ReadDeferred(stream) : chunk.Read(stream);
}

namespace {

using namespace BWLibBin;

template <class T> T* Item() { return static_cast<T*>(CreateItem(T::kType)); }

CChunk* Leaf(uint32_t id, bool bigEndian, int32_t seed) {
  auto* chunk = New<CChunk>(id, bigEndian);
  auto* u16 = Item<CL_ITEM_U16>();
  u16->SetValue(static_cast<uint16_t>(0x1234 + seed));
  chunk->AppendItem(u16);
  auto* text = Item<CL_ITEM_TEXT_VARIABLE>();
  text->Assign("leaf", 4);
  chunk->AppendItem(text);
  auto* vec = Item<CL_ITEM_F64x3>();
  vec->GetComponents()[0] = 0.5 * seed;
  vec->GetComponents()[2] = -1.0;
  chunk->AppendItem(vec);
  return chunk;
}

} // namespace

BWLibBin::CChunk* BuildReferenceTree(int32_t bulk) {
  auto* root = New<CChunk>(0x54534554u, false);
  auto* s8 = Item<CL_ITEM_S8>();
  s8->SetValue(-3);
  root->AppendItem(s8);
  auto* u32 = Item<CL_ITEM_U32>();
  u32->SetValue(0xDEADBEEF);
  root->AppendItem(u32);
  auto* f32 = Item<CL_ITEM_F32>();
  f32->SetValue(1.25f);
  root->AppendItem(f32);
  auto* u8x16 = Item<CL_ITEM_U8x16>();
  for (int i = 0; i < 16; ++i)
    u8x16->GetComponents()[i] = static_cast<uint8_t>(i * 9);
  root->AppendItem(u8x16);
  auto* floats = Item<CL_ITEM_F32_ARRAY_VARIABLE>();
  floats->SetCount(bulk / 4);
  for (int32_t i = 0; i < bulk / 4; ++i)
    floats->SetAt(i, static_cast<float>(i) * 0.25f);
  root->AppendItem(floats);
  auto* shorts = Item<CL_ITEM_S16_ARRAY_FIXED>();
  const int16_t values[3] = {-1, 2, 300};
  shorts->Assign(values, 3);
  root->AppendItem(shorts);
  auto* binary = Item<CL_ITEM_BINARY_FIXED>();
  const uint8_t blob[3] = {0x00, 0x01, 0xFF};
  binary->Assign(blob, 3);
  root->AppendItem(binary);
  auto* strings = Item<CL_ITEM_TEXT_FIXED_ARRAY_VARIABLE>();
  strings->SetRowCount(3);
  strings->GetRows().SetRow(0, "one", 4);
  strings->GetRows().SetRow(1, "", 1);
  strings->GetRows().SetRow(2, "three", 6);
  root->AppendItem(strings);
  auto* vectors = Item<CL_ITEM_U16x3_ARRAY_VARIABLE>();
  vectors->SetRowCount(2);
  const uint16_t row[6] = {1, 2, 3, 4, 5, 6};
  vectors->GetRows().SetRow(0, row, 6);
  vectors->GetRows().SetRow(1, row, 3);
  root->AppendItem(vectors);
  auto* single = Item<CL_ITEM_CHUNK>();
  CChunk* bigEndian = Leaf(0x42450000u, true, 1);
  auto* inner = Item<CL_ITEM_CHUNK>();
  inner->SetChunk(Leaf(0x4C450000u, false, 2));
  bigEndian->AppendItem(inner);
  single->SetChunk(bigEndian);
  root->AppendItem(single);
  auto* array = Item<CL_ITEM_CHUNK_ARRAY_VARIABLE>();
  for (int i = 0; i < 3; ++i)
    array->Append(Leaf(0x41520000u + static_cast<uint32_t>(i), i == 1, 3 + i));
  array->Append(New<CChunk>(0x454D5054u, false));
  root->AppendItem(array);
  auto* f64 = Item<CL_ITEM_F64>();
  f64->SetValue(-0.0);
  root->AppendItem(f64);
  return root;
}

Bytes NestedChunkBytes(int32_t depth) {
  // Each level: header (16) + type code 1 + 3 padding bytes, then the next
  // chunk; sizes are left 0 (readers ignore them).
  Bytes bytes;
  for (int32_t level = 0; level <= depth; ++level) {
    const uint8_t count = level < depth ? 1 : 0;
    const uint8_t header[16] = {0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(level), 0, 0, 0, count, 0, 0, 0};
    bytes.insert(bytes.end(), header, header + 16);
    if (count) bytes.insert(bytes.end(), {0x01, 0, 0, 0});
  }
  return bytes;
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace chunktest
