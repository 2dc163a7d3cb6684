#pragma once
// Small pieces the BND4 reader tests share.
#include <cstring>
#include <memory>
#include <string>

#include "engine/io/archive/bnd4/image/KSBinder4EntryInfo.h"
#include "engine/io/archive/bnd4/image/KSBinder4Reader.h"
#include "tests/engine/io/archive/support/Bnd4ImageBuilder.h"

namespace bnd4test {

// A copy in a block of exactly its size, so that the address sanitizer sees
// any read past its end.
class ExactImage {
public:
  explicit ExactImage(const Bytes& bytes, size_t size = SIZE_MAX)
      : size_(size == SIZE_MAX ? bytes.size() : size), data_(new uint8_t[size_ ? size_ : 1]) {
    std::memcpy(data_.get(), bytes.data(), size_);
  }
  uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }

private:
  size_t size_;
  std::unique_ptr<uint8_t[]> data_;
};

inline std::u16string NameOf(const KSIO::KSBinder4EntryInfo& view) {
  KSTX::KSWString name;
  if (!view.GetNameString(name)) return u"<none>";
  return std::u16string(name.data(), name.size());
}

inline std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text)
    out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

} // namespace bnd4test
