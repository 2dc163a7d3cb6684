// The game's system heap: 1 MiB in the program's uninitialised data.
#include <cstddef>
#include <cstdint>

void KSGetSystemHeapSetting(void** buffer, size_t* size, int32_t* reserved) {
  alignas(16) static unsigned char storage[0x100000];
  *buffer = storage;
  *size = sizeof storage;
  *reserved = 128;
}
