// The application hooks a test binary runs with: the same values the game
// supplies, so tests take the game's paths.
#include <cstddef>
#include <cstdint>

void KSGetSystemHeapSetting(void** buffer, size_t* size, int32_t* reserved) {
  alignas(16) static unsigned char storage[1048576];
  *buffer = storage;
  *size = sizeof storage;
  *reserved = 128;
}

#ifdef KS_SANITIZE
// Engine allocators report exhaustion as null; the sanitizer's allocator must
// do the same for tests that ask for impossible sizes.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }
#endif
