#pragma once
// The resource pipeline: asynchronous file requests served by loader and
// post-processor threads into resource infos that clients read through
// handles. Builds on the kernel (allocators, sync objects, threads), the file
// system and streams of engine/io, and the DCX and cipher code of
// engine/compression.
#include <cstdint>

namespace KSRS {

class KSResourceInfo;

// The identity of one accepted request while it is served. The path points
// into the resource manager's own copy of the request path, which stays put
// while the info is lent out; events carry the key by value and find the info
// again only while it still serves the same path and range.
struct KSResourceKey {
  const char16_t* path = nullptr;
  uint64_t beginOffset = 0;
  uint64_t endOffset = 0;
  KSResourceInfo* info = nullptr;

  // The text an info's key points at while the info is not lent out.
  static const char16_t* EmptyPath() { return u""; }
};

static_assert(sizeof(KSResourceKey) == 32, "a key is four 8-byte words");

} // namespace KSRS
