// This file implements the chunk-data test helpers.
#include "tests/engine/chunkdata/support/ChunkTestSupport.h"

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

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace chunktest
