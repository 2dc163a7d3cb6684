#include "tests/engine/io/archive/support/Bnd4ImageBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "engine/runtime/text/KSCodePage932.h"

namespace bnd4test {

namespace {

class Writer {
public:
  Writer(Bytes& out, bool bigEndian) : out_(out), big_(bigEndian) {}
  void Put(uint64_t at, uint64_t value, int width) {
    if (out_.size() < at + width) out_.resize(at + width);
    for (int i = 0; i < width; ++i) {
      const int shift = 8 * (big_ ? width - 1 - i : i);
      out_[at + i] = static_cast<uint8_t>(value >> shift);
    }
  }
  void PutBytes(uint64_t at, const void* data, size_t size) {
    if (out_.size() < at + size) out_.resize(at + size);
    std::copy_n(static_cast<const uint8_t*>(data), size, out_.begin() + at);
  }

private:
  Bytes& out_;
  bool big_;
};

uint64_t Align(uint64_t value, uint64_t to) { return (value + to - 1) / to * to; }

} // namespace

Bnd4ImageBuilder& Bnd4ImageBuilder::Add(std::u16string name, std::string data) {
  Bnd4Entry entry;
  entry.name = std::move(name);
  entry.data.assign(data.begin(), data.end());
  entry.id = static_cast<uint32_t>(10 + 3 * entries_.size());
  return Add(std::move(entry));
}

Bnd4ImageBuilder& Bnd4ImageBuilder::AddWithId(std::u16string name, uint32_t id, std::string data) {
  Add(std::move(name), std::move(data));
  entries_.back().id = id;
  return *this;
}

Bnd4ImageBuilder& Bnd4ImageBuilder::Add(Bnd4Entry entry) {
  entries_.push_back(std::move(entry));
  return *this;
}

uint32_t Bnd4ImageBuilder::Hash(std::u16string_view name) {
  std::u16string text(name);
  if (text.empty() || (text[0] != u'/' && text[0] != u'\\')) text.insert(text.begin(), u'/');
  uint32_t h = 0;
  for (char16_t c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c == u'\\') c = u'/';
    h = h * 37u + c;
  }
  return h;
}

std::vector<std::u16string> Bnd4ImageBuilder::Colliding(const std::u16string& prefix, size_t count) {
  // Lower-case letters, digits and a few signs: nothing that folds.
  const std::u16string alphabet = u"abcdefghijklmnopqrstuvwxyz0123456789_-.=;[]";
  std::map<uint32_t, std::vector<std::u16string>> byHash;
  for (char16_t a : alphabet)
    for (char16_t b : alphabet)
      for (char16_t c : alphabet) {
        std::u16string name = prefix + a + b + c;
        auto& group = byHash[Hash(name)];
        group.push_back(name);
        if (group.size() == count) return group;
      }
  std::fprintf(stderr, "no %zu colliding names\n", count);
  std::abort();
}

std::string Bnd4ImageBuilder::ToCodePage932(std::u16string_view text) {
  std::string out(text.size() * 2 + 1, '\0');
  uint64_t consumed = text.size();
  const uint64_t written = KSEncodeCodePage932(out.data(), out.size(), text.data(), &consumed);
  if (consumed != text.size()) {
    std::fprintf(stderr, "a name without a code page 932 form\n");
    std::abort();
  }
  out.resize(written);
  return out;
}

Bytes Bnd4ImageBuilder::Build() {
  const Bnd4Options& o = options_;
  const bool names = o.namesKind != 0;
  uint8_t format = static_cast<uint8_t>((o.namesKind & 3) << 4) | o.formatBit0;
  if (o.uncompressedSize) format |= 0x04;
  if (o.longOffsets) format |= 0x08;
  if (o.ids) format |= 0x40;

  Bnd4Layout& l = layout_;
  l = Bnd4Layout{};
  l.dataOffsetField = o.uncompressedSize ? 24 : 16;
  uint64_t next = l.dataOffsetField + (o.longOffsets ? 8 : 4);
  if (o.ids) {
    l.idField = next;
    next += 4;
  }
  if (names) {
    l.nameOffsetField = next;
    next += 4;
  }
  l.stride = next + o.strideExtra;

  Bytes image;
  Writer w(image, o.bigEndian);
  const uint64_t count = entries_.size();
  image.resize(64 + count * l.stride);

  // Names.
  uint64_t at = 64 + count * l.stride;
  l.namesStart = at;
  for (const Bnd4Entry& e : entries_) {
    if (!names) break;
    std::string stored = e.rawName;
    if (stored.empty()) {
      if (o.unicode) {
        for (char16_t c : e.name) {
          stored.push_back(static_cast<char>(o.bigEndian ? c >> 8 : c & 0xFF));
          stored.push_back(static_cast<char>(o.bigEndian ? c & 0xFF : c >> 8));
        }
      } else {
        stored = ToCodePage932(e.name);
      }
    }
    if (o.unicode) {
      at = Align(at, 2) + (o.oddNameOffsets ? 1 : 0);
      stored.append(2, '\0');
    } else {
      stored.push_back('\0');
    }
    l.nameOffsets.push_back(at);
    w.PutBytes(at, stored.data(), stored.size());
    at += stored.size();
  }

  // Hash table: buckets by hash modulo the count, equal hashes adjacent.
  if (o.hashTable) {
    const uint32_t buckets = o.bucketCount ? o.bucketCount : std::max<uint32_t>(1, uint32_t(count / 3));
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> filed(buckets);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t h = Hash(entries_[i].name);
      filed[h % buckets].push_back({h, i});
    }
    l.hashTable = Align(at, 8);
    l.bucketArray = l.hashTable + 16;
    l.hashEntries = l.bucketArray + 8ull * buckets;
    w.Put(l.hashTable, l.hashEntries, 8);
    w.Put(l.hashTable + 8, buckets, 4);
    w.Put(l.hashTable + 12, 16, 1);
    w.Put(l.hashTable + 13, 0, 3);
    uint64_t first = 0;
    for (uint32_t b = 0; b < buckets; ++b) {
      auto& run = filed[b];
      std::stable_sort(run.begin(), run.end(), [](auto& x, auto& y) { return x.first < y.first; });
      w.Put(l.bucketArray + 8ull * b, run.size(), 4);
      w.Put(l.bucketArray + 8ull * b + 4, first, 4);
      for (size_t k = 0; k < run.size(); ++k) {
        w.Put(l.hashEntries + 8 * (first + k), run[k].first, 4);
        w.Put(l.hashEntries + 8 * (first + k) + 4, run[k].second, 4);
      }
      first += run.size();
    }
    at = l.hashEntries + 8 * first;
  }
  l.headerBlockSize = at;
  image.resize(at);

  // Data: in this file for "BND4", in a data file of its own for "BHF4".
  const bool dataHere = o.magic == "BND4";
  uint64_t data = dataHere ? Align(at, 16) : 0;
  for (const Bnd4Entry& e : entries_) {
    l.dataOffsets.push_back(data);
    if (dataHere) w.PutBytes(data, e.data.data(), e.data.size());
    data = Align(data + e.data.size(), 16);
  }

  // Records.
  for (uint32_t i = 0; i < count; ++i) {
    const Bnd4Entry& e = entries_[i];
    const uint64_t r = 64 + i * l.stride;
    w.Put(r, e.flags, 1);
    w.Put(r + 8, e.data.size(), 8);
    if (o.uncompressedSize) w.Put(r + 16, e.uncompressedSize ? e.uncompressedSize : e.data.size(), 8);
    w.Put(r + l.dataOffsetField, l.dataOffsets[i], o.longOffsets ? 8 : 4);
    if (o.ids) w.Put(r + l.idField, e.id, 4);
    if (names) w.Put(r + l.nameOffsetField, l.nameOffsets[i], 4);
  }

  // Header.
  w.PutBytes(0, o.magic.data(), 4);
  w.Put(4, o.bigEndian ? 1 : 0, 1);
  w.Put(5, o.byte5, 1);
  w.Put(8, 0x10000, 4);
  w.Put(12, count, 4);
  w.Put(16, 0x40, 8);
  w.PutBytes(0x18, o.version, 8);
  w.Put(0x20, l.stride, 8);
  w.Put(0x28, l.headerBlockSize, 8);
  w.Put(0x30, o.unicode ? 1 : 0, 1);
  w.Put(0x31, format, 1);
  w.Put(0x32, (o.hashTable ? 4 : 0) | o.extendedBit0, 1);
  w.Put(0x38, l.hashTable, 8);
  return image;
}

} // namespace bnd4test
