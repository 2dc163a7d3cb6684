#pragma once
// Writes BND3 and BHF3 images for the reader's tests, fuzz seeds and
// benchmarks, with every format choice the container has: no names or any
// name kind (3 = rooted), narrow (raw code page 932 bytes) or UTF-16 names,
// ids, long data offsets, the uncompressed-size field, the unused format
// bits, byte-order marks with or without reversed fields, and the raw layout
// that the reader can convert. Depends on no test framework, so benchmarks
// and the corpus writer can build images too.
//
// Layout: header | entry table | names | data (not for header-only images).
#include <cstdint>
#include <string>
#include <vector>

namespace bnd3test {

using Bytes = std::vector<uint8_t>;

struct Bnd3Entry {
  std::string name;        // narrow names: the stored bytes, no terminator
  std::u16string wideName; // UTF-16 names
  Bytes data;
  uint8_t flags = 0x40;
  uint32_t id = 0;
  uint32_t uncompressedSize = 0;
};

struct Bnd3Options {
  std::string magic = "BND3";
  uint8_t nameKind = 1; // format bits 0x30 >> 4; 0: no names
  bool wideNames = false;
  bool ids = false;
  bool longOffsets = false;
  bool uncompressedSizes = false;
  uint8_t unusedFormatBits = 0;    // any of 0x01, 0x02, 0x80
  uint8_t bigEndianByte = 0;       // byte 0x0D
  uint8_t secondOrderByte = 0;     // byte 0x0E
  bool reverseFields = false;      // every multi-byte field big-endian
  bool headerOnly = false;         // no entry data after the names
  bool oddNameOffsets = false;     // names one byte off their natural place
  uint32_t headerEnd = UINT32_MAX; // the value at 0x14; UINT32_MAX: the header region's size
  char version[8] = {'0', '7', 'D', '7', 'R', '6', '\0', '\0'};
};

// Where the parts of the last image lie.
struct Bnd3Layout {
  uint32_t stride = 0;
  uint32_t idField = 0;   // within a record; 0 when absent
  uint32_t nameField = 0; // within a record; 0 when absent
  uint32_t uncompressedSizeField = 0;
  uint32_t namesStart = 0;
  uint32_t headerRegion = 0; // header, table and names: where the data begins
  std::vector<uint32_t> nameOffsets;
  std::vector<uint64_t> dataOffsets;
};

class Bnd3ImageBuilder {
public:
  explicit Bnd3ImageBuilder(Bnd3Options options = {}) : options_(std::move(options)) {}

  // An entry whose id defaults to 10 + 3 x its index. The narrow form
  // stores the bytes as given; the wide form stores UTF-16 (and, for a
  // narrow image, its ASCII units as bytes).
  Bnd3ImageBuilder& Add(std::string name, std::string data = {});
  Bnd3ImageBuilder& Add(std::u16string name, std::string data = {});
  Bnd3ImageBuilder& Add(Bnd3Entry entry);

  Bytes Build();
  // The raw layout: format and entry-flag bits in the raw order, bytes
  // 0x0D to 0x0F and the words at 0x14, 0x18 and 0x1C zero, raw format bit
  // 0x01 set for a big-endian source.
  Bytes BuildRaw(bool bigEndianSource = false);

  const Bnd3Layout& GetLayout() const { return layout_; }
  std::vector<Bnd3Entry>& Entries() { return entries_; }
  Bnd3Options& Options() { return options_; }

  uint8_t FormatByte() const;
  static uint32_t StrideOf(uint8_t format);

private:
  std::vector<Bnd3Entry> entries_;
  Bnd3Options options_;
  Bnd3Layout layout_;
};

// Field access for mutating images in tests.
uint32_t Get32(const Bytes& image, size_t at);
void Put32(Bytes& image, size_t at, uint32_t value);

} // namespace bnd3test
