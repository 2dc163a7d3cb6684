#pragma once
// Declares ZlibCompressionAttributeAccessor: reads the "ZldT" seek table inside a DCX attribute chunk.
#include "engine/compression/KSSeekTableView.h"
#include "engine/compression/deflate/ZlibCompressionSeekTableAccessor.h"

namespace KSCM::Zlib {

namespace detail {
inline constexpr char kZlibAttributePanicSource[] = "Source/ZlibCompressionAttributeAccessor";
} // namespace detail

// The attribute chunk's "ZldT" seek table, read through the shared accessor.
class ZlibCompressionAttributeAccessor
    : public KSCM::detail::SeekTableAttributeAccessor<detail::kZlibSeekTable_1_0_0, detail::kZlibSeekTable_1_1_0,
                                                      detail::kZlibAttributePanicSource> {
public:
  using SeekTableAttributeAccessor::SeekTableAttributeAccessor;
};

} // namespace KSCM::Zlib
