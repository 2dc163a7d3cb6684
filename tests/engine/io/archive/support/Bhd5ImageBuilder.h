#pragma once
// Writes BHD5 archives (a header file and its data file) for the device's
// tests and fuzz seeds. The builder hashes names with its own code, so a
// fault in the device's hash shows. Layout of the header file: the fixed
// 32 bytes | bucket table | each bucket's records, in bucket order. The data
// file starts with a few filler bytes so that no entry sits at offset 0.
// Depends on no test framework.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bnd5test {

using Bytes = std::vector<uint8_t>;

// The hash of the text after the mount's ":" ("/chr/c0000.bin").
uint32_t Bhd5Hash(std::u16string_view text);

void Put32(Bytes& bytes, uint64_t at, uint32_t value);
void Put64(Bytes& bytes, uint64_t at, uint64_t value);

struct Bhd5Image {
  Bytes header;
  std::string data;
  // Header offsets of the bucket table, of each bucket's first record and
  // of each added entry's record, in the order the entries were added.
  uint64_t bucketTable = 0;
  std::vector<uint64_t> bucketRecords;
  std::vector<uint64_t> entryRecords;
};

class Bhd5ImageBuilder {
public:
  static constexpr uint64_t kFiller = 16;

  explicit Bhd5ImageBuilder(uint32_t bucketCount = 3) : bucketCount_(bucketCount) {}

  Bhd5ImageBuilder& Add(std::u16string_view text, std::string_view bytes) { return AddHash(Bhd5Hash(text), bytes); }
  Bhd5ImageBuilder& AddHash(uint32_t hash, std::string_view bytes) {
    entries_.push_back({hash, std::string(bytes)});
    return *this;
  }

  Bhd5Image Build() const;

private:
  struct Entry {
    uint32_t hash;
    std::string bytes;
  };

  uint32_t bucketCount_;
  std::vector<Entry> entries_;
};

} // namespace bnd5test
