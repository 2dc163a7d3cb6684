#pragma once
// Unpredictable bytes from the kernel, for values that must not repeat or be
// guessed (cipher IVs). Tests can put a deterministic source in its place.
#include <cstddef>

namespace platform::os {

// Fills the buffer completely; false when the source cannot deliver (the
// buffer content is then unspecified).
bool FillRandomBytes(void* buffer, size_t size);

// A replacement source; it answers like FillRandomBytes.
using RandomSource = bool (*)(void* buffer, size_t size, void* context);

// Routes every later FillRandomBytes to the source; null restores the
// kernel's. Meant for tests: not to be changed while other threads draw.
void SetRandomSource(RandomSource source, void* context);

} // namespace platform::os
