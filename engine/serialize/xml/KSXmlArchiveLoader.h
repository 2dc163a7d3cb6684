#pragma once
// The XML archive reader (format 1). The document is parsed on a thread of its
// own, which publishes one element at a time and waits until the loading
// thread has taken it; the loading thread checks names against what the
// archive expects and converts attribute texts into values. Elements the
// archive does not ask for inside an object (members a newer writer added)
// are passed over when the object ends.
//
// Every shared field is read and written under the mutex; both sides block
// on a signal rather than spin. Once the parser has finished, an operation
// that needs another element fails with error 8, and a parse that ended on
// an error makes EndDocument false. One loading thread at a time.
#include <cstdint>

#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/thread/KSThread.h"
#include "engine/serialize/frame/KSArchiveLoader.h"
#include "engine/serialize/xml/KSXmlParser.h"

namespace KSSZD {

class KSXmlArchiveLoader : public KSSZ::KSArchiveLoader {
public:
  static constexpr int32_t kNameUnits = 1026;
  static constexpr int32_t kTableAttributes = 4;
  static constexpr int32_t kValueUnits = 31;
  static constexpr int32_t kNumberUnits = 15;
  static constexpr int32_t kTypeUnits = 255;
  static constexpr uint64_t kStackSize = 65536;
  static constexpr const char* kThreadName = "Ext.Serialize.XMLArchiveLoader";

  class DeserialSaxEventListener : public KSUT::KSSaxEventListener {
  public:
    DeserialSaxEventListener();
    int32_t OnStartDocument() override;
    int32_t OnEndDocument() override;
    int32_t OnStartElement(const char16_t* name, int32_t length, const KSUT::KSXmlAttribute* attributes,
                           int32_t count) override;
    int32_t OnCharacters(const char16_t* text, int32_t length, bool more) override;
    int32_t OnEndElement(const char16_t* name, int32_t length) override;
    int32_t OnStartCDATA() override { return 0; }
    int32_t OnCDATA(const char16_t*, int32_t, bool) override { return 0; }
    int32_t OnEndCDATA() override { return 0; }
    void OnError(int32_t code, const char* message) override;
    // Marks the parse finished when it ended without either document event.
    void Finish(bool failed);

  private:
    friend class KSXmlArchiveLoader;

    void SetName(const char16_t* name, int32_t length);
    const KSUT::KSXmlAttribute* Find(const char16_t* name) const;
    void Publish();
    void PublishValue(const char16_t* text, int32_t length);
    void FinishLocked(bool failed);

    KSKR::KSPlainSingleSignal parserGo_;
    KSKR::KSPlainSingleSignal loaderGo_;
    KSKR::KSPlainLightMutex mutex_;
    bool active_ = true;
    char16_t name_[kNameUnits + 1] = {};
    bool nameTooLong_ = false;
    KSUT::KSXmlAttribute attributes_[kTableAttributes] = {};
    uint32_t attributeCount_ = 0;
    bool started_ = false;
    bool finished_ = false;
    bool failed_ = false;
    int32_t counter_ = 0;
    int32_t depth_ = 0;
    int32_t valueCount_ = 0;
    // The compact value list: values still owed by the current text, and a
    // value that a text part cut off, joined with the next part.
    bool inList_ = false;
    int64_t listRemaining_ = 0;
    bool listShort_ = false;
    char16_t joined_[kValueUnits + 1] = {};
    int32_t joinedLength_ = 0;
    bool joining_ = false;
  };

  class ParserTask : public KSKR::KSRunnable {
  public:
    ParserTask(KSUT::KSXmlParser* parser, DeserialSaxEventListener* listener) : parser_(parser), listener_(listener) {}
    void Run(KSKR::KSThreadContext& context) override;

  private:
    KSUT::KSXmlParser* parser_;
    DeserialSaxEventListener* listener_;
  };

  KSXmlArchiveLoader(KSIO::KSReader* reader, KSSZ::KSSerializer* serializer);
  ~KSXmlArchiveLoader() override;

  void Load(bool& value) override;
  void Load(char16_t& value) override;
  void Load(double& value) override;
  void Load(float& value) override;
  void Load(char& value) override;
  void Load(uint64_t& value) override;
  void Load(uint32_t& value) override;
  void Load(uint16_t& value) override;
  void Load(uint8_t& value) override;
  void Load(int64_t& value) override;
  void Load(int32_t& value) override;
  void Load(int16_t& value) override;
  void Load(int8_t& value) override;
  void LoadWideString(const char16_t* name, KSTX::KSWString& string) override;
  void LoadString(const char16_t* name, KSTX::KSString& string) override;
  uint32_t LoadPointer(char16_t* nameBuffer, uint64_t* id) override;
  void LoadSize(const char16_t* name, uint64_t* count) override;
  void BeginObject(const char16_t* name, int32_t* version) override;
  void BeginElement(const char16_t* name) override;
  void EndObject(const char16_t* name, int32_t version) override;
  void EndElement(const char16_t* name) override;
  bool BeginDocument(KSSZ::KSDocumentCounts* counts) override;
  bool EndDocument() override;
  void NextElement() override {}
  KSKR::KSAllocator* GetAllocator() override;
  KSRF::KSRuntimeClass* GetRuntimeClass(uint32_t) override { return nullptr; }
  const char16_t* GetTypeName(uint32_t) override { return nullptr; }
  bool IsBufferedArray() override { return false; }
  void LoadBuffer(void* data, uint64_t size) override;
  uint64_t GetRemainingBound() override { return UINT64_MAX; }

private:
  struct Place {
    int32_t counter;
    int32_t depth;
  };

  Place Here();
  void TakeValue(const char16_t* typeName, char16_t* text);
  int64_t LoadInteger(const char16_t* typeName);
  char16_t* TakeText(const char16_t* name);
  void SkipToLevel();
  void Take();
  void Advance();
  void WaitPast(int32_t remembered);
  void CheckName(const char16_t* expected);
  // Copies the attribute with its terminator; a missing one fails with the
  // given diagnostic, one longer than `units` with "Line: %d Depth: %d".
  void CopyAttribute(const char16_t* name, char16_t* buffer, int32_t units, bool primitive);
  bool HasAttribute(const char16_t* name) const;
  [[noreturn]] void FailHere(int32_t code);

  DeserialSaxEventListener listener_;
  KSUT::KSXmlParser parser_;
  ParserTask task_;
  KSKR::KSThread* thread_ = nullptr;
  int32_t level_ = 0;
  uint32_t objectDepth_ = 0;
  // The published element was taken already and nothing followed it.
  bool stale_ = true;
};

} // namespace KSSZD
