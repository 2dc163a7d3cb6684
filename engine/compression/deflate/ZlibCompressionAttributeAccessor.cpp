// Implements ZlibCompressionAttributeAccessor: the shared accessor instantiated for the "ZldT" seek table.
#include "engine/compression/deflate/ZlibCompressionAttributeAccessor.h"

// Every member is instantiated here, so that one no stream calls yet still
// has to compile.
template class KSCM::detail::SeekTableAttributeAccessor<KSCM::Zlib::detail::kZlibSeekTable_1_0_0,
                                                        KSCM::Zlib::detail::kZlibSeekTable_1_1_0,
                                                        KSCM::Zlib::detail::kZlibAttributePanicSource>;
