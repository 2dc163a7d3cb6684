#pragma once
// Writes BND4 and BHF4 images for the reader's tests, fuzz seeds and
// benchmarks, with every format choice the container has: narrow (code page
// 932) or UTF-16 names, no names or any names kind (3 = rooted), ids, 64-bit
// data offsets, the uncompressed-size field, a hash table or none, either
// byte order, and records wider than their fields. The builder computes name
// hashes with its own code, so a fault in the reader's hash shows.
//
// Layout: header | entry table | names | hash table | data ("BND4" only).
// Depends on no test framework, so benchmarks can build images too.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bnd4test {

using Bytes = std::vector<uint8_t>;

struct Bnd4Entry {
  std::u16string name;
  // When not empty, the stored name bytes as they are (no terminator), in
  // place of the encoded name; the hash still comes from `name`.
  std::string rawName;
  Bytes data;
  uint8_t flags = 0x40;
  uint32_t id = 0;
  uint64_t uncompressedSize = 0;
};

struct Bnd4Options {
  std::string magic = "BND4";
  bool unicode = true;
  uint8_t namesKind = 1; // 0: no names; 3: names may be rooted
  bool ids = false;
  bool longOffsets = false;
  bool uncompressedSize = false;
  bool hashTable = false;
  uint32_t bucketCount = 0; // 0: a third of the entries, at least 1
  bool bigEndian = false;   // byte 4 set and every multi-byte field reversed
  uint8_t byte5 = 0;
  uint8_t formatBit0 = 0;
  uint8_t extendedBit0 = 0;
  uint64_t strideExtra = 0;    // padding after the fields of each record
  bool oddNameOffsets = false; // UTF-16 names at odd addresses
  char version[8] = {'0', '7', 'D', '7', 'R', '6', '\0', '\0'};
};

// Where the parts of the last image lie.
struct Bnd4Layout {
  uint64_t stride = 0;
  uint64_t idField = 0;         // within a record; 0 when absent
  uint64_t nameOffsetField = 0; // within a record; 0 when absent
  uint64_t dataOffsetField = 0;
  uint64_t namesStart = 0;
  uint64_t hashTable = 0; // 0 when absent
  uint64_t bucketArray = 0;
  uint64_t hashEntries = 0;
  uint64_t headerBlockSize = 0;
  std::vector<uint64_t> nameOffsets;
  std::vector<uint64_t> dataOffsets;
};

class Bnd4ImageBuilder {
public:
  explicit Bnd4ImageBuilder(Bnd4Options options = {}) : options_(std::move(options)) {}

  // An entry with data; its id defaults to 10 + 3 x its index.
  Bnd4ImageBuilder& Add(std::u16string name, std::string data = {});
  Bnd4ImageBuilder& AddWithId(std::u16string name, uint32_t id, std::string data = {});
  Bnd4ImageBuilder& Add(Bnd4Entry entry);

  Bytes Build();
  const Bnd4Layout& GetLayout() const { return layout_; }
  std::vector<Bnd4Entry>& Entries() { return entries_; }
  const std::vector<Bnd4Entry>& Entries() const { return entries_; }
  Bnd4Options& Options() { return options_; }

  // The hash names are filed under.
  static uint32_t Hash(std::u16string_view name);
  // `count` distinct names of the form prefix + three characters that share
  // one hash.
  static std::vector<std::u16string> Colliding(const std::u16string& prefix, size_t count);
  // Code page 932 bytes of UTF-16 text; aborts on a character without a code.
  static std::string ToCodePage932(std::u16string_view text);

private:
  Bnd4Options options_;
  std::vector<Bnd4Entry> entries_;
  Bnd4Layout layout_;
};

} // namespace bnd4test
