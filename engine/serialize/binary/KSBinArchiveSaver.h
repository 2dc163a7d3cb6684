#pragma once
// The binary archive writer: always version 3.1 ("KSsE"), whose objects carry
// their byte sizes. Because the header lists every type name and each object
// is preceded by its size, a save runs twice: a measuring pass that counts
// bytes, collects the names and sums the linear heap size, then the writing
// pass. Serialize drives the passes; any other order of SetMeasuring stops
// the program ("Logic Error inside a library"). Values go out in the writer's
// byte order; the reader detects the other order from the major version.
// One document per saver, one thread at a time.
#include <cstdint>

#include "engine/runtime/container/KSContainers.h"
#include "engine/runtime/container/KSVector.h"
#include "engine/runtime/text/KSFixedString.h"
#include "engine/serialize/frame/KSArchiveLoader.h"

namespace KSIO {
class KSWriter;
}

namespace KSSZD {

class KSBinArchiveSaver : public KSSZ::KSArchiveSaver {
public:
  static constexpr uint32_t kMaxNames = 65535;

  // The containers live on containerAllocator.
  KSBinArchiveSaver(KSIO::KSWriter* writer, KSSZ::KSSerializer* serializer, bool bulk,
                    KSKR::KSAllocator* containerAllocator);

  void Save(const bool* value) override;
  void Save(const char16_t* value) override;
  void Save(const double* value) override;
  void Save(const float* value) override;
  void Save(const char* value) override;
  void Save(const uint64_t* value) override;
  void Save(const uint32_t* value) override;
  void Save(const uint16_t* value) override;
  void Save(const uint8_t* value) override;
  void Save(const int64_t* value) override;
  void Save(const int32_t* value) override;
  void Save(const int16_t* value) override;
  void Save(const int8_t* value) override;
  void SaveWideString(const char16_t* name, const char16_t* text, uint64_t length) override;
  void SaveString(const char16_t* name, const char* text, uint64_t length) override;
  void SavePointerRef(const char16_t* typeName, uint64_t id) override;
  void SavePointer(const char16_t* typeName, uint64_t id) override;
  void SaveSize(const char16_t* name, uint64_t count) override;
  void BeginObject(const char16_t* name, int32_t version) override;
  void BeginElement(const char16_t* name) override;
  void EndObject(const char16_t* name, int32_t version) override;
  void EndElement(const char16_t*) override {}
  void BeginDocument(const KSSZ::KSDocumentCounts& counts) override;
  void EndDocument() override {}
  bool SetMeasuring(bool on) override;
  bool IsMeasuring() override { return measuring_; }
  void NextElement() override { nextElement_ = true; }
  void ReserveHeap(uint64_t size, uint64_t alignment) override;
  bool IsBufferedArray() override { return bulk_; }
  void SaveBuffer(const void* data, uint64_t size) override;

  uint32_t GetPosition() const { return position_; }
  uint32_t GetLinearHeapTotal() const { return heapTotal_; }

private:
  enum class Pass { kIdle, kMeasuring, kWriting };
  using Name = KSTX::KSFixedNarrowString;

  template <class T> void SaveScalar(T value, const char16_t* typeName);
  void Count(uint64_t bytes);
  void WriteU32(uint32_t value);
  void OpenEntry();
  void CloseEntry();
  [[noreturn]] void LogicError();
  [[noreturn]] void FailAtPosition(int32_t code);

  KSIO::KSWriter* writer_;
  uint32_t position_ = 0;
  bool measuring_ = false;
  bool nextElement_ = false;
  KSUT::KSMap<Name, uint16_t> names_;
  KSUT::KSVector<const Name*> nameOrder_;
  uint32_t heapTotal_ = 0;
  bool bulk_;
  uint32_t currentEntry_ = 0;
  uint32_t currentSize_ = 0;
  KSUT::KSVector<uint32_t> sizes_;
  KSUT::KSVector<uint32_t> parents_;
  // Counting starts off, so the root opens as a top-level object rather than
  // as a child of itself (which would count its bytes twice).
  bool topLevel_ = true;
  uint64_t nextSize_ = 0;
  Pass pass_ = Pass::kIdle;
};

} // namespace KSSZD
