// Implements Ps4ZlibCompressionAttributeAccessor: the shared accessor instantiated for the "ZldT" seek table.
#include "engine/compression/ps4zlib/Ps4ZlibCompressionAttributeAccessor.h"

// Every member is instantiated here, so that one no stream calls yet still
// has to compile.
template class KSCM::detail::SeekTableAttributeAccessor<KSCM::Ps4Zlib::detail::kPs4ZlibSeekTable_1_0_0,
                                                        KSCM::Ps4Zlib::detail::kPs4ZlibSeekTable_1_1_0,
                                                        KSCM::Ps4Zlib::detail::kPs4ZlibAttributePanicSource>;
