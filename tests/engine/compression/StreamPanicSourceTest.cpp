// A panic names the source file the stream's own class lives in, without any
// folder in front: the report is read by people who search for that name.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/compression/deflate/ZlibCompressionStream.h"
#include "engine/compression/edge/EdgeCompressionStream.h"
#include "engine/compression/edge/EdgeSeekableDecompressionStream.h"
#include "engine/compression/ps4zlib/Ps4ZlibCompressionStream.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSPanic.h"

namespace {

TEST(StreamPanicSourceDeathTest, ConstructionWithoutAProfileNamesTheClassFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* report; // source(line), as the panic prints it
    std::function<void()> construct;
  };
  const Case cases[] = {
      {"\nZlibCompressionStream\\(67\\)\nInvalid Parameter\n",
       [] { KSCM::Zlib::ZlibCompressionStream(nullptr, KSGetRuntimeHeapAllocator()); }},
      {"\nPs4ZlibCompressionStream\\(67\\)\nInvalid Parameter\n",
       [] { KSCM::Ps4Zlib::Ps4ZlibCompressionStream(nullptr, KSGetRuntimeHeapAllocator()); }},
      {"\nEdgeCompressionStream\\(73\\)\nInvalid Parameter\n",
       [] { KSCM::Edge::EdgeCompressionStream(nullptr, KSGetRuntimeHeapAllocator()); }},
      {"\nEdgeSeekableDecompressionStream\\(72\\)\nInvalid Parameter\n",
       [] { KSCM::Edge::EdgeSeekableDecompressionStream(nullptr, KSGetRuntimeHeapAllocator()); }},
  };
  for (const Case& c : cases) {
    EXPECT_DEATH(
        {
          KSSetPanicMode(KS_PANIC_MODE_CORE_DUMP);
          c.construct();
        },
        c.report);
  }
}

} // namespace
