#pragma once
// Makes the stored bytes of BND4 entries with the engine's own writers:
// deflate through the compressor registry, AES-CBC through the cipher
// registry (IV first, last block padded), and a leading MD5 digest, applied
// in the order the readers undo them.
#include <cstdint>
#include <string>

#include "tests/engine/io/archive/support/Bnd4ImageBuilder.h"

namespace bnd4test {

Bytes DeflateBytes(const Bytes& plain);
Bytes EncryptBytes(const Bytes& plain, const std::string& key);
// The MD5 digest of the bytes, then the bytes.
Bytes WithDigest(const Bytes& stored);

// An entry whose stored bytes carry the layers its flags name (0x80
// compressed, 0x20 encrypted, 0x10 digest); the data-present flag is set.
Bnd4Entry EncodeEntry(std::u16string name, const Bytes& plain, uint8_t flags, const std::string& key = {});

} // namespace bnd4test
