// Implements Random: unpredictable bytes from the kernel, for values that must not repeat or be guessed (cipher IVs).
#include "platform/os/process/Random.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>

namespace platform::os {

namespace {

struct Override {
  std::atomic<RandomSource> source{nullptr};
  std::atomic<void*> context{nullptr};
};

Override& TheOverride() {
  static Override instance;
  return instance;
}

} // namespace

bool FillRandomBytes(void* buffer, size_t size) {
  if (size == 0) return true;
  if (!buffer) return false;
  Override& o = TheOverride();
  if (RandomSource source = o.source.load(std::memory_order_acquire))
    return source(buffer, size, o.context.load(std::memory_order_acquire));
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    // Requests above 256 bytes may come back short even from the urandom
    // pool, so the loop keeps asking.
    const ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

void SetRandomSource(RandomSource source, void* context) {
  Override& o = TheOverride();
  o.context.store(context, std::memory_order_release);
  o.source.store(source, std::memory_order_release);
}

} // namespace platform::os
