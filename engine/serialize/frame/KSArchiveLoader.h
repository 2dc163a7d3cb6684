#pragma once
// The two format back ends behind the archives: a loader reads elements of
// one archive format, a saver writes them. Both report every failure through
// their serializer (KSSerializer::Fail), which leaves the operation at once;
// nothing they return needs checking for errors.
#include <cstddef>
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/runtime/text/KSBasicString.h"

namespace KSRF {
class KSRuntimeClass;
}

namespace KSSZ {

class KSSerializer;

// The two header counts of a document: deferred pointer records, then object
// ids (one more than the objects a save registered).
struct KSDocumentCounts {
  uint64_t deferred = 0;
  uint64_t ids = 0;
};

// Objects nested deeper than this fail a load with error 8; the deepest
// accepted document loads on a 256 KiB thread stack.
constexpr uint32_t KS_MAX_OBJECT_DEPTH = 64;

// Type-name buffers handed to LoadPointer hold this many characters.
constexpr size_t KS_POINTER_NAME_UNITS = 256;

class KSArchiveLoader {
public:
  explicit KSArchiveLoader(KSSerializer* serializer) : serializer_(serializer) {}
  KSArchiveLoader(const KSArchiveLoader&) = delete;
  KSArchiveLoader& operator=(const KSArchiveLoader&) = delete;
  virtual ~KSArchiveLoader() = default;

  virtual void Load(bool& value) = 0;
  virtual void Load(char16_t& value) = 0;
  virtual void Load(double& value) = 0;
  virtual void Load(float& value) = 0;
  virtual void Load(char& value) = 0;
  virtual void Load(uint64_t& value) = 0;
  virtual void Load(uint32_t& value) = 0;
  virtual void Load(uint16_t& value) = 0;
  virtual void Load(uint8_t& value) = 0;
  virtual void Load(int64_t& value) = 0;
  virtual void Load(int32_t& value) = 0;
  virtual void Load(int16_t& value) = 0;
  virtual void Load(int8_t& value) = 0;
  virtual void LoadWideString(const char16_t* name, KSTX::KSWString& string) = 0;
  virtual void LoadString(const char16_t* name, KSTX::KSString& string) = 0;
  // Fills the buffer (KS_POINTER_NAME_UNITS characters) when the type name is
  // written out; answers the type index, 0 when there is none.
  virtual uint32_t LoadPointer(char16_t* nameBuffer, uint64_t* id) = 0;
  virtual void LoadSize(const char16_t* name, uint64_t* count) = 0;
  virtual void BeginObject(const char16_t* name, int32_t* version) = 0;
  virtual void BeginElement(const char16_t* name) = 0;
  virtual void EndObject(const char16_t* name, int32_t version) = 0;
  virtual void EndElement(const char16_t* name) = 0;
  // False when the input is not a document of this format at all.
  virtual bool BeginDocument(KSDocumentCounts* counts) = 0;
  virtual bool EndDocument() = 0;
  virtual void NextElement() = 0;
  // Where loaded objects and their buffers are made.
  virtual KSKR::KSAllocator* GetAllocator() = 0;
  virtual KSRF::KSRuntimeClass* GetRuntimeClass(uint32_t typeIndex) = 0;
  virtual const char16_t* GetTypeName(uint32_t typeIndex) = 0;
  virtual bool IsBufferedArray() = 0;
  virtual void LoadBuffer(void* data, uint64_t size) = 0;
  // Bytes the input can still deliver, or UINT64_MAX when it cannot tell.
  virtual uint64_t GetRemainingBound() = 0;

  KSSerializer* GetSerializer() const { return serializer_; }

protected:
  KSSerializer* serializer_;
};

class KSArchiveSaver {
public:
  explicit KSArchiveSaver(KSSerializer* serializer) : serializer_(serializer) {}
  KSArchiveSaver(const KSArchiveSaver&) = delete;
  KSArchiveSaver& operator=(const KSArchiveSaver&) = delete;
  virtual ~KSArchiveSaver() = default;

  virtual void Save(const bool* value) = 0;
  virtual void Save(const char16_t* value) = 0;
  virtual void Save(const double* value) = 0;
  virtual void Save(const float* value) = 0;
  virtual void Save(const char* value) = 0;
  virtual void Save(const uint64_t* value) = 0;
  virtual void Save(const uint32_t* value) = 0;
  virtual void Save(const uint16_t* value) = 0;
  virtual void Save(const uint8_t* value) = 0;
  virtual void Save(const int64_t* value) = 0;
  virtual void Save(const int32_t* value) = 0;
  virtual void Save(const int16_t* value) = 0;
  virtual void Save(const int8_t* value) = 0;
  virtual void SaveWideString(const char16_t* name, const char16_t* text, uint64_t length) = 0;
  virtual void SaveString(const char16_t* name, const char* text, uint64_t length) = 0;
  virtual void SavePointerRef(const char16_t* typeName, uint64_t id) = 0;
  virtual void SavePointer(const char16_t* typeName, uint64_t id) = 0;
  virtual void SaveSize(const char16_t* name, uint64_t count) = 0;
  virtual void BeginObject(const char16_t* name, int32_t version) = 0;
  virtual void BeginElement(const char16_t* name) = 0;
  virtual void EndObject(const char16_t* name, int32_t version) = 0;
  virtual void EndElement(const char16_t* name) = 0;
  virtual void BeginDocument(const KSDocumentCounts& counts) = 0;
  virtual void EndDocument() = 0;
  // Answers whether the format measures before it writes.
  virtual bool SetMeasuring(bool on) = 0;
  virtual bool IsMeasuring() = 0;
  virtual void NextElement() = 0;
  virtual void ReserveHeap(uint64_t size, uint64_t alignment) = 0;
  virtual bool IsBufferedArray() = 0;
  virtual void SaveBuffer(const void* data, uint64_t size) = 0;

  KSSerializer* GetSerializer() const { return serializer_; }

protected:
  KSSerializer* serializer_;
};

} // namespace KSSZ
