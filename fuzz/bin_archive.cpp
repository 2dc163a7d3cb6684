// Feeds the input as a binary archive to the loader, into the test graph's
// classes, and stops the process when the loader breaks one of its promises:
// every failure is an error code (no stop, no crash), and a document that
// loads can be saved again and loads once more into an equal shape. Leaks and
// out-of-bounds reads are left to the sanitizers.
//
// Input: one byte of options, then the document. Options: bit 0 format 2
// (bulk) instead of 0; bit 1 no swap source; bits 2-4 the root's class (a
// graph of every convention, a shelf of pointers, a blob of vectors, a chain,
// a pool of shared pointers; see MakeRootOfKind).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tests/support/TestAllocator.h"
#include "tests/support/serialize/BinaryDocument.h"
#include "tests/support/serialize/BinaryTestGraphRegistration.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "binary archive promise broken: %s\n", what);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[0];
  const sztest::Bytes document(data + 1, data + size);
  const int32_t format = (options & 1) ? KSSZ::KS_SERIALIZE_FORMAT_BINARY_BULK : KSSZ::KS_SERIALIZE_FORMAT_BINARY;
  // The document names its heap size: a budget keeps giant ones from the
  // machine (their allocation fails, which the loader reports). It outlives
  // the root, whose document heap returns its block to it.
  TestAllocator budget;
  budget.budget = size_t{256} << 20;
  std::unique_ptr<KSSZ::KSSerializable> root = sztest::MakeRootOfKind(static_cast<uint8_t>(options >> 2));
  const sztest::LoadResult loaded = sztest::LoadDocument(document, *root, format, (options & 2) != 0, &budget);
  if (loaded.code < 0 || loaded.code > KSSZ::KS_SERIALIZE_ERROR_ELEMENT_NAME) Fail("an unknown error code");
  if (loaded.code != KSSZ::KS_SERIALIZE_OK) return 0;

  // What loaded saves, and the saved document loads again.
  const sztest::SaveResult saved = sztest::SaveDocument(*root, format);
  if (saved.code != KSSZ::KS_SERIALIZE_OK) Fail("a loaded graph does not save");
  std::unique_ptr<KSSZ::KSSerializable> again = sztest::MakeRootOfKind(static_cast<uint8_t>(options >> 2));
  if (sztest::LoadDocument(saved.bytes, *again, format).code != KSSZ::KS_SERIALIZE_OK)
    Fail("a saved graph does not load");
  if (sztest::SaveDocument(*again, format).bytes != saved.bytes) Fail("a second round trip changes the document");
  return 0;
}
