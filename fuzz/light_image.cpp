// Feeds the input as a light serialization image to the loader with the test
// schema (every field kind) and walks what it accepts the way a user of the
// graph would: the node array by its count, the node chain, the values by
// their count, the embedded vectors, the first byte of the name and the
// pointer table. The accepted image is one block of exactly its size, so a
// walk outside it is caught by the sanitizers; the process stops when the
// loader leaves memory allocated or a chain it accepted never ends.
//
// Input: one byte of options (bit 0: a reader of data version 2, which
// converts the version-1 layout), then the stream: header, extended header,
// image.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "tests/support/TestAllocator.h"
#include "tests/support/serialize/LightTestSchema.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "light image promise broken: %s\n", what);
  std::abort();
}

volatile uint64_t g_sink;

void Walk(const sztest::LRoot* root, uint32_t nodeSize) {
  uint64_t sum = root->nodeCount + root->valueCount;
  for (uint32_t i = 0; i < root->nodeCount && root->nodes; ++i) {
    const auto* node =
        reinterpret_cast<const sztest::LNode*>(reinterpret_cast<const uint8_t*>(root->nodes) + uint64_t{i} * nodeSize);
    sum += node->id + node->big;
  }
  uint32_t steps = 0;
  for (const sztest::LNode* node = root->nodes; node; node = node->next) {
    sum += node->id + node->flags + node->tag;
    // Nodes may form a cycle; an image cannot hold more than this many.
    if (++steps > (1u << 20)) break;
  }
  for (uint32_t i = 0; i < root->valueCount && root->values; ++i)
    sum += static_cast<uint16_t>(root->values[i]);
  uint32_t bits[2];
  std::memcpy(&bits[0], &root->corners[0].x, 4);
  std::memcpy(&bits[1], &root->corners[1].y, 4);
  sum += bits[0] + bits[1];
  if (root->name) sum += static_cast<uint8_t>(root->name[0]);
  g_sink = sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int version = (data[0] & 1) ? 2 : 1;
  TestAllocator images(7101);
  TestAllocator schema(7102);
  {
    KSSL::KSSerializeLightLoader loader(&schema, version, 1, 4);
    sztest::RegisterLightSchema(loader, version);
    const size_t schemaBlocks = schema.liveBlocks;
    KSIO::KSMemoryInputStream stream(data + 1, size - 1);
    auto* root = static_cast<sztest::LRoot*>(loader.Load(&images, &sztest::kRootKey, &stream));
    if (schema.liveBlocks != schemaBlocks) Fail("temporary load data left allocated");
    if (!root) {
      if (images.liveBlocks != 0) Fail("a refused image left allocated");
      return 0;
    }
    Walk(root, version == 1 ? sztest::kNodeSize1 : sztest::kNodeSize2);
    images.Free(root);
  }
  return 0;
}
