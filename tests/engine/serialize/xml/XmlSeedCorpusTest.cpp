// The seed corpora of the fuzz targets fuzz/xml_parser.cpp and
// fuzz/xml_archive.cpp are made here by the XML saver. The test checks that
// the checked-in seeds are what it makes; with the environment variable
// MORVATH_WRITE_XML_SEEDS set to the corpus folder it writes them there, for
// example from the repository root:
//   MORVATH_WRITE_XML_SEEDS=fuzz/corpus <test_serialize> --gtest_filter=XmlSeed*
// An archive seed is one byte choosing the root's class and a document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/SourceTree.h"
#include "tests/support/serialize/BinaryDocument.h"
#include "tests/support/serialize/BinaryTestGraph.h"
#include "tests/support/serialize/XmlEventLog.h"

namespace xml_seed_corpus_test {

namespace {

using namespace sztest;

struct Seed {
  std::string target;
  std::string name;
  Bytes bytes;
};

Bytes WithOption(uint8_t option, const Bytes& document) {
  Bytes bytes(document.size() + 1);
  bytes[0] = option;
  std::copy(document.begin(), document.end(), bytes.begin() + 1);
  return bytes;
}

std::u16string Units(const Bytes& bytes) {
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  return text;
}

std::vector<Seed> MakeSeeds() {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  Root root;
  FillRoot(root, heap);
  Shelf shelf;
  Chain chain;
  chain.next = KSNewObject<Chain>(heap);
  Pool pool;
  FillPool(pool, heap);
  Blob blob;
  blob.bytes.assign(12, 0x5A);
  blob.words.assign(3, -1);
  const Bytes graph = SaveDocument(root, KSSZ::KS_SERIALIZE_FORMAT_XML).bytes;
  const std::u16string markup =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<!-- c -- d --><r a='&#x41;' b=\"&lt;&#66;\">t&amp;"
      u"<![CDATA[x]y]]><e/><!DOCTYPE z></r>";
  return {
      {"xml_archive", "graph", WithOption(0, graph)},
      {"xml_archive", "shelf", WithOption(1, SaveDocument(shelf, KSSZ::KS_SERIALIZE_FORMAT_XML).bytes)},
      {"xml_archive", "blob", WithOption(2, SaveDocument(blob, KSSZ::KS_SERIALIZE_FORMAT_XML).bytes)},
      {"xml_archive", "chain", WithOption(3, SaveDocument(chain, KSSZ::KS_SERIALIZE_FORMAT_XML).bytes)},
      {"xml_archive", "pool", WithOption(4, SaveDocument(pool, KSSZ::KS_SERIALIZE_FORMAT_XML).bytes)},
      {"xml_parser", "graph_little", graph},
      {"xml_parser", "graph_8bit", Encode(Units(graph), XmlEncoding::k8Bit)},
      {"xml_parser", "graph_big_marked", Encode(Units(graph), XmlEncoding::kBigMarked)},
      {"xml_parser", "markup_8bit", Encode(markup, XmlEncoding::k8Bit)},
  };
}

TEST(XmlSeedCorpusTest, CheckedInSeedsAreWhatTheSaverMakes) {
  const std::vector<Seed> seeds = MakeSeeds();
  if (const char* out = std::getenv("MORVATH_WRITE_XML_SEEDS")) {
    for (const Seed& seed : seeds) {
      const std::filesystem::path folder = std::filesystem::path(out) / seed.target;
      std::filesystem::create_directories(folder);
      std::ofstream(folder / seed.name, std::ios::binary)
          .write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
    }
  }
  for (const Seed& seed : seeds) {
    std::ifstream in(morvath_test::CorpusFolder(seed.target.c_str()) / seed.name, std::ios::binary);
    ASSERT_TRUE(in) << seed.target << "/" << seed.name;
    const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, seed.bytes) << seed.name;
  }
}

} // namespace

} // namespace xml_seed_corpus_test
