// This file implements the binary archive reader: the header with its byte
// order, versions and name table, and the element encodings of each version.
#include "engine/serialize/binary/KSBinArchiveLoader.h"

#include <algorithm>
#include <cstring>

#include "engine/runtime/stream/KSEndianInputStreamReader.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/reflection/KSRuntimeClass.h"
#include "engine/serialize/frame/KSSerializer.h"
#include "engine/serialize/heap/SelfDestructibleLinearHeap.h"

namespace KSSZD {

namespace {

constexpr char kMagicVersion1[4] = {'K', 'S', 'S', 'e'};
constexpr char kMagicNamed[4] = {'K', 'S', 'S', 'E'};
constexpr char kMagicNamedPadded[4] = {'K', 'S', 's', 'E'};
constexpr uint16_t kMaxNativeMajor = 255;
constexpr uint32_t kReservedStackEntries = 8;
constexpr uint32_t kNoLength = 0xFFFFFFFFu;
// Text is read in pieces of this many units when the input cannot tell its
// length, so that a giant length allocates no more than arrives.
constexpr uint64_t kTextPiece = 4096;
constexpr uint32_t kSkipPiece = 1u << 30;

} // namespace

KSBinArchiveLoader::KSBinArchiveLoader(KSIO::KSReader* reader, KSSZ::KSSerializer* serializer, bool bulk,
                                       KSIO::KSReader* swapSource)
    : KSArchiveLoader(serializer), reader_(reader), ordered_(dynamic_cast<KSIO::KSEndianInputStreamReader*>(reader)),
      allocator_(serializer->GetAllocator()), names_(allocator_), bulk_(bulk), sizeStack_(allocator_),
      positionStack_(allocator_), swapSource_(swapSource) {
  sizeStack_.reserve(kReservedStackEntries);
  positionStack_.reserve(kReservedStackEntries);
}

KSBinArchiveLoader::~KSBinArchiveLoader() {
  if (swapReader_) KSDeleteObject(swapReader_);
  // A heap nothing was carved from would never come back by itself.
  if (linearHeap_ && linearHeap_->GetAllocationCount() == 0) linearHeap_->FreeAll();
}

void KSBinArchiveLoader::FailAtPosition(int32_t code) { serializer_->Fail(code, u"Byte: %d", position_); }

void KSBinArchiveLoader::ReadValue(void* value, uint32_t size) {
  const int32_t read = ordered_ ? ordered_->ReadBytesInOrder(value, size) : reader_->ReadBytes(value, size);
  if (read != static_cast<int32_t>(size)) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_READ);
  position_ += size;
}

uint64_t KSBinArchiveLoader::GetRemainingBound() {
  const uint64_t remaining = reader_->GetRemaining();
  // A stream that reports nothing left yet can still read does not know.
  if (remaining == 0 && reader_->CanRead()) return UINT64_MAX;
  return remaining;
}

void KSBinArchiveLoader::Load(bool& value) {
  nextElement_ = false;
  uint8_t byte = 0;
  ReadValue(&byte, 1);
  value = byte != 0;
}

void KSBinArchiveLoader::ReadVersion1Name(char16_t* buffer, uint32_t count) {
  if (count > kMaxVersion1NameUnits) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_READ);
  for (uint32_t i = 0; i < count; ++i)
    ReadValue(&buffer[i], sizeof(char16_t));
  buffer[count] = 0;
}

uint16_t KSBinArchiveLoader::ReadTypeIndex() {
  const uint16_t index = ReadU16();
  if (index > names_.size()) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_OBJECT);
  return index;
}

void KSBinArchiveLoader::BeginElement(const char16_t* name) {
  if (major_ == 1) {
    char16_t stored[kMaxVersion1NameUnits + 1];
    const uint32_t count = ReadU32();
    ReadVersion1Name(stored, count);
    if (count != 0 && std::u16string_view(stored) != std::u16string_view(name ? name : u""))
      serializer_->Fail(KSSZ::KS_SERIALIZE_ERROR_NAME_MISMATCH,
                        u"Bad Type Name! Byte: %d  ClassName: %ws DataName: %ws", position_, name ? name : u"", stored);
    return;
  }
  if (nextElement_) {
    nextElement_ = false;
    return;
  }
  ReadTypeIndex();
}

void KSBinArchiveLoader::EndElement(const char16_t* name) {
  if (major_ != 2 || minor_ != 0 || !name) return;
  // Version 2.0 leaves the type of the later pointers of a vector implicit:
  // it is the name of the element closed last.
  const size_t length = std::char_traits<char16_t>::length(name);
  if (length > kMaxLastElementUnits) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_READ);
  std::memcpy(lastElementName_, name, (length + 1) * sizeof(char16_t));
}

void KSBinArchiveLoader::LoadSize(const char16_t* name, uint64_t* count) {
  BeginElement(name);
  *count = ReadU32();
}

void KSBinArchiveLoader::BeginObject(const char16_t* name, int32_t* version) {
  if (++depth_ > kMaxDepth) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_READ);
  const uint32_t start = position_;
  BeginElement(name);
  ReadValue(version, sizeof *version);
  if (!sizedObjects_) return;
  const uint32_t size = ReadU32();
  if (!KSKR::KSAllocationTransaction::Run([&] {
        positionStack_.push_back(start);
        sizeStack_.push_back(size);
      }))
    FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_MEMORY);
}

void KSBinArchiveLoader::EndObject(const char16_t* name, int32_t) {
  if (depth_ > 0) --depth_;
  if (!sizedObjects_ || positionStack_.empty()) return;
  const uint32_t start = positionStack_.back();
  const uint32_t size = sizeStack_.back();
  positionStack_.pop_back();
  sizeStack_.pop_back();
  const uint32_t consumed = position_ - start;
  if (consumed >= size) return; // data longer than its size is not rewound
  const uint32_t rest = size - consumed;
  // Streams refuse giant skips outright; a rest the input cannot hold fails
  // before one is asked for.
  const bool fits = rest <= GetRemainingBound();
  for (uint32_t left = rest; fits && left > 0;) {
    const uint32_t piece = std::min(left, kSkipPiece);
    if (reader_->Skip(piece) != piece) break;
    left -= piece;
    if (left == 0) position_ += rest;
  }
  if (!fits || position_ - start < size)
    serializer_->Fail(KSSZ::KS_SERIALIZE_ERROR_MEMORY, u"Data Skip error name: %ws", name ? name : u"");
}

uint32_t KSBinArchiveLoader::LoadPointer(char16_t* nameBuffer, uint64_t* id) {
  nameBuffer[0] = 0;
  uint32_t typeIndex = 0;
  if (major_ == 1) {
    const uint32_t count = ReadU32();
    if (count == 0) {
      *id = 0;
      nextElement_ = false;
      return 0;
    }
    ReadVersion1Name(nameBuffer, count);
  } else if (major_ == 2 && minor_ == 0 && nextElement_) {
    const size_t length = std::char_traits<char16_t>::length(lastElementName_);
    if (length >= KSSZ::KS_POINTER_NAME_UNITS) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_READ);
    std::memcpy(nameBuffer, lastElementName_, (length + 1) * sizeof(char16_t));
  } else if (major_ == 2 || major_ == 3) {
    typeIndex = ReadTypeIndex();
  } else {
    serializer_->Fail(KSSZ::KS_SERIALIZE_ERROR_VERSION, u"Unsupported version: %d", major_);
  }
  nextElement_ = false;
  *id = ReadU32();
  return typeIndex;
}

template <class String> void KSBinArchiveLoader::ReadText(String& string, uint32_t unitSize) {
  using Char = typename String::value_type;
  const uint32_t count = ReadU32();
  // n + 1 units would wrap.
  if (count == kNoLength) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_READ);
  if (count != 0 && static_cast<uint64_t>(count) * unitSize > GetRemainingBound())
    FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_READ);
  string.clear();
  for (uint64_t done = 0; done < count;) {
    const uint64_t piece = std::min<uint64_t>(kTextPiece, count - done);
    if (!KSKR::KSAllocationTransaction::Run([&] { string.resize(done + piece); }))
      FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_MEMORY);
    Char* at = string.data() + done;
    if (unitSize == 1) {
      if (reader_->ReadBytes(at, piece) != static_cast<int32_t>(piece)) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_READ);
      position_ += static_cast<uint32_t>(piece);
    } else {
      for (uint64_t i = 0; i < piece; ++i)
        ReadValue(&at[i], unitSize);
    }
    done += piece;
  }
  // The text ends at its first zero unit.
  const size_t zero = std::char_traits<Char>::find(string.data(), string.size(), Char(0)) - string.data();
  if (zero < string.size()) string.resize(zero);
}

void KSBinArchiveLoader::LoadWideString(const char16_t* name, KSTX::KSWString& string) {
  BeginElement(name);
  ReadText(string, sizeof(char16_t));
}

void KSBinArchiveLoader::LoadString(const char16_t* name, KSTX::KSString& string) {
  BeginElement(name);
  ReadText(string, 1);
}

void KSBinArchiveLoader::LoadBuffer(void* data, uint64_t size) {
  if (size == 0) return;
  if (size > INT32_MAX || reader_->ReadBytes(data, size) != static_cast<int32_t>(size))
    serializer_->Fail(KSSZ::KS_SERIALIZE_ERROR_READ, u"Unable to read buffer! Byte: %d", position_);
}

KSKR::KSAllocator* KSBinArchiveLoader::GetAllocator() { return linearHeap_ ? linearHeap_->GetAllocator() : allocator_; }

KSRF::KSRuntimeClass* KSBinArchiveLoader::GetRuntimeClass(uint32_t typeIndex) {
  return typeIndex >= 1 && typeIndex <= names_.size() ? names_[typeIndex - 1].runtimeClass : nullptr;
}

const char16_t* KSBinArchiveLoader::GetTypeName(uint32_t typeIndex) {
  return typeIndex >= 1 && typeIndex <= names_.size() ? names_[typeIndex - 1].name.c_str() : nullptr;
}

void KSBinArchiveLoader::ReadHeaderVersion() {
  uint16_t major = ReadU16();
  if (major > kMaxNativeMajor) {
    auto* source = dynamic_cast<KSIO::KSInputStreamReader*>(swapSource_);
    if (!source) serializer_->Fail(KSSZ::KS_SERIALIZE_ERROR_READ, u"Unsupported endian type!");
    // The swapping reader reads the other order than the one the major came in.
    const int32_t order = ordered_ && ordered_->GetByteOrder() != KSIO::KS_BYTE_ORDER_HOST ? KSIO::KS_BYTE_ORDER_HOST
                                                                                           : KSIO::KS_BYTE_ORDER_BIG;
    swapReader_ = KSNewObject<KSIO::KSEndianInputStreamReader>(allocator_, source->GetStream(), order);
    if (!swapReader_) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_MEMORY);
    reader_ = swapReader_;
    ordered_ = swapReader_;
    major = static_cast<uint16_t>(major >> 8);
  }
  major_ = major;
  minor_ = ReadU16();
  if (!((major_ == 2 && minor_ <= 3) || major_ == 3))
    serializer_->Fail(KSSZ::KS_SERIALIZE_ERROR_VERSION, u"Version: %d.%d", major_, minor_);
  sizedObjects_ = major_ >= 3;
}

void KSBinArchiveLoader::ReadNameTable() {
  const uint16_t count = ReadU16();
  // Every name takes four bytes of input at least.
  const uint64_t reserve = std::min<uint64_t>(count, GetRemainingBound() / 4);
  if (!KSKR::KSAllocationTransaction::Run([&] { names_.reserve(reserve); }))
    FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_MEMORY);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t length = ReadU32();
    if (length > kMaxHeaderNameBytes) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_READ);
    char bytes[kMaxHeaderNameBytes + 1];
    if (length != 0 && reader_->ReadBytes(bytes, length) != static_cast<int32_t>(length))
      FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_READ);
    position_ += length;
    bytes[length] = 0;
    if (!KSKR::KSAllocationTransaction::Run([&] { names_.emplace_back(); }))
      FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_MEMORY);
    NameRecord& record = names_.back();
    record.name.AssignConverted(bytes, length, CS_PLATFORM);
    record.runtimeClass = length ? KSRF::KSRuntimeClass::FindByNarrowName(bytes, length) : nullptr;
  }
}

bool KSBinArchiveLoader::BeginDocument(KSSZ::KSDocumentCounts* counts) {
  char magic[4];
  if (reader_->ReadBytes(magic, sizeof magic) != static_cast<int32_t>(sizeof magic)) return false;
  if (std::memcmp(magic, kMagicVersion1, 4) == 0) {
    major_ = 1;
    minor_ = 0;
    position_ = 4;
    return true;
  }
  const bool padded = std::memcmp(magic, kMagicNamedPadded, 4) == 0;
  if (!padded && std::memcmp(magic, kMagicNamed, 4) != 0) return false;
  position_ = 4;
  if (padded) {
    uint8_t pad;
    ReadValue(&pad, 1);
  }
  ReadHeaderVersion();
  if ((major_ == 2 && minor_ >= 2) || major_ >= 3) {
    linearHeapSize_ = ReadU32();
    if (linearHeapSize_ != 0 && bulk_) {
      linearHeap_ = SelfDestructibleLinearHeap::Create(allocator_, linearHeapSize_);
      if (!linearHeap_) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_MEMORY);
    }
  }
  if ((major_ == 2 && minor_ >= 3) || major_ >= 3) {
    counts->deferred = ReadU32();
    counts->ids = ReadU32();
  }
  ReadNameTable();
  return true;
}

} // namespace KSSZD
