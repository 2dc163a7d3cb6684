#pragma once
// The binary archive reader. A document starts with a magic: "KSSe" is
// version 1.0 (element and pointer type names written out as UTF-16), "KSSE"
// and "KSsE" (the latter with one more byte) carry a 16-bit major and minor
// and a table of 8-bit type names that elements refer to by 16-bit index.
// Accepted: 1.0, 2.0 to 2.3 and 3.x. From 2.2 the header names the size of a
// linear heap for the loaded objects (used under the bulk flag), from 2.3 the
// two document counts; 3.x objects carry their byte size so that members this
// reader does not know are skipped.
//
// Byte order: the major is read in the reader's order; a value above 255 is a
// document of the other order, read from then on through a byte-swapping
// reader over the same stream (only when the serializer has a swap source).
//
// Every length and count from the input is checked against what the input
// can still deliver before anything is allocated for it; names beyond the
// fixed buffers, nesting beyond kMaxDepth objects and type indexes beyond the
// name table fail the document. One thread at a time.
#include <cstdint>

#include "engine/runtime/container/KSVector.h"
#include "engine/runtime/text/KSFixedString.h"
#include "engine/serialize/frame/KSArchiveLoader.h"

namespace KSIO {
class KSReader;
class KSEndianInputStreamReader;
} // namespace KSIO

namespace KSSZD {

class SelfDestructibleLinearHeap;

class KSBinArchiveLoader : public KSSZ::KSArchiveLoader {
public:
  // Objects nested deeper than this fail the document; the deepest accepted
  // document loads on a 256 KiB thread stack.
  static constexpr uint32_t kMaxDepth = 64;
  static constexpr uint32_t kMaxVersion1NameUnits = 255;
  static constexpr uint32_t kMaxHeaderNameBytes = 255;
  static constexpr uint32_t kMaxLastElementUnits = 1023;

  KSBinArchiveLoader(KSIO::KSReader* reader, KSSZ::KSSerializer* serializer, bool bulk,
                     KSIO::KSReader* swapSource = nullptr);
  ~KSBinArchiveLoader() override;

  void Load(bool& value) override;
  void Load(char16_t& value) override { LoadScalar(value); }
  void Load(double& value) override { LoadScalar(value); }
  void Load(float& value) override { LoadScalar(value); }
  void Load(char& value) override { LoadScalar(value); }
  void Load(uint64_t& value) override { LoadScalar(value); }
  void Load(uint32_t& value) override { LoadScalar(value); }
  void Load(uint16_t& value) override { LoadScalar(value); }
  void Load(uint8_t& value) override { LoadScalar(value); }
  void Load(int64_t& value) override { LoadScalar(value); }
  void Load(int32_t& value) override { LoadScalar(value); }
  void Load(int16_t& value) override { LoadScalar(value); }
  void Load(int8_t& value) override { LoadScalar(value); }
  void LoadWideString(const char16_t* name, KSTX::KSWString& string) override;
  void LoadString(const char16_t* name, KSTX::KSString& string) override;
  uint32_t LoadPointer(char16_t* nameBuffer, uint64_t* id) override;
  void LoadSize(const char16_t* name, uint64_t* count) override;
  void BeginObject(const char16_t* name, int32_t* version) override;
  void BeginElement(const char16_t* name) override;
  void EndObject(const char16_t* name, int32_t version) override;
  void EndElement(const char16_t* name) override;
  bool BeginDocument(KSSZ::KSDocumentCounts* counts) override;
  bool EndDocument() override { return true; }
  void NextElement() override { nextElement_ = true; }
  KSKR::KSAllocator* GetAllocator() override;
  KSRF::KSRuntimeClass* GetRuntimeClass(uint32_t typeIndex) override;
  const char16_t* GetTypeName(uint32_t typeIndex) override;
  bool IsBufferedArray() override { return (major_ == 2 && minor_ >= 3) || major_ > 3; }
  void LoadBuffer(void* data, uint64_t size) override;
  uint64_t GetRemainingBound() override;

  uint16_t GetMajorVersion() const { return major_; }
  uint16_t GetMinorVersion() const { return minor_; }
  uint32_t GetPosition() const { return position_; }
  SelfDestructibleLinearHeap* GetLinearHeap() const { return linearHeap_; }

private:
  struct NameRecord {
    KSTX::KSFixedWideString name;
    KSRF::KSRuntimeClass* runtimeClass;
  };

  template <class T> void LoadScalar(T& value) {
    nextElement_ = false;
    ReadValue(&value, sizeof value);
  }
  // Reads one value in the document's byte order; a short read fails with
  // KS_SERIALIZE_ERROR_READ.
  void ReadValue(void* value, uint32_t size);
  uint32_t ReadU32() {
    uint32_t v;
    ReadValue(&v, sizeof v);
    return v;
  }
  uint16_t ReadU16() {
    uint16_t v;
    ReadValue(&v, sizeof v);
    return v;
  }
  // Reads count characters of a version 1.0 name into the buffer.
  void ReadVersion1Name(char16_t* buffer, uint32_t count);
  uint16_t ReadTypeIndex();
  void ReadHeaderVersion();
  void ReadNameTable();
  template <class String> void ReadText(String& string, uint32_t unitSize);
  [[noreturn]] void FailAtPosition(int32_t code);

  KSIO::KSReader* reader_;
  // The reader's ordered form when it has one (also the owned swapping reader).
  KSIO::KSEndianInputStreamReader* ordered_ = nullptr;
  uint32_t position_ = 0;
  KSKR::KSAllocator* allocator_;
  uint16_t major_ = 1;
  uint16_t minor_ = 0;
  KSUT::KSVector<NameRecord> names_;
  bool nextElement_ = false;
  char16_t lastElementName_[kMaxLastElementUnits + 1] = {};
  bool bulk_;
  uint32_t linearHeapSize_ = 0;
  bool sizedObjects_ = false;
  SelfDestructibleLinearHeap* linearHeap_ = nullptr;
  KSUT::KSVector<uint32_t> sizeStack_;
  KSUT::KSVector<uint32_t> positionStack_;
  uint32_t depth_ = 0;
  KSIO::KSReader* swapSource_;
  KSIO::KSEndianInputStreamReader* swapReader_ = nullptr;
};

} // namespace KSSZD
