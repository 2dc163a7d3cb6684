#pragma once
// Code page 932 (Shift-JIS with the Microsoft extensions) to and from UTF-16,
// through tables generated once into KSCodePage932Table.inc. Plain functions
// over caller buffers: no allocation, no state, any thread.
#include <cstdint>

// Decodes bytes into UTF-16 until the source is used up or the destination is
// full. A lead byte (0x81-0x9F, 0xE0-0xFC) joins the byte after it; a lead byte
// that is the last source byte stays unconsumed and ends the walk. Codes without
// a character give U+003F. On return *sourceLength holds the bytes consumed.
// Returns the units written.
uint64_t KSDecodeCodePage932(char16_t* destination, uint64_t capacity, const char* source, uint64_t* sourceLength);

// Encodes UTF-16 units until the source is used up or the destination is full.
// A zero unit is written as one byte and ends the walk. A unit without a code,
// or whose two-byte code no longer fits, stays unconsumed and ends the walk.
// On return *sourceLength holds the units consumed. Returns the bytes written.
uint64_t KSEncodeCodePage932(char* destination, uint64_t capacity, const char16_t* source, uint64_t* sourceLength);

// Whether the byte opens a two-byte character (0x81-0x9F, 0xE0-0xFC).
bool KSIsCodePage932LeadByte(uint8_t byte);

// The code of one unit: 0 when it has none (U+0000 itself is code 0), a value
// below 0x100 for a one-byte code, else lead byte << 8 | trail byte.
uint16_t KSLookupCodePage932Code(char16_t unit);

// The unit of one code (a byte below 0x100, or lead << 8 | trail); U+003F for
// codes without a character.
char16_t KSLookupCodePage932Unit(uint16_t code);
