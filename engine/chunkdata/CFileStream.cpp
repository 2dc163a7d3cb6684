// This file implements the windowed stdio file stream.
#include "engine/chunkdata/CFileStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "engine/chunkdata/BWLibBinHooks.h"
#include "engine/chunkdata/BWLibBinHostPath.h"
#include "platform/os/fs/File.h"

namespace BWLibBin {
namespace {

int64_t FileLength(FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  return std::ftell(file);
}

int32_t ErrorOrIo() { return errno != 0 ? errno : EIO; }

constexpr int64_t kUnknownPosition = -1;

} // namespace

CFileStream::CFileStream(int32_t windowSize) : windowSize_(std::max<int32_t>(windowSize, 1)) {}

CFileStream::~CFileStream() = default;

bool CFileStream::MoveFileTo(int64_t offset) {
  // Every seek of an unbuffered FILE is a system call; after its own reads
  // the stream knows where its FILE stands.
  if (offset == filePosition_) return true;
  if (std::fseek(file_, offset, SEEK_SET) != 0) {
    filePosition_ = kUnknownPosition;
    return false;
  }
  filePosition_ = offset;
  return true;
}

size_t CFileStream::ReadFile(void* to, size_t n) {
  const size_t got = std::fread(to, 1, n, file_);
  filePosition_ = got == n ? filePosition_ + static_cast<int64_t>(got) : kUnknownPosition;
  std::clearerr(file_);
  return got;
}

bool CFileStream::Open(const char* path, const char* mode) {
  if (file_) Close();
  std::string host;
  if (!path || !ToHostPath(path, static_cast<int32_t>(std::min<size_t>(std::strlen(path), INT32_MAX)), host)) {
    lastError_ = ENOENT;
    return false;
  }
  errno = 0;
  FILE* file = std::fopen(host.c_str(), mode);
  if (!file) {
    lastError_ = ErrorOrIo();
    return false;
  }
  // Every transfer is already a whole window; a second buffer would only copy.
  std::setvbuf(file, nullptr, _IONBF, 0);
  file_ = file;
  ownsFile_ = true;
  if (!MeasureAndRewind()) {
    std::fclose(file);
    file_ = nullptr;
    return false;
  }
  path_ = path;
  position_ = 0;
  return true;
}

bool CFileStream::MeasureAndRewind() {
  errno = 0;
  const int64_t length = FileLength(file_);
  if (length < 0) {
    lastError_ = ErrorOrIo();
    return false;
  }
  // Positions are 32-bit: a longer file could not be addressed.
  if (length > INT32_MAX) {
    lastError_ = EFBIG;
    return false;
  }
  size_ = static_cast<int32_t>(length);
  std::fseek(file_, 0, SEEK_SET);
  filePosition_ = 0;
  dirty_ = false;
  windowCount_ = 0;
  windowStart_ = 0;
  return true;
}

bool CFileStream::OpenRead(const char* path) { return Open(path, "rb"); }
bool CFileStream::OpenReadWrite(const char* path) { return Open(path, "r+b"); }
bool CFileStream::Create(const char* path) { return Open(path, "w+b"); }

bool CFileStream::OpenAppend(const char* path) {
  if (!OpenReadWrite(path)) return false;
  Seek(0, kSeekEnd);
  return true;
}

bool CFileStream::Attach(FILE* file) {
  if (!file) return false;
  if (file_) Close();
  const int64_t at = std::ftell(file);
  file_ = file;
  ownsFile_ = false;
  if (!MeasureAndRewind()) {
    file_ = nullptr;
    return false;
  }
  path_ = "";
  position_ = static_cast<int32_t>(std::clamp<int64_t>(at, 0, size_));
  return true;
}

CFString CFileStream::GetPath() const { return path_; }

bool CFileStream::WriteBack() {
  dirty_ = false;
  if (windowCount_ <= 0) return true;
  errno = 0;
  const bool ok =
      std::fseek(file_, windowStart_, SEEK_SET) == 0 &&
      std::fwrite(buffer_, 1, static_cast<size_t>(windowCount_), file_) == static_cast<size_t>(windowCount_);
  // Input may not follow output without a seek in between, so the next read
  // always positions the FILE again.
  filePosition_ = kUnknownPosition;
  // The bytes are lost to the file; the caller learns of it through
  // GetLastError instead of a later read finding stale data unexplained.
  if (!ok) lastError_ = ErrorOrIo();
  return ok;
}

void CFileStream::Refill(int32_t position) {
  const int32_t behind = windowSize_ / 5;
  int32_t start = std::max(0, position - behind);
  int32_t kept = 0;
  if (!buffer_) {
    buffer_ = AllocArray<unsigned char>(BufferSize());
  } else {
    if (dirty_) WriteBack();
    // Moving on from the current window keeps its last fifth and reads W new
    // bytes: stdio then sees only whole-window reads however the requests
    // straddle the window's end.
    const int32_t end = windowStart_ + windowCount_;
    if (position < end && end - behind <= position) start = end - behind;
    if (start >= windowStart_ && start < end && end - start <= behind) {
      kept = end - start;
      std::memmove(buffer_, buffer_ + (start - windowStart_), static_cast<size_t>(kept));
    }
  }
  dirty_ = false;
  size_t got = 0;
  if (MoveFileTo(static_cast<int64_t>(start) + kept))
    got = ReadFile(buffer_ + kept, static_cast<size_t>(BufferSize() - kept));
  windowStart_ = start;
  windowCount_ = kept + static_cast<int32_t>(got);
}

void CFileStream::ZeroGap(int32_t upTo) {
  if (upTo > windowCount_) std::memset(buffer_ + windowCount_, 0, static_cast<size_t>(upTo - windowCount_));
}

int32_t CFileStream::Read(void* destination, int32_t length) {
  if (!file_ || !destination || length <= 0) return 0;
  auto* to = static_cast<unsigned char*>(destination);
  int32_t total = 0;
  while (length > 0 && position_ < size_) {
    const int32_t windowEnd = windowStart_ + windowCount_;
    if (buffer_ && position_ >= windowStart_ && position_ < windowEnd) {
      const int32_t piece = std::min({length, windowEnd - position_, size_ - position_});
      std::memcpy(to, buffer_ + (position_ - windowStart_), static_cast<size_t>(piece));
      position_ += piece;
      to += piece;
      total += piece;
      length -= piece;
      continue;
    }
    if (length >= windowSize_) return total + ReadDirect(to, length);
    Refill(position_);
    // Nothing more on disk: the end of the file.
    if (position_ >= windowStart_ + windowCount_) break;
  }
  return total;
}

int32_t CFileStream::ReadDirect(unsigned char* to, int32_t length) {
  // A request of a whole window or more that the window does not hold goes
  // straight from the file to the caller; copying it through the window
  // would only cost a second pass over the bytes. The window stays as it was,
  // written back first so that the file holds its bytes.
  if (dirty_) WriteBack();
  const int32_t wanted = std::min(length, std::max(0, size_ - position_));
  if (wanted == 0 || !MoveFileTo(position_)) return 0;
  const size_t got = ReadFile(to, static_cast<size_t>(wanted));
  position_ += static_cast<int32_t>(got);
  return static_cast<int32_t>(got);
}

int32_t CFileStream::Write(const void* source, int32_t length) {
  if (!file_ || !source || length <= 0) return 0;
  // Positions never pass 2^31 - 1.
  length = std::min(length, INT32_MAX - position_);
  const auto* from = static_cast<const unsigned char*>(source);
  const int32_t requested = length;
  while (length > 0) {
    const int32_t piece = std::min(length, windowSize_);
    // Writing may use the whole buffer: a sequential writer then moves the
    // window once per W bytes.
    if (!buffer_ || position_ < windowStart_ || position_ + piece > windowStart_ + BufferSize()) Refill(position_);
    const int32_t at = position_ - windowStart_;
    if (at + piece > windowCount_) {
      // Bytes between the old end and the write are the file's zeros, not
      // what an earlier window left in the buffer.
      ZeroGap(at);
      windowCount_ = at + piece;
    }
    std::memcpy(buffer_ + at, from, static_cast<size_t>(piece));
    dirty_ = true;
    position_ += piece;
    size_ = std::max(size_, position_);
    from += piece;
    length -= piece;
  }
  return requested;
}

bool CFileStream::Seek(int32_t offset, int32_t origin) {
  int64_t target;
  switch (origin) {
  case kSeekBegin:
    target = offset;
    break;
  case kSeekCurrent:
    target = static_cast<int64_t>(position_) + offset;
    break;
  case kSeekEnd:
    target = static_cast<int64_t>(size_) + offset;
    break;
  default:
    return true;
  }
  if (target < 0 || target > INT32_MAX) return false;
  position_ = static_cast<int32_t>(target);
  return true;
}

void CFileStream::SetSize(int32_t size) {
  if (!file_ || size < 0) return;
  if (dirty_) WriteBack();
  filePosition_ = kUnknownPosition;
  errno = 0;
  const int64_t onDisk = FileLength(file_);
  if (onDisk >= 0 && size > onDisk) {
    static const unsigned char kZero = 0;
    if (std::fseek(file_, size - 1, SEEK_SET) != 0 || std::fwrite(&kZero, 1, 1, file_) != 1) lastError_ = ErrorOrIo();
  } else if (onDisk > size) {
    std::fflush(file_);
    const int descriptor = fileno(file_);
    uint64_t at = 0;
    if (descriptor < 0 || platform::os::SeekFile(descriptor, size, false, &at) != platform::os::FileError::None ||
        platform::os::TruncateFile(descriptor) != platform::os::FileError::None)
      lastError_ = EIO;
  }
  windowCount_ = std::clamp(size - windowStart_, 0, windowCount_);
  size_ = size;
  position_ = std::min(position_, size);
}

void CFileStream::Close() {
  if (!file_) return;
  if (buffer_ && dirty_) WriteBack();
  if (ownsFile_) {
    if (std::fclose(file_) != 0) lastError_ = ErrorOrIo();
  } else {
    std::fseek(file_, position_, SEEK_SET);
  }
  file_ = nullptr;
  FreeBlock(buffer_);
  buffer_ = nullptr;
  dirty_ = false;
  windowCount_ = 0;
  windowStart_ = 0;
}

} // namespace BWLibBin
