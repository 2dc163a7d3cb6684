// The tokenizer allocates nothing: a hook on the global allocation functions
// counts what the parsing thread asks for while a document of a few kilobytes
// and one of a megabyte are parsed. The sanitizer builds keep their own
// allocation functions, so the hook and its test exist only without them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "tests/support/serialize/XmlEventLog.h"

#if !defined(KS_SANITIZE)

namespace {

thread_local bool g_counting = false;
thread_local int g_allocations = 0;

} // namespace

void* operator new(std::size_t size) {
  if (g_counting) ++g_allocations;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

// The replacement new above takes its blocks from malloc, which the compiler
// cannot see where it inlines a standard container's delete.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace {

TEST(XmlParserAllocationTest, AnErrorFreeParseAllocatesNothingWhateverTheSize) {
  for (size_t elements : {size_t{100}, size_t{40000}}) {
    std::u16string text = u"<?xml version=\"1.0\"?><r>";
    for (size_t i = 0; i < elements; ++i)
      text += u"<e a=\"1\" b='&lt;'>t&amp;</e><!--c--><![CDATA[d]]>";
    text += u"</r>";
    sztest::PieceReader reader(sztest::Encode(text, sztest::XmlEncoding::kLittle), 4096);
    KSUTD::SdSAXListenerBase listener;
    KSUTD::SdXml2 parser;
    parser.SetReader(&reader);
    parser.SetListener(&listener);
    // The hook sees the allocations of this thread.
    g_counting = true;
    std::vector<char> probe(elements);
    g_counting = false;
    ASSERT_EQ(g_allocations, 1);
    g_allocations = 0;
    g_counting = true;
    const bool parsed = parser.Parse();
    g_counting = false;
    EXPECT_TRUE(parsed);
    EXPECT_EQ(g_allocations, 0) << elements;
  }
}

} // namespace

#endif
