// Implements KSSeekTableView: the reading half shared by the seek-table readers of the three block families.
#include "engine/compression/KSSeekTableView.h"

#include <cstring>

#include "engine/compression/KSBigEndian.h"
#include "engine/compression/dcx/KSDcxHeader.h"

namespace KSCM::detail {

namespace {
constexpr uint32_t kEntrySize = 16;
} // namespace

SeekTableView::SeekTableView(const SeekTableLayout& layout, const uint8_t* table, uint64_t available)
    : layout_(layout), table_(table), available_(table ? available : 0) {
  valid_ = Check();
}

uint32_t ProbeSeekTableVersion(const SeekTableLayout& layout, const uint8_t* table, uint64_t available) {
  if (!table || available < 8 || std::memcmp(table, layout.magic, 4) != 0) return 0;
  return LoadBE32(table + 4);
}

uint32_t SeekTableView::HeaderField(uint32_t at) const {
  return available_ >= layout_.headerSize ? LoadBE32(table_ + at) : 0;
}

uint16_t SeekTableView::GetAlignment() const {
  if (layout_.alignmentAt < 0 || available_ < layout_.headerSize) return 0;
  return LoadBE16(table_ + layout_.alignmentAt);
}

uint32_t SeekTableView::GetLastBlockSize() const {
  return layout_.lastBlockSizeAt < 0 ? 0 : HeaderField(static_cast<uint32_t>(layout_.lastBlockSizeAt));
}

uint64_t SeekTableView::OffsetOf(uint32_t index) const {
  return LoadBE64(table_ + layout_.headerSize + static_cast<uint64_t>(index) * kEntrySize);
}

uint32_t SeekTableView::StoredSizeOf(uint32_t index) const {
  return LoadBE32(table_ + layout_.headerSize + static_cast<uint64_t>(index) * kEntrySize + 8);
}

uint32_t SeekTableView::FlagsOf(uint32_t index) const {
  const uint32_t at = layout_.hasStoredSize ? 12 : 8;
  return LoadBE32(table_ + layout_.headerSize + static_cast<uint64_t>(index) * kEntrySize + at);
}

uint64_t SeekTableView::Padded(uint64_t size) const { return AlignUp(size, GetAlignment()); }

bool SeekTableView::Check() const {
  if (available_ < layout_.headerSize) return false;
  if (std::memcmp(table_, layout_.magic, 4) != 0 || std::memcmp(table_ + 4, layout_.version, 4) != 0) return false;
  const uint64_t n = GetBlockCount();
  const uint64_t blockSize = GetBlockSize();
  if (n == 0 || blockSize == 0) return false;
  if (GetHeaderSize() != layout_.headerSize || GetEntrySize() != kEntrySize) return false;
  const uint64_t tableSize = layout_.headerSize + n * kEntrySize;
  if (tableSize > available_ || GetTableSize() != tableSize) return false;
  const uint32_t lastBlockSize = GetLastBlockSize();
  if (layout_.lastBlockSizeAt >= 0 && (lastBlockSize == 0 || lastBlockSize > blockSize)) return false;
  // Compressed data is addressed with 32 bits (its size sits in the size
  // chunk), so no block may reach beyond that.
  uint64_t end = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t offset = OffsetOf(i);
    if (offset < end || offset > UINT32_MAX) return false;
    if (!layout_.hasStoredSize) {
      // Without stored sizes a block only has to start after the previous one.
      end = offset + 1;
      continue;
    }
    const uint32_t stored = StoredSizeOf(i);
    if (stored == 0) return false;
    if ((FlagsOf(i) & 1) == 0) {
      // A stored block holds its plain bytes as they are: a whole block, or
      // at most one for the last.
      const uint64_t plain = i + 1 < n ? blockSize : (lastBlockSize ? lastBlockSize : blockSize);
      if (i + 1 < n ? stored != plain : stored > plain) return false;
    }
    end = offset + Padded(stored);
    if (end > UINT32_MAX + uint64_t{1}) return false;
  }
  return true;
}

int64_t SeekTableView::BlockOf(int64_t pos) const {
  if (!valid_ || pos < 0) return -1;
  const int64_t index = pos / static_cast<int64_t>(GetBlockSize());
  return index < static_cast<int64_t>(GetBlockCount()) ? index : -1;
}

bool SeekTableView::GetBlockStart(int64_t pos, uint64_t* offset, int64_t* plainStart) const {
  const int64_t index = BlockOf(pos);
  if (index < 0) return false;
  *offset = OffsetOf(static_cast<uint32_t>(index));
  *plainStart = index * static_cast<int64_t>(GetBlockSize());
  return true;
}

bool SeekTableView::GetNextBlockStart(int64_t pos, uint64_t* offset, int64_t* plainStart) const {
  const int64_t index = BlockOf(pos);
  if (index < 0 || index + 1 >= static_cast<int64_t>(GetBlockCount())) return false;
  *offset = OffsetOf(static_cast<uint32_t>(index + 1));
  *plainStart = (index + 1) * static_cast<int64_t>(GetBlockSize());
  return true;
}

bool SeekTableView::GetRemainingInBlock(uint64_t* count, int64_t pos, uint64_t compressedPosition, bool padded) const {
  const int64_t index = BlockOf(pos);
  if (index < 0 || !layout_.hasStoredSize) return false;
  const uint64_t offset = OffsetOf(static_cast<uint32_t>(index));
  uint64_t stored = StoredSizeOf(static_cast<uint32_t>(index));
  if (padded) stored = Padded(stored);
  const uint64_t start = compressedPosition > offset ? compressedPosition : offset;
  *count = offset + stored > start ? offset + stored - start : 0;
  return true;
}

bool SeekTableView::IsLastBlock(int64_t pos) const {
  if (!valid_) return false;
  const int64_t index = pos < 0 ? 0 : pos / static_cast<int64_t>(GetBlockSize());
  return static_cast<uint64_t>(index) >= GetBlockCount() - 1u;
}

bool SeekTableView::IsCompressed(int64_t pos) const {
  const int64_t index = BlockOf(pos);
  return index >= 0 && (FlagsOf(static_cast<uint32_t>(index)) & 1) != 0;
}

bool SeekTableView::IsCompressedAt(int32_t index, bool* flag) const {
  if (!valid_ || index < 0 || static_cast<uint32_t>(index) >= GetBlockCount()) return false;
  *flag = (FlagsOf(static_cast<uint32_t>(index)) & 1) != 0;
  return true;
}

bool SeekTableView::GetOffsetAt(int32_t index, uint64_t* offset) const {
  if (!valid_ || index < 0 || static_cast<uint32_t>(index) >= GetBlockCount()) return false;
  *offset = OffsetOf(static_cast<uint32_t>(index));
  return true;
}

bool SeekTableView::GetStoredSizeAt(int32_t index, uint32_t* size) const {
  if (!valid_ || !layout_.hasStoredSize || index < 0 || static_cast<uint32_t>(index) >= GetBlockCount()) return false;
  *size = StoredSizeOf(static_cast<uint32_t>(index));
  return true;
}

bool SeekTableView::GetPaddedSizeAt(int32_t index, uint64_t* size) const {
  uint32_t stored = 0;
  if (!GetStoredSizeAt(index, &stored)) return false;
  *size = Padded(stored);
  return true;
}

bool SeekTableView::GetPaddingAt(int32_t index, uint32_t* count) const {
  uint32_t stored = 0;
  if (!GetStoredSizeAt(index, &stored)) return false;
  *count = static_cast<uint32_t>(Padded(stored) - stored);
  return true;
}

} // namespace KSCM::detail
