#pragma once
// The path hash a BHD5 archive files its entries under.
#include <cstdint>
#include <string_view>

namespace KSIO {

// The 32-bit hash a BHD5 archive files its entries under. Letters A to Z
// fold to lower case and "\" counts as "/", so the spellings a caller may
// use for one path all land on the same entry.
uint32_t KSBinder5HashText(std::u16string_view text);

// Hashes what follows the first ":" of an engine path (the "/" after it
// included); false for a path without ":", which no archive entry matches.
bool KSBinder5HashEnginePath(std::u16string_view path, uint32_t* hash);

} // namespace KSIO
