#include "game/sys/PyrnCout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/debug/Debug.h"

namespace {

void Record(const char* text, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(text); }

TEST(PyrnCoutTest, EveryPieceReachesTheDebugOutputAtOnce) {
  std::vector<std::string> pieces;
  platform::os::SetDebugOutputSink(Record, &pieces);
  {
    NS_PYRN::PyrnCout out;
    out << "heap " << 42 << ' ' << std::string("a\0b", 3);
    EXPECT_TRUE(out.good());
    // Nothing waits for a flush.
    std::string joined;
    for (const std::string& piece : pieces)
      joined += piece;
    EXPECT_EQ(joined, "heap 42 a");
  }
  platform::os::SetDebugOutputSink(nullptr, nullptr);
  ASSERT_FALSE(pieces.empty());
  EXPECT_EQ(pieces[0], "heap ");
}

} // namespace
