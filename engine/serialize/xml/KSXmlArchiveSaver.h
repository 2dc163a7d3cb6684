#pragma once
// The XML archive writer (format 1): every archive value becomes one element
// of an indented UTF-16LE document under "xml" and "document", names given by
// the archive dot-escaped so that template names can stand as element names.
// There is no measuring pass. One document per saver, one thread at a time.
#include <cstdint>

#include "engine/serialize/frame/KSArchiveLoader.h"
#include "engine/serialize/xml/KSXmlWriter.h"

namespace KSSZD {

// "&", "<", ">", the apostrophe and the double quote become ".amp;", ".lt;",
// ".gt;", ".apos;" and ".quot;".
KSTX::KSWString KSXmlDotEscape(const char16_t* name, KSKR::KSAllocator* allocator);

class KSXmlArchiveSaver : public KSSZ::KSArchiveSaver {
public:
  KSXmlArchiveSaver(KSIO::KSWriter* writer, KSSZ::KSSerializer* serializer, KSKR::KSAllocator* allocator);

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
  void EndElement(const char16_t* name) override;
  void BeginDocument(const KSSZ::KSDocumentCounts& counts) override;
  void EndDocument() override;
  bool SetMeasuring(bool) override { return false; }
  bool IsMeasuring() override { return false; }
  void NextElement() override {}
  void ReserveHeap(uint64_t, uint64_t) override {}
  bool IsBufferedArray() override { return false; }
  void SaveBuffer(const void* data, uint64_t size) override;

private:
  template <class... Args> void SaveValue(const char16_t* typeName, const char16_t* format, const Args&... args);
  void OpenNamed(const char16_t* name, const char16_t* attribute, int32_t value);
  void OpenPointer(const char16_t* typeName, const char16_t* idAttribute, uint64_t id);
  void Check(bool written, const char16_t* valueType);

  KSUT::KSXmlWriter writer_;
  int32_t counter_ = 0;
  int32_t depth_ = 0;
  KSKR::KSAllocator* allocator_;
};

} // namespace KSSZD
