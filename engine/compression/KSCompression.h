#pragma once
// Compression and ciphers (KSCM, KSCR): the DCX container and its readers,
// the deflate streams with their seek tables, the compressor registry and
// one-shot objects, and the cipher framework. Builds on the kernel's
// allocators and the engine streams, with zlib for deflate (its memory comes
// from each stream's engine allocator) and libcrypto for the AES block.
//
// Everyone else decodes a container through KSSimpleDecompressionUtility and
// makes streams by profile chunk or attribute text through the registry.
#include "engine/compression/KSCompressionStatus.h"
#include "engine/compression/KSCompressorRegistry.h"
#include "engine/compression/dcx/KSDcxHeader.h"
#include "engine/compression/dcx/KSSimpleDecompressionUtility.h"
