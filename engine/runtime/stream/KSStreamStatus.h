#pragma once
// Status values shared by every stream and file operator, and the seek
// origins of the seekable streams.
#include <cstdint>

namespace KSIO {

constexpr int32_t KS_IO_OK = 0;
constexpr int32_t KS_IO_NO_MORE_ENTRIES = 1;
constexpr int32_t KS_IO_ERROR = -1;
constexpr int32_t KS_IO_UNSUPPORTED = -2;
constexpr int32_t KS_IO_ACCESS_DENIED = -3;
constexpr int32_t KS_IO_NOT_OPEN = -4;
constexpr int32_t KS_IO_BUSY = -5;
constexpr int32_t KS_IO_READ_ONLY = -6;
constexpr int32_t KS_IO_NOT_A_FOLDER = -8;
constexpr int32_t KS_IO_ASYNC_PENDING = -9;
constexpr int32_t KS_IO_SHORT_WRITE = -12;
constexpr int32_t KS_IO_OUT_OF_MEMORY = -13;
constexpr int32_t KS_IO_ARCHIVE_READ_ONLY = -15;
constexpr int32_t KS_IO_FOLDER_NOT_EMPTY = -17;

constexpr int32_t KS_SEEK_BEGIN = 0;
constexpr int32_t KS_SEEK_CURRENT = 1;
constexpr int32_t KS_SEEK_END = 2;

// Single transfers stay below this size.
constexpr uint64_t KS_IO_TRANSFER_LIMIT = 0x80000000u;

} // namespace KSIO
