// Lookups read the image in place: by index, by id, by name (also converted
// between the text forms) and through a directory index, none of them takes
// memory. The lookups run on a fresh thread, whose temporary heap exists only
// once something asks it for memory, and the index and cache live on a
// counting allocator.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine/io/archive/bnd3/KSBinder3Reader.h"
#include "engine/kernel/heap/KSTemporaryHeap.h"
#include "tests/engine/io/archive/support/Bnd3ImageBuilder.h"
#include "tests/support/TestAllocator.h"

namespace {

using bnd3test::Bytes;
using KSIO::KSBinder3EntryInfo;
using KSIO::KSBinder3Reader;

Bytes ImageOf(bool wide) {
  bnd3test::Bnd3Options options;
  options.nameKind = 3;
  options.wideNames = wide;
  options.ids = true;
  bnd3test::Bnd3ImageBuilder builder(options);
  for (int i = 0; i < 200; ++i)
    builder.Add("\\dir" + std::to_string(i % 7) + "\\file" + std::to_string(i) + ".bin", "x");
  return builder.Build();
}

// Runs the lookups on a new thread; answers whether that thread's temporary
// heap was still absent at the end.
template <class Lookups> bool RunsWithoutTemporaryMemory(Lookups&& lookups) {
  bool untouched = false;
  std::thread worker([&] {
    lookups();
    untouched = KSKR::detail::t_kernelState.temporaryHeap == nullptr;
  });
  worker.join();
  return untouched;
}

TEST(KSBinder3AllocationTest, LookupsTakeNoMemory) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "UTF-16 names" : "narrow names");
    const Bytes image = ImageOf(wide);
    TestAllocator heap;
    KSBinder3Reader linear;
    ASSERT_EQ(linear.Open(image.data(), image.size()), KSIO::KS_BINDER_OK);
    KSBinder3Reader indexed;
    ASSERT_EQ(indexed.Open(image.data(), image.size()), KSIO::KS_BINDER_OK);
    ASSERT_TRUE(indexed.AttachIndex(&heap, nullptr, 0));
    const size_t before = heap.allocations;

    int found = 0;
    const bool untouched = RunsWithoutTemporaryMemory([&] {
      for (KSBinder3Reader* reader : {&linear, &indexed}) {
        for (uint32_t i = 0; i < 200; i += 13) {
          KSBinder3EntryInfo entry;
          found += reader->GetEntryInfo(i, &entry) == KSIO::KS_BINDER_OK;
          found += reader->GetEntryInfoById(10 + 3 * i, &entry) == KSIO::KS_BINDER_OK;
          const std::string narrow = "\\DIR" + std::to_string(i % 7) + "\\file" + std::to_string(i) + ".bin";
          const std::u16string widened(narrow.begin(), narrow.end());
          found += reader->GetEntryInfoByName(narrow.c_str(), &entry) == KSIO::KS_BINDER_OK;
          found += reader->GetEntryInfoByNameW(widened.c_str(), &entry) == KSIO::KS_BINDER_OK;
          found += reader->Exists(narrow.c_str());
          found += reader->HasEntriesUnderW(u"\\dir3");
        }
      }
    });
    EXPECT_TRUE(untouched);
    EXPECT_EQ(found, 2 * 16 * 6);
    EXPECT_EQ(heap.allocations, before);
  }
}

} // namespace
