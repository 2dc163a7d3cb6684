#pragma once
// Declares Ps4ZlibCompressionAttributeAccessor: reads the "ZldT" seek table inside a DCX attribute chunk.
#include "engine/compression/KSSeekTableView.h"
#include "engine/compression/ps4zlib/Ps4ZlibCompressionSeekTableAccessor.h"

namespace KSCM::Ps4Zlib {

namespace detail {
inline constexpr char kPs4ZlibAttributePanicSource[] = "Source/Ps4Zlib/Ps4ZlibCompressionAttributeAccessor";
} // namespace detail

// The attribute chunk's "ZldT" seek table, read through the shared accessor.
class Ps4ZlibCompressionAttributeAccessor
    : public KSCM::detail::SeekTableAttributeAccessor<detail::kPs4ZlibSeekTable_1_0_0, detail::kPs4ZlibSeekTable_1_1_0,
                                                      detail::kPs4ZlibAttributePanicSource> {
public:
  using SeekTableAttributeAccessor::SeekTableAttributeAccessor;
};

} // namespace KSCM::Ps4Zlib
