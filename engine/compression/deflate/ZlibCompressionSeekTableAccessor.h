#pragma once
// Readers of the deflate family's "ZldT" seek table, versions 1.0.0 and
// 1.1.0. A reader answers questions about a table in place; the table must
// outlive it. Version 1.0.0 has no stored sizes, so it cannot say how many
// bytes of a block remain.
#include <cstdint>

#include "engine/compression/KSSeekTableView.h"

namespace KSCM::Zlib {

class ZlibCompressionSeekTableAccessorBase {
public:
  ZlibCompressionSeekTableAccessorBase() = default;
  ZlibCompressionSeekTableAccessorBase(const ZlibCompressionSeekTableAccessorBase&) = delete;
  ZlibCompressionSeekTableAccessorBase& operator=(const ZlibCompressionSeekTableAccessorBase&) = delete;
  virtual ~ZlibCompressionSeekTableAccessorBase() = default;

  virtual bool IsValid() = 0;
  virtual uint32_t GetHeaderSize() = 0;
  virtual uint32_t GetEntrySize() = 0;
  virtual uint32_t GetBlockSize() = 0;
  virtual uint32_t GetTableSize() = 0;
  virtual uint32_t GetBlockCount() = 0;
  // The block holding the plain position: its compressed offset and its
  // first plain position.
  virtual bool GetBlockStart(int64_t pos, uint64_t* offset, int64_t* plainStart) = 0;
  virtual bool GetNextBlockStart(int64_t pos, uint64_t* offset, int64_t* plainStart) = 0;
  // Bytes of the block's stored data at or after the compressed position.
  virtual bool GetRemainingInBlock(uint64_t* count, int64_t pos, uint64_t compressedPosition) = 0;
  virtual bool GetRemainingInBlockPadded(uint64_t* count, int64_t pos, uint64_t compressedPosition) = 0;
  virtual bool IsLastBlock(int64_t pos) = 0;
  virtual bool IsCompressed(int64_t pos) = 0;
};

namespace detail {

extern const KSCM::detail::SeekTableLayout kZlibSeekTable_1_0_0;
extern const KSCM::detail::SeekTableLayout kZlibSeekTable_1_1_0;

template <const KSCM::detail::SeekTableLayout& Layout>
class ZlibSeekTableReader : public ZlibCompressionSeekTableAccessorBase {
public:
  ZlibSeekTableReader(const uint8_t* table, uint64_t available) : view_(Layout, table, available) {}

  bool IsValid() override { return view_.IsValid(); }
  uint32_t GetHeaderSize() override { return view_.GetHeaderSize(); }
  uint32_t GetEntrySize() override { return view_.GetEntrySize(); }
  uint32_t GetBlockSize() override { return view_.GetBlockSize(); }
  uint32_t GetTableSize() override { return view_.GetTableSize(); }
  uint32_t GetBlockCount() override { return view_.GetBlockCount(); }
  bool GetBlockStart(int64_t pos, uint64_t* offset, int64_t* plainStart) override {
    return view_.GetBlockStart(pos, offset, plainStart);
  }
  bool GetNextBlockStart(int64_t pos, uint64_t* offset, int64_t* plainStart) override {
    return view_.GetNextBlockStart(pos, offset, plainStart);
  }
  bool GetRemainingInBlock(uint64_t* count, int64_t pos, uint64_t compressedPosition) override {
    return view_.GetRemainingInBlock(count, pos, compressedPosition, false);
  }
  // The deflate family has no padding between blocks.
  bool GetRemainingInBlockPadded(uint64_t* count, int64_t pos, uint64_t compressedPosition) override {
    return view_.GetRemainingInBlock(count, pos, compressedPosition, false);
  }
  bool IsLastBlock(int64_t pos) override { return view_.IsLastBlock(pos); }
  bool IsCompressed(int64_t pos) override { return view_.IsCompressed(pos); }

private:
  KSCM::detail::SeekTableView view_;
};

} // namespace detail

// The version readers; `available` is how many bytes from the table's first
// byte on belong to it.
class ZlibCompressionSeekTableAccessor_1_0_0 : public detail::ZlibSeekTableReader<detail::kZlibSeekTable_1_0_0> {
public:
  using ZlibSeekTableReader::ZlibSeekTableReader;
};

class ZlibCompressionSeekTableAccessor_1_1_0 : public detail::ZlibSeekTableReader<detail::kZlibSeekTable_1_1_0> {
public:
  using ZlibSeekTableReader::ZlibSeekTableReader;
};

// The version field of a "ZldT" table, or 0 when the magic does not match or
// the bytes are too few.
uint32_t ProbeZlibSeekTableVersion(const uint8_t* table, uint64_t available);

} // namespace KSCM::Zlib
