// Implements KSBinder3Reader: the in-memory reader of BND3 containers, the engine's first-generation binder.
#include "engine/io/archive/bnd3/KSBinder3Reader.h"

#include <atomic>
#include <cstring>

#include "engine/runtime/stream/KSSeekableInputStream.h"
#include "engine/kernel/allocator/KSNew.h"

namespace KSIO {

namespace {

constexpr uint64_t kFormatField = 0x0C;
constexpr uint64_t kCountField = 0x10;
constexpr uint64_t kHeaderEndField = 0x14;

uint32_t Load32(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

void Store32(uint8_t* p, uint32_t value) { std::memcpy(p, &value, sizeof value); }

bool HasBinderMagic(const uint8_t* image) {
  return std::memcmp(image, "BND3", 4) == 0 || std::memcmp(image, "BHF3", 4) == 0;
}

// Whether the header's count of records of the header's stride fits.
bool TableFits(const uint8_t* image, uint64_t length) {
  const uint64_t stride = KSBinder3EntryInfo::StrideOfFormat(image[kFormatField]);
  const uint64_t count = Load32(image + kCountField);
  return count * stride <= length - KSBinder3Reader::kFixedHeaderSize;
}

// Whether every entry's name starts inside the image and ends there, so
// that no view of an accepted image loses its name to a cut. UTF-16 names
// are scanned as byte pairs, wherever they start.
bool NamesFit(const uint8_t* image, uint64_t length) {
  const uint8_t format = image[kFormatField];
  if (!(format & 0x30)) return true;
  const bool wide = image[0x0F] == 1;
  const uint64_t stride = KSBinder3EntryInfo::StrideOfFormat(format);
  const uint64_t nameField = ((format & 0x08) ? 16 : 12) + ((format & 0x40) ? 4 : 0);
  const uint64_t count = Load32(image + kCountField);
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t offset = Load32(image + KSBinder3Reader::kFixedHeaderSize + i * stride + nameField);
    if (offset >= length) return false;
    const uint8_t* name = image + offset;
    const uint64_t room = length - offset;
    if (!wide) {
      if (!std::memchr(name, 0, room)) return false;
      continue;
    }
    uint64_t at = 0;
    while (room - at >= 2 && (name[at] != 0 || name[at + 1] != 0))
      at += 2;
    if (room - at < 2) return false;
  }
  return true;
}

// Reads until the buffer is full; false when the stream ends or fails first.
bool ReadFully(KSSeekableInputStream* stream, uint8_t* buffer, uint32_t size) {
  uint32_t done = 0;
  while (done < size) {
    const int32_t got = stream->Read(buffer + done, size - done);
    if (got <= 0) return false;
    done += static_cast<uint32_t>(got);
  }
  return true;
}

} // namespace

KSBinder3Reader::KSBinder3Reader() = default;

KSBinder3Reader::KSBinder3Reader(const void* image, uint64_t length, bool acceptAnyByteOrder) {
  Accept(image, length, acceptAnyByteOrder, nullptr, nullptr);
}

KSBinder3Reader::KSBinder3Reader(void* image, uint64_t length, bool acceptAnyByteOrder,
                                 const KSBinder3ConvertOptions* options) {
  Accept(image, length, acceptAnyByteOrder, options, nullptr);
}

KSBinder3Reader::~KSBinder3Reader() {
  Close();
  cache_.Release();
}

int32_t KSBinder3Reader::Open(const void* image, uint64_t length, bool acceptAnyByteOrder,
                              KSKR::KSAllocator* cacheAllocator) {
  return Accept(image, length, acceptAnyByteOrder, nullptr, cacheAllocator);
}

int32_t KSBinder3Reader::Open(void* image, uint64_t length, bool acceptAnyByteOrder,
                              const KSBinder3ConvertOptions* options, KSKR::KSAllocator* cacheAllocator) {
  return Accept(image, length, acceptAnyByteOrder, options, cacheAllocator);
}

int32_t KSBinder3Reader::Accept(const void* image, uint64_t length, bool acceptAnyByteOrder,
                                const KSBinder3ConvertOptions* options, KSKR::KSAllocator* cacheAllocator) {
  if (cacheAllocator) {
    // A new cache starts without answers: the old bits described the old
    // cache's names.
    auto* cache = KSNewObject<KSBinder3ExistsCache>(cacheAllocator, cacheAllocator);
    if (cache) {
      cache_.Reset(cache, cacheAllocator, cacheAllocator);
      cacheFlags_ = 0;
    }
  }
  if (!image) return KS_BINDER_ERROR_ARGUMENT;
  const auto* bytes = static_cast<const uint8_t*>(image);
  if (length < kFixedHeaderSize) return KS_BINDER_ERROR_CORRUPT;
  if (!HasBinderMagic(bytes)) return KS_BINDER_ERROR_ARGUMENT;
  if (options && options->mode != 0) {
    // The caller handed a writable image with the options.
    const int32_t converted = ConvertRawImage(const_cast<void*>(image), length, options);
    if (converted != KS_BINDER_OK) return converted;
  }
  if (!acceptAnyByteOrder && (bytes[0x0D] != 0 || bytes[0x0E] != 0)) return KS_BINDER_ERROR_BYTE_ORDER;
  if (!TableFits(bytes, length) || !NamesFit(bytes, length)) return KS_BINDER_ERROR_CORRUPT;
  image_ = bytes;
  length_ = length;
  count_ = Load32(bytes + kCountField);
  stride_ = static_cast<uint16_t>(KSBinder3EntryInfo::StrideOfFormat(bytes[kFormatField]));
  viewFlags_ = KSBinder3EntryInfo::ViewFlagsOfFormat(bytes[kFormatField]);
  lastFound_.store(0, std::memory_order_relaxed);
  idOrder_.store(0, std::memory_order_relaxed);
  // Answers about another image would be wrong for this one.
  KSBinder3ExistsCache* cache = cache_.Get();
  KSKR::KSScopedLock hold(cache ? &cache->lock : nullptr, KSKR::KS_INFINITE);
  cacheFlags_ = 0;
  return KS_BINDER_OK;
}

int32_t KSBinder3Reader::Close() {
  ReleaseIndex();
  image_ = nullptr;
  length_ = 0;
  return KS_BINDER_OK;
}

uint32_t KSBinder3Reader::GetHeaderEnd() const { return image_ ? Load32(image_ + kHeaderEndField) : 0; }

bool KSBinder3Reader::IdsAscend() const {
  uint8_t order = idOrder_.load(std::memory_order_relaxed);
  if (order == 0) {
    const uint32_t count = GetFileCount();
    const uint32_t stride = KSBinder3EntryInfo::StrideOfFormat(Format());
    const uint8_t* id = image_ + kFixedHeaderSize + (HasLongOffsets() ? 16 : 12);
    order = 1;
    for (uint32_t i = 1; i < count && order == 1; ++i)
      if (Load32(id + static_cast<uint64_t>(i) * stride) < Load32(id + static_cast<uint64_t>(i - 1) * stride))
        order = 2;
    idOrder_.store(order, std::memory_order_relaxed);
  }
  return order == 1;
}

int32_t KSBinder3Reader::GetEntryInfoById(uint32_t id, KSBinder3EntryInfo* out) const {
  if (!image_) return KS_BINDER_ERROR_NOT_OPEN;
  if (!out) return KS_BINDER_ERROR_ARGUMENT;
  const uint32_t count = GetFileCount();
  if (count == 0) return KS_BINDER_ERROR_RANGE;
  if (!HasIds()) return KS_BINDER_ERROR_NO_IDS;
  const uint64_t stride = KSBinder3EntryInfo::StrideOfFormat(Format());
  const uint8_t* ids = image_ + kFixedHeaderSize + (HasLongOffsets() ? 16 : 12);
  auto idAt = [&](int64_t i) { return Load32(ids + static_cast<uint64_t>(i) * stride); };
  if (id < idAt(0) || id > idAt(count - 1)) return KS_BINDER_ERROR_RANGE;
  auto found = [&](int64_t i) {
    *out =
        KSBinder3EntryInfo(image_ + kFixedHeaderSize, static_cast<uint32_t>(i), count_, stride_, viewFlags_, length_);
    return KS_BINDER_OK;
  };
  // Signed bounds: a table whose ids do not ascend may push hi below lo,
  // which ends the bisection instead of wrapping.
  int64_t lo = 0;
  int64_t hi = static_cast<int64_t>(count) - 1;
  int64_t mid = hi / 2;
  for (;;) {
    const uint32_t at = idAt(mid);
    if (at == id) return found(mid);
    if (id < at)
      hi = mid - 1;
    else
      lo = mid + 1;
    if (hi - lo <= 20) break;
    mid = (lo + hi) / 2;
  }
  // With ascending ids every match lies in [lo, hi], and the first match
  // there is the first in the table; otherwise the whole table is scanned.
  int64_t first = 0;
  int64_t last = static_cast<int64_t>(count) - 1;
  if (IdsAscend()) {
    first = lo < 0 ? 0 : lo;
    last = hi < last ? hi : last;
  }
  for (int64_t i = first; i <= last; ++i)
    if (idAt(i) == id) return found(i);
  return KS_BINDER_ERROR_NOT_FOUND;
}

bool KSBinder3Reader::HasRootedNames() const {
  if (GetNameKind() != 3 || GetFileCount() == 0) return false;
  const KSBinder3EntryInfo first(image_, length_, 0);
  if (HasWideNames()) {
    const char16_t* name = first.GetNameW();
    return name && name[0] == u'\\';
  }
  const char* name = first.GetName();
  return name && name[0] == '\\';
}

uint32_t KSBinder3Reader::GetEntryStride(const void* header) {
  return header ? KSBinder3EntryInfo::StrideOfFormat(static_cast<const uint8_t*>(header)[kFormatField]) : 0;
}

uint64_t KSBinder3Reader::GetHeaderSize(KSSeekableInputStream* stream) {
  if (!stream) return 0;
  uint8_t header[kFixedHeaderSize];
  if (!ReadFully(stream, header, kFixedHeaderSize) || !stream->Seek(0, KS_SEEK_BEGIN)) return 0;
  auto upper = [](uint8_t c) { return static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c); };
  if (upper(header[0]) == 'B' && upper(header[1]) == 'H' && upper(header[2]) == 'F' && header[3] == '3') {
    // A split container's header file is all header.
    if (!stream->Seek(0, KS_SEEK_END)) return 0;
    const uint64_t size = stream->Tell();
    return stream->Seek(0, KS_SEEK_BEGIN) ? size : 0;
  }
  // Otherwise the header region ends where the first entry's data begins.
  uint8_t region[kFixedHeaderSize + 28];
  const uint32_t stride = GetEntryStride(header);
  if (!ReadFully(stream, region, kFixedHeaderSize + stride)) return 0;
  uint64_t size = 0;
  if (std::memcmp(region, "BND3", 4) == 0 && region[0x0D] == 0 && region[0x0E] == 0 && Load32(region + kCountField) > 0)
    size = Load32(region + kFixedHeaderSize + 8);
  return stream->Seek(0, KS_SEEK_BEGIN) ? size : 0;
}

int32_t KSBinder3Reader::ConvertRawImage(void* image, uint64_t length, const KSBinder3ConvertOptions* options) {
  if (!options || options->mode == 0) return KS_BINDER_OK;
  if (!image) return KS_BINDER_ERROR_ARGUMENT;
  if (length < kFixedHeaderSize) return KS_BINDER_ERROR_CORRUPT;
  auto* bytes = static_cast<uint8_t*>(image);
  const bool native = bytes[0x0D] != 0 || bytes[0x0E] != 0 || bytes[0x0F] != 0 || Load32(bytes + 0x14) != 0 ||
                      Load32(bytes + 0x18) != 0 || Load32(bytes + 0x1C) != 0;
  if (native) return options->mode == 1 ? KS_BINDER_OK : KS_BINDER_ERROR_ARGUMENT;
  const uint8_t raw = bytes[kFormatField];
  const bool rawBigEndian = (raw & 0x01) != 0;
  if (rawBigEndian == (options->littleEndian != 0)) return KS_BINDER_ERROR_BYTE_ORDER;
  const uint8_t format =
      static_cast<uint8_t>(((raw & 0x02) ? 0x40 : 0) | ((raw & 0x04) ? 0x10 : 0) | ((raw & 0x08) ? 0x20 : 0) |
                           ((raw & 0x10) ? 0x08 : 0) | ((raw & 0x20) ? 0x04 : 0) | ((raw & 0x40) ? 0x02 : 0));
  // Nothing changes unless every record to be rewritten lies in the image.
  const uint64_t stride = KSBinder3EntryInfo::StrideOfFormat(format);
  const uint64_t count = Load32(bytes + kCountField);
  if (count * stride > length - kFixedHeaderSize) return KS_BINDER_ERROR_CORRUPT;
  bytes[kFormatField] = format;
  const uint8_t order = options->littleEndian ? 0 : 1;
  bytes[0x0D] = order;
  bytes[0x0E] = order;
  bytes[0x0F] = 0;
  Store32(bytes + kHeaderEndField, 0);
  for (uint64_t i = 0; i < count; ++i) {
    uint8_t* flags = bytes + kFixedHeaderSize + i * stride;
    const uint8_t rawFlags = *flags;
    *flags = static_cast<uint8_t>(((rawFlags & 0x01) ? 0x80 : 0) | ((rawFlags & 0x02) ? 0x40 : 0) | (rawFlags >> 2));
  }
  return KS_BINDER_OK;
}

} // namespace KSIO
