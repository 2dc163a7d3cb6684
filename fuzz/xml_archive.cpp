// Feeds the input as an XML archive (format 1) to the loader, into the test
// graph's classes, and stops the process when the loader breaks one of its
// promises: every failure is an error code (no stop, no crash, no hang of
// the parser thread), and a document that loads can be saved again and loads
// once more. Leaks and out-of-bounds reads are left to the sanitizers.
//
// Input: one byte choosing the root's class (bits 0-2: a graph of every
// convention, a shelf of pointers, a blob of vectors, a chain, a pool of
// shared pointers; see MakeRootOfKind), then the document.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tests/support/serialize/BinaryDocument.h"
#include "tests/support/serialize/BinaryTestGraphRegistration.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "xml archive promise broken: %s\n", what);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const sztest::Bytes document(data + 1, data + size);
  std::unique_ptr<KSSZ::KSSerializable> root = sztest::MakeRootOfKind(data[0]);
  const int32_t code = sztest::LoadDocument(document, *root, KSSZ::KS_SERIALIZE_FORMAT_XML).code;
  if (code < KSSZ::KS_SERIALIZE_OK || code > KSSZ::KS_SERIALIZE_ERROR_ELEMENT_NAME) Fail("unknown error code");
  if (code != KSSZ::KS_SERIALIZE_OK) return 0;
  const sztest::SaveResult again = sztest::SaveDocument(*root, KSSZ::KS_SERIALIZE_FORMAT_XML);
  if (again.code != KSSZ::KS_SERIALIZE_OK) Fail("a loaded graph does not save");
  std::unique_ptr<KSSZ::KSSerializable> second = sztest::MakeRootOfKind(data[0]);
  if (sztest::LoadDocument(again.bytes, *second, KSSZ::KS_SERIALIZE_FORMAT_XML).code != KSSZ::KS_SERIALIZE_OK)
    Fail("a saved graph does not load");
  return 0;
}
