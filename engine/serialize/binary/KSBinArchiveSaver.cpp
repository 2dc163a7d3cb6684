// This file implements the binary archive writer: the measuring pass with its
// object size bookkeeping and name table, and the writing pass.
#include "engine/serialize/binary/KSBinArchiveSaver.h"

#include "engine/runtime/stream/KSWriter.h"
#include "engine/runtime/KSPanic.h"
#include "engine/serialize/frame/KSSerializer.h"

namespace KSSZD {

namespace {

constexpr char kMagic[4] = {'K', 'S', 's', 'E'};
constexpr uint8_t kMagicPad = 1;
constexpr uint16_t kMajor = 3;
constexpr uint16_t kMinor = 1;
constexpr uint32_t kIndexBytes = 2;
constexpr uint32_t kWordBytes = 4;
constexpr uint64_t kDefaultHeapAlignment = 4;

uint64_t Write(KSIO::KSWriter* w, char16_t v) { return w->WriteWideChar(v); }
uint64_t Write(KSIO::KSWriter* w, double v) { return w->WriteDouble(v); }
uint64_t Write(KSIO::KSWriter* w, float v) { return w->WriteFloat(v); }
uint64_t Write(KSIO::KSWriter* w, char v) { return w->WriteChar(v); }
uint64_t Write(KSIO::KSWriter* w, uint64_t v) { return w->WriteUInt64(v); }
uint64_t Write(KSIO::KSWriter* w, uint32_t v) { return w->WriteUInt32(v); }
uint64_t Write(KSIO::KSWriter* w, uint16_t v) { return w->WriteUInt16(v); }
uint64_t Write(KSIO::KSWriter* w, uint8_t v) { return w->WriteUInt8(v); }
uint64_t Write(KSIO::KSWriter* w, int64_t v) { return w->WriteInt64(v); }
uint64_t Write(KSIO::KSWriter* w, int32_t v) { return w->WriteInt32(v); }
uint64_t Write(KSIO::KSWriter* w, int16_t v) { return w->WriteInt16(v); }
uint64_t Write(KSIO::KSWriter* w, int8_t v) { return w->WriteInt8(v); }

} // namespace

KSBinArchiveSaver::KSBinArchiveSaver(KSIO::KSWriter* writer, KSSZ::KSSerializer* serializer, bool bulk,
                                     KSKR::KSAllocator* containerAllocator)
    : KSArchiveSaver(serializer), writer_(writer), names_(containerAllocator), nameOrder_(containerAllocator),
      bulk_(bulk), sizes_(containerAllocator), parents_(containerAllocator) {}

void KSBinArchiveSaver::LogicError() { KS_PANIC("KSBinArchiveSaver", __LINE__, "Logic Error inside a library"); }

void KSBinArchiveSaver::FailAtPosition(int32_t code) { serializer_->Fail(code, u"Byte: %d", position_); }

void KSBinArchiveSaver::Count(uint64_t bytes) {
  if (pass_ != Pass::kMeasuring) LogicError();
  if (!topLevel_) currentSize_ += static_cast<uint32_t>(bytes);
}

template <class T> void KSBinArchiveSaver::SaveScalar(T value, const char16_t* typeName) {
  nextElement_ = false;
  if (measuring_) return Count(sizeof value);
  if (Write(writer_, value) != sizeof value)
    serializer_->Fail(KSSZ::KS_SERIALIZE_ERROR_WRITE, u"Byte: %d  ValueType: %ws", position_, typeName);
  position_ += sizeof value;
}

void KSBinArchiveSaver::Save(const bool* value) { SaveScalar(*value ? uint8_t{1} : uint8_t{0}, u"bool"); }
void KSBinArchiveSaver::Save(const char16_t* value) { SaveScalar(*value, u"ks_wchar"); }
void KSBinArchiveSaver::Save(const double* value) { SaveScalar(*value, u"ks_float64"); }
void KSBinArchiveSaver::Save(const float* value) { SaveScalar(*value, u"ks_float32"); }
void KSBinArchiveSaver::Save(const char* value) { SaveScalar(*value, u"ks_char"); }
void KSBinArchiveSaver::Save(const uint64_t* value) { SaveScalar(*value, u"ks_uint64"); }
void KSBinArchiveSaver::Save(const uint32_t* value) { SaveScalar(*value, u"ks_uint32"); }
void KSBinArchiveSaver::Save(const uint16_t* value) { SaveScalar(*value, u"ks_uint16"); }
void KSBinArchiveSaver::Save(const uint8_t* value) { SaveScalar(*value, u"ks_uint8"); }
void KSBinArchiveSaver::Save(const int64_t* value) { SaveScalar(*value, u"ks_int64"); }
void KSBinArchiveSaver::Save(const int32_t* value) { SaveScalar(*value, u"ks_int32"); }
void KSBinArchiveSaver::Save(const int16_t* value) { SaveScalar(*value, u"ks_int16"); }
void KSBinArchiveSaver::Save(const int8_t* value) { SaveScalar(*value, u"ks_int8"); }

void KSBinArchiveSaver::WriteU32(uint32_t value) {
  if (writer_->WriteUInt32(value) != kWordBytes) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_WRITE);
  position_ += kWordBytes;
}

void KSBinArchiveSaver::BeginElement(const char16_t* name) {
  if (nextElement_) {
    nextElement_ = false;
    return;
  }
  if (!name) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_ELEMENT_NAME);
  Name key;
  key.AssignConverted(name, std::char_traits<char16_t>::length(name));
  if (measuring_) {
    if (!names_.count(key)) {
      const uint32_t index = static_cast<uint32_t>(names_.size()) + 1;
      if (index > kMaxNames) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_WRITE);
      if (!KSKR::KSAllocationTransaction::Run([&] {
            auto inserted = names_.emplace(key, static_cast<uint16_t>(index)).first;
            nameOrder_.push_back(&inserted->first);
          }))
        FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_WRITE);
    }
    return Count(kIndexBytes);
  }
  auto found = names_.find(key);
  if (found == names_.end()) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_ELEMENT_NAME);
  if (writer_->WriteUInt16(found->second) != kIndexBytes) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_WRITE);
  position_ += kIndexBytes;
}

void KSBinArchiveSaver::SaveSize(const char16_t* name, uint64_t count) {
  BeginElement(name);
  if (count > UINT32_MAX) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_WRITE);
  if (measuring_) return Count(kWordBytes);
  WriteU32(static_cast<uint32_t>(count));
}

void KSBinArchiveSaver::SavePointer(const char16_t* typeName, uint64_t id) {
  nextElement_ = false;
  BeginElement(typeName);
  if (!typeName || typeName[0] == 0) return;
  if (measuring_) return Count(kWordBytes);
  WriteU32(static_cast<uint32_t>(id));
}

void KSBinArchiveSaver::SavePointerRef(const char16_t* typeName, uint64_t id) {
  nextElement_ = false;
  BeginElement(typeName);
  if (measuring_) return Count(kWordBytes);
  WriteU32(static_cast<uint32_t>(id));
}

void KSBinArchiveSaver::OpenEntry() {
  if (!sizes_.empty()) sizes_[currentEntry_] = currentSize_;
  if (sizes_.size() >= UINT32_MAX) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_WRITE);
  const bool topLevel = topLevel_;
  if (!KSKR::KSAllocationTransaction::Run([&] {
        if (!topLevel) parents_.push_back(currentEntry_);
        sizes_.push_back(0);
      }))
    FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_WRITE);
  topLevel_ = false;
  currentEntry_ = static_cast<uint32_t>(sizes_.size() - 1);
  currentSize_ = 0;
}

void KSBinArchiveSaver::CloseEntry() {
  sizes_[currentEntry_] = currentSize_;
  if (parents_.empty()) {
    topLevel_ = true;
    currentSize_ = 0;
    return;
  }
  const uint32_t parent = parents_.back();
  parents_.pop_back();
  if (!topLevel_) sizes_[parent] += sizes_[currentEntry_];
  currentEntry_ = parent;
  currentSize_ = sizes_[parent];
}

void KSBinArchiveSaver::BeginObject(const char16_t* name, int32_t version) {
  if (measuring_) {
    OpenEntry();
    BeginElement(name);
    return Count(kWordBytes + kWordBytes);
  }
  if (pass_ != Pass::kWriting || nextSize_ >= sizes_.size()) LogicError();
  BeginElement(name);
  if (writer_->WriteInt32(version) != kWordBytes) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_WRITE);
  position_ += kWordBytes;
  WriteU32(sizes_[nextSize_++]);
}

void KSBinArchiveSaver::EndObject(const char16_t*, int32_t) {
  if (measuring_) CloseEntry();
}

void KSBinArchiveSaver::SaveWideString(const char16_t* name, const char16_t* text, uint64_t length) {
  BeginElement(name);
  if (length > UINT32_MAX - 1) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_WRITE);
  if (measuring_) return Count(kWordBytes + 2 * length);
  WriteU32(static_cast<uint32_t>(length));
  for (uint64_t i = 0; i < length; ++i) {
    if (writer_->WriteWideChar(text[i]) != sizeof(char16_t)) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_WRITE);
    position_ += sizeof(char16_t);
  }
}

void KSBinArchiveSaver::SaveString(const char16_t* name, const char* text, uint64_t length) {
  BeginElement(name);
  if (length > UINT32_MAX - 1) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_WRITE);
  if (measuring_) return Count(kWordBytes + length);
  WriteU32(static_cast<uint32_t>(length));
  if (writer_->WriteChars(text, length) != length) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_WRITE);
  position_ += static_cast<uint32_t>(length);
}

void KSBinArchiveSaver::SaveBuffer(const void* data, uint64_t size) {
  if (measuring_ || size == 0) return;
  if (writer_->WriteBytes(data, size) != size) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_WRITE);
}

void KSBinArchiveSaver::BeginDocument(const KSSZ::KSDocumentCounts& counts) {
  position_ += static_cast<uint32_t>(writer_->WriteChars(kMagic, sizeof kMagic));
  position_ += static_cast<uint32_t>(writer_->WriteUInt8(kMagicPad));
  position_ += static_cast<uint32_t>(writer_->WriteUInt16(kMajor));
  position_ += static_cast<uint32_t>(writer_->WriteUInt16(kMinor));
  position_ += static_cast<uint32_t>(writer_->WriteUInt32(heapTotal_));
  position_ += static_cast<uint32_t>(writer_->WriteUInt32(static_cast<uint32_t>(counts.deferred)));
  position_ += static_cast<uint32_t>(writer_->WriteUInt32(static_cast<uint32_t>(counts.ids)));
  position_ += static_cast<uint32_t>(writer_->WriteUInt16(static_cast<uint16_t>(nameOrder_.size())));
  for (const Name* name : nameOrder_) {
    WriteU32(static_cast<uint32_t>(name->size()));
    if (writer_->WriteChars(name->data(), name->size()) != name->size()) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_WRITE);
    position_ += static_cast<uint32_t>(name->size());
  }
}

bool KSBinArchiveSaver::SetMeasuring(bool on) {
  if (on) {
    if (pass_ != Pass::kIdle) LogicError();
    pass_ = Pass::kMeasuring;
    measuring_ = true;
    return true;
  }
  if (pass_ != Pass::kMeasuring) LogicError();
  pass_ = Pass::kWriting;
  measuring_ = false;
  nextSize_ = 0;
  return false;
}

void KSBinArchiveSaver::ReserveHeap(uint64_t size, uint64_t alignment) {
  if (!measuring_) return;
  if (alignment == 0) alignment = kDefaultHeapAlignment;
  const uint64_t total = heapTotal_ + (alignment - heapTotal_ % alignment) % alignment + size;
  if (total > UINT32_MAX) FailAtPosition(KSSZ::KS_SERIALIZE_ERROR_WRITE);
  heapTotal_ = static_cast<uint32_t>(total);
}

} // namespace KSSZD
