#pragma once
// Readers of the Edge family's "EgdT" seek table, versions 1.0.0
// (32-byte header) and 1.1.0 (36-byte header with the last block's plain
// size). Each block's stored bytes are followed by zero padding up to the
// table's alignment. A reader answers questions about a table in place; the
// table must outlive it.
#include <cstdint>

#include "engine/compression/KSSeekTableView.h"

namespace KSCM::Edge {

class EdgeCompressionSeekTableAccessorBase {
public:
  EdgeCompressionSeekTableAccessorBase() = default;
  EdgeCompressionSeekTableAccessorBase(const EdgeCompressionSeekTableAccessorBase&) = delete;
  EdgeCompressionSeekTableAccessorBase& operator=(const EdgeCompressionSeekTableAccessorBase&) = delete;
  virtual ~EdgeCompressionSeekTableAccessorBase() = default;

  virtual bool IsValid() = 0;
  virtual uint32_t GetHeaderSize() = 0;
  virtual uint32_t GetEntrySize() = 0;
  virtual uint32_t GetBlockSize() = 0;
  virtual uint32_t GetTableSize() = 0;
  virtual uint32_t GetBlockCount() = 0;
  virtual uint16_t GetAlignment() = 0;
  virtual bool GetBlockStart(int64_t pos, uint64_t* offset, int64_t* plainStart) = 0;
  virtual bool GetNextBlockStart(int64_t pos, uint64_t* offset, int64_t* plainStart) = 0;
  virtual bool GetRemainingInBlock(uint64_t* count, int64_t pos, uint64_t compressedPosition) = 0;
  // The same with the block's padding counted.
  virtual bool GetRemainingInBlockPadded(uint64_t* count, int64_t pos, uint64_t compressedPosition) = 0;
  virtual bool IsLastBlock(int64_t pos) = 0;
  virtual bool IsCompressedAt(int32_t index, bool* flag) = 0;
  virtual bool IsCompressed(int64_t pos) = 0;
  virtual bool GetOffsetAt(int32_t index, uint64_t* offset) = 0;
  virtual bool GetStoredSizeAt(int32_t index, uint32_t* size) = 0;
  virtual bool GetPaddedSizeAt(int32_t index, uint64_t* size) = 0;
  virtual bool GetPaddingAt(int32_t index, uint32_t* count) = 0;
  // 0 in version 1.0.0.
  virtual uint32_t GetLastBlockSize() = 0;
};

namespace detail {

extern const KSCM::detail::SeekTableLayout kEdgeSeekTable_1_0_0;
extern const KSCM::detail::SeekTableLayout kEdgeSeekTable_1_1_0;

template <const KSCM::detail::SeekTableLayout& Layout>
class EdgeSeekTableReader : public EdgeCompressionSeekTableAccessorBase {
public:
  EdgeSeekTableReader(const uint8_t* table, uint64_t available) : view_(Layout, table, available) {}

  bool IsValid() override { return view_.IsValid(); }
  uint32_t GetHeaderSize() override { return view_.GetHeaderSize(); }
  uint32_t GetEntrySize() override { return view_.GetEntrySize(); }
  uint32_t GetBlockSize() override { return view_.GetBlockSize(); }
  uint32_t GetTableSize() override { return view_.GetTableSize(); }
  uint32_t GetBlockCount() override { return view_.GetBlockCount(); }
  uint16_t GetAlignment() override { return view_.GetAlignment(); }
  bool GetBlockStart(int64_t pos, uint64_t* offset, int64_t* plainStart) override {
    return view_.GetBlockStart(pos, offset, plainStart);
  }
  bool GetNextBlockStart(int64_t pos, uint64_t* offset, int64_t* plainStart) override {
    return view_.GetNextBlockStart(pos, offset, plainStart);
  }
  bool GetRemainingInBlock(uint64_t* count, int64_t pos, uint64_t compressedPosition) override {
    return view_.GetRemainingInBlock(count, pos, compressedPosition, false);
  }
  bool GetRemainingInBlockPadded(uint64_t* count, int64_t pos, uint64_t compressedPosition) override {
    return view_.GetRemainingInBlock(count, pos, compressedPosition, true);
  }
  bool IsLastBlock(int64_t pos) override { return view_.IsLastBlock(pos); }
  bool IsCompressedAt(int32_t index, bool* flag) override { return view_.IsCompressedAt(index, flag); }
  bool IsCompressed(int64_t pos) override { return view_.IsCompressed(pos); }
  bool GetOffsetAt(int32_t index, uint64_t* offset) override { return view_.GetOffsetAt(index, offset); }
  bool GetStoredSizeAt(int32_t index, uint32_t* size) override { return view_.GetStoredSizeAt(index, size); }
  bool GetPaddedSizeAt(int32_t index, uint64_t* size) override { return view_.GetPaddedSizeAt(index, size); }
  bool GetPaddingAt(int32_t index, uint32_t* count) override { return view_.GetPaddingAt(index, count); }
  uint32_t GetLastBlockSize() override { return view_.GetLastBlockSize(); }

private:
  KSCM::detail::SeekTableView view_;
};

} // namespace detail

class EdgeCompressionSeekTableAccessor_1_0_0 : public detail::EdgeSeekTableReader<detail::kEdgeSeekTable_1_0_0> {
public:
  using EdgeSeekTableReader::EdgeSeekTableReader;
};

class EdgeCompressionSeekTableAccessor_1_1_0 : public detail::EdgeSeekTableReader<detail::kEdgeSeekTable_1_1_0> {
public:
  using EdgeSeekTableReader::EdgeSeekTableReader;
};

// The version field of a "EgdT" table, or 0 when the magic does not match
// or the bytes are too few.
uint32_t ProbeEdgeSeekTableVersion(const uint8_t* table, uint64_t available);

} // namespace KSCM::Edge
