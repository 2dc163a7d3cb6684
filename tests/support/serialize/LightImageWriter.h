#pragma once
// Writes light serialization images for tests and fixtures: classes in file
// order with their stored sizes and alignments, objects as zeroed byte blocks
// whose values and pointers the caller sets, tail data, the pointer table and
// the value regions. Build lays them out as the format says (blocks at their
// alignments, the pointer table at the first multiple of 8 after the blocks,
// then the tail) and writes every word in the chosen byte order.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sztest {

class LightImageWriter {
public:
  struct Ref {
    int32_t kind; // class index, or -1 for tail data
    size_t index;
  };
  struct Options {
    bool bigEndian = false;
    char widthMark = 'w';
    uint32_t revision = 1;
    uint32_t dataVersion = 1;
    uint32_t oldestReader = 1;
  };

  LightImageWriter() = default;
  explicit LightImageWriter(Options options) : options_(options) {}

  size_t AddClass(uint32_t storedSize, uint32_t alignment) {
    classes_.push_back({storedSize, alignment ? alignment : 4, {}});
    return classes_.size() - 1;
  }
  Ref AddObject(size_t cls) {
    classes_[cls].objects.emplace_back(classes_[cls].storedSize, 0);
    return {static_cast<int32_t>(cls), classes_[cls].objects.size() - 1};
  }
  Ref AddTail(size_t size, uint32_t alignment = 8) {
    tail_.push_back({std::vector<uint8_t>(size, 0), alignment});
    return {-1, tail_.size() - 1};
  }
  void Set(Ref at, size_t offset, uint64_t value, int bytes) {
    uint8_t* p = Bytes(at).data() + offset;
    for (int i = 0; i < bytes; ++i)
      p[i] = static_cast<uint8_t>(value >> (8 * (options_.bigEndian ? bytes - 1 - i : i)));
  }
  void SetPointer(Ref at, size_t offset, Ref target, uint64_t targetOffset = 0) {
    pointers_.push_back({at, offset, target, targetOffset, false, 0});
  }
  void SetNull(Ref at, size_t offset) { Set(at, offset, ~uint64_t{0}, 8); }
  // A raw stored value, for pointers that lead nowhere the writer knows.
  void SetRawPointer(Ref at, size_t offset, uint64_t value) { Set(at, offset, value, 8); }
  void AddTableEntry(Ref target, uint64_t targetOffset = 0) {
    table_.push_back({{}, 0, target, targetOffset, false, 0});
  }
  void AddTableNull() { table_.push_back({{}, 0, {}, 0, true, 0}); }
  void SetRegion(int which, Ref at, uint64_t offset, uint32_t count) { regions_[which] = {at, offset, count, true}; }

  // Offsets of the last Build, for tests that corrupt them.
  size_t ExtendedHeaderSize() const { return 8 * classes_.size() + 36; }
  uint64_t OffsetOf(Ref ref) const {
    return ref.kind < 0 ? tailOffsets_[ref.index] : objectOffsets_[ref.kind][ref.index];
  }

  std::vector<uint8_t> Build() {
    Layout();
    std::vector<uint8_t> image(imageSize_, 0);
    for (size_t c = 0; c < classes_.size(); ++c)
      for (size_t i = 0; i < classes_[c].objects.size(); ++i)
        std::memcpy(&image[objectOffsets_[c][i]], classes_[c].objects[i].data(), classes_[c].storedSize);
    for (size_t t = 0; t < tail_.size(); ++t)
      std::memcpy(&image[tailOffsets_[t]], tail_[t].bytes.data(), tail_[t].bytes.size());
    for (const Pointer& p : pointers_)
      Put(image, OffsetOf(p.at) + p.offset, OffsetOf(p.target) + p.targetOffset, 8);
    for (size_t i = 0; i < table_.size(); ++i)
      Put(image, tableOffset_ + 8 * i,
          table_[i].null ? ~uint64_t{0} : OffsetOf(table_[i].target) + table_[i].targetOffset, 8);

    std::vector<uint8_t> out;
    out.push_back(options_.bigEndian ? 'B' : 'b');
    out.push_back(static_cast<uint8_t>(options_.widthMark));
    out.push_back('S');
    out.push_back('L');
    const uint32_t n = static_cast<uint32_t>(classes_.size());
    for (uint32_t w : {options_.revision, options_.dataVersion, options_.oldestReader, 8 * n + 36,
                       static_cast<uint32_t>(imageSize_)})
      Append(out, w);
    Append(out, n);
    for (const Class& c : classes_)
      Append(out, c.storedSize), Append(out, static_cast<uint32_t>(c.objects.size()));
    Append(out, static_cast<uint32_t>(tableOffset_)), Append(out, static_cast<uint32_t>(table_.size()));
    for (const RegionSpec& r : regions_) {
      Append(out, r.used ? static_cast<uint32_t>(OffsetOf(r.at) + r.offset) : 0);
      Append(out, r.used ? r.count : 0);
    }
    out.insert(out.end(), image.begin(), image.end());
    return out;
  }

private:
  struct Class {
    uint32_t storedSize;
    uint32_t alignment;
    std::vector<std::vector<uint8_t>> objects;
  };
  struct Tail {
    std::vector<uint8_t> bytes;
    uint32_t alignment;
  };
  struct Pointer {
    Ref at;
    size_t offset;
    Ref target;
    uint64_t targetOffset;
    bool null;
    int unused;
  };
  struct RegionSpec {
    Ref at{};
    uint64_t offset = 0;
    uint32_t count = 0;
    bool used = false;
  };

  std::vector<uint8_t>& Bytes(Ref ref) {
    return ref.kind < 0 ? tail_[ref.index].bytes : classes_[ref.kind].objects[ref.index];
  }
  static uint64_t Align(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }
  void Layout() {
    uint64_t at = 0;
    objectOffsets_.assign(classes_.size(), {});
    for (size_t c = 0; c < classes_.size(); ++c) {
      at = Align(at, classes_[c].alignment);
      for (size_t i = 0; i < classes_[c].objects.size(); ++i, at += classes_[c].storedSize)
        objectOffsets_[c].push_back(at);
    }
    tableOffset_ = Align(at, 8);
    at = tableOffset_ + 8 * table_.size();
    tailOffsets_.clear();
    for (const Tail& t : tail_) {
      at = Align(at, t.alignment);
      tailOffsets_.push_back(at);
      at += t.bytes.size();
    }
    imageSize_ = Align(at, 8);
  }
  void Put(std::vector<uint8_t>& image, uint64_t at, uint64_t value, int bytes) const {
    for (int i = 0; i < bytes; ++i)
      image[at + i] = static_cast<uint8_t>(value >> (8 * (options_.bigEndian ? bytes - 1 - i : i)));
  }
  void Append(std::vector<uint8_t>& out, uint32_t w) const {
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<uint8_t>(w >> (8 * (options_.bigEndian ? 3 - i : i))));
  }

  Options options_;
  std::vector<Class> classes_;
  std::vector<Tail> tail_;
  std::vector<Pointer> pointers_;
  std::vector<Pointer> table_;
  RegionSpec regions_[3];
  std::vector<std::vector<uint64_t>> objectOffsets_;
  std::vector<uint64_t> tailOffsets_;
  uint64_t tableOffset_ = 0;
  uint64_t imageSize_ = 0;
};

} // namespace sztest
