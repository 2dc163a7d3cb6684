#include "engine/kernel/KSSdatExtension.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The loader asks with every kind of path it meets, including names that
// already carry either extension; this system never wants one appended.
TEST(KSSdatExtension, NoPathNeedsAnExtension) {
  const char16_t* paths[] = {
      u"",    u"data:/stage/area01.sdat", u"data:/stage/area01.edat", u"data:/param/table.bin", u"save/slot0.dat",
      nullptr};
  for (const char16_t* path : paths) {
    EXPECT_FALSE(KSNeedsSdatExtension(path));
    EXPECT_FALSE(KSNeedsEdatExtension(path));
  }
}

TEST(KSSdatExtension, ExtensionText) { EXPECT_EQ(std::u16string(KSGetSdatExtension()), u".sdat"); }

} // namespace
