#pragma once
// Declares KSResourceReadRange: what an interpreter tells a transfer task to read and how large a buffer to provide.
#include <cstdint>

namespace KSRS {

// An end that stands for the end of the file.
constexpr uint64_t KS_RESOURCE_RANGE_TO_END = UINT64_MAX;
// Read this range as a header, then ask the interpreter for the data range.
constexpr uint8_t KS_RESOURCE_RANGE_HEADER_FIRST = 0x01;

// What an interpreter tells a transfer task to read and how large a buffer
// to provide.
struct KSResourceReadRange {
  uint64_t begin = 0;
  // One past the last byte; KS_RESOURCE_RANGE_TO_END for the end of the file.
  uint64_t end = 0;
  // Set to 0 by the data-range answer; stream transfers read it as a loop
  // count.
  uint32_t reserved = 0;
  // 0 means end minus begin.
  uint32_t outputSize = 0;
  uint8_t flags = 0;
};

} // namespace KSRS
