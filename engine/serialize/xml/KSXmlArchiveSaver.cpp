// The XML archive writer: values as elements, dot-escaped names, hexadecimal
// buffers and the diagnostic of a failed write.
#include "engine/serialize/xml/KSXmlArchiveSaver.h"

#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/text/KSFormat.h"
#include "engine/serialize/frame/KSSerializer.h"

namespace KSSZD {

namespace {

constexpr uint64_t kValueUnits = 70;
constexpr int32_t kIndent = 2;

const char16_t* DotEscapeOf(char16_t c) {
  switch (c) {
  case u'&':
    return u".amp;";
  case u'<':
    return u".lt;";
  case u'>':
    return u".gt;";
  case u'\'':
    return u".apos;";
  case u'"':
    return u".quot;";
  default:
    return nullptr;
  }
}

} // namespace

KSTX::KSWString KSXmlDotEscape(const char16_t* name, KSKR::KSAllocator* allocator) {
  KSTX::KSWString escaped(allocator);
  for (; name != nullptr && *name != 0; ++name) {
    const char16_t* escape = DotEscapeOf(*name);
    if (escape != nullptr) {
      escaped += escape;
    } else {
      escaped += *name;
    }
  }
  return escaped;
}

KSXmlArchiveSaver::KSXmlArchiveSaver(KSIO::KSWriter* writer, KSSZ::KSSerializer* serializer,
                                     KSKR::KSAllocator* allocator)
    : KSArchiveSaver(serializer), writer_(writer, allocator), allocator_(allocator) {
  writer_.SetLineEnds(true);
  writer_.SetIndent(kIndent);
}

void KSXmlArchiveSaver::Check(bool written, const char16_t* valueType) {
  if (!written)
    serializer_->Fail(KSSZ::KS_SERIALIZE_ERROR_WRITE, u"Line: %d Depth: %d  ValueType: %ws", counter_, depth_,
                      valueType);
}

template <class... Args>
void KSXmlArchiveSaver::SaveValue(const char16_t* typeName, const char16_t* format, const Args&... args) {
  char16_t text[kValueUnits];
  KSSNWPrintf(text, kValueUnits, format, args...);
  const bool opened = writer_.OpenElement(typeName);
  const bool attributed = writer_.WriteAttribute(u"value", static_cast<const char16_t*>(text));
  const bool closed = writer_.CloseElement();
  ++counter_;
  Check(opened && attributed && closed, typeName);
}

void KSXmlArchiveSaver::Save(const bool* value) { SaveValue(u"bool", u"%d", int32_t{*value ? 1 : 0}); }
void KSXmlArchiveSaver::Save(const char16_t* value) { SaveValue(u"ks_wchar", u"%d", int32_t{*value}); }
void KSXmlArchiveSaver::Save(const double* value) { SaveValue(u"ks_float64", u"%lf", *value); }
void KSXmlArchiveSaver::Save(const float* value) { SaveValue(u"ks_float32", u"%lf", static_cast<double>(*value)); }
void KSXmlArchiveSaver::Save(const char* value) {
  SaveValue(u"ks_char", u"%d", int32_t{static_cast<signed char>(*value)});
}
void KSXmlArchiveSaver::Save(const uint64_t* value) { SaveValue(u"ks_uint64", u"%I64d", static_cast<int64_t>(*value)); }
void KSXmlArchiveSaver::Save(const uint32_t* value) { SaveValue(u"ks_uint32", u"%d", static_cast<int32_t>(*value)); }
void KSXmlArchiveSaver::Save(const uint16_t* value) { SaveValue(u"ks_uint16", u"%d", int32_t{*value}); }
void KSXmlArchiveSaver::Save(const uint8_t* value) { SaveValue(u"ks_uint8", u"%d", int32_t{*value}); }
void KSXmlArchiveSaver::Save(const int64_t* value) { SaveValue(u"ks_int64", u"%I64d", *value); }
void KSXmlArchiveSaver::Save(const int32_t* value) { SaveValue(u"ks_int32", u"%d", *value); }
void KSXmlArchiveSaver::Save(const int16_t* value) { SaveValue(u"ks_int16", u"%d", int32_t{*value}); }
void KSXmlArchiveSaver::Save(const int8_t* value) { SaveValue(u"ks_int8", u"%d", int32_t{*value}); }

void KSXmlArchiveSaver::SaveWideString(const char16_t* name, const char16_t* text, uint64_t length) {
  const bool opened = writer_.OpenElement(KSXmlDotEscape(name, allocator_).c_str());
  // The text may hold no terminator where its length ends.
  const KSTX::KSWString value(text != nullptr ? text : u"", text != nullptr ? length : 0, allocator_);
  const bool attributed = writer_.WriteAttribute(u"value", value.c_str());
  ++counter_;
  ++depth_;
  Check(opened && attributed, name);
}

void KSXmlArchiveSaver::SaveString(const char16_t* name, const char* text, uint64_t length) {
  const bool opened = writer_.OpenElement(KSXmlDotEscape(name, allocator_).c_str());
  const bool attributed = writer_.WriteAttribute(u"value", text != nullptr ? text : "", text != nullptr ? length : 0);
  ++counter_;
  ++depth_;
  Check(opened && attributed, name);
}

void KSXmlArchiveSaver::OpenPointer(const char16_t* typeName, const char16_t* idAttribute, uint64_t id) {
  const bool opened = writer_.OpenElement(u"pointer");
  const bool typed = writer_.WriteAttribute(u"type", KSXmlDotEscape(typeName, allocator_).c_str());
  const bool identified = writer_.WriteAttribute(idAttribute, static_cast<int32_t>(id));
  ++counter_;
  ++depth_;
  Check(opened && typed && identified, typeName);
}

void KSXmlArchiveSaver::SavePointerRef(const char16_t* typeName, uint64_t id) { OpenPointer(typeName, u"ref_id", id); }
void KSXmlArchiveSaver::SavePointer(const char16_t* typeName, uint64_t id) { OpenPointer(typeName, u"id", id); }

void KSXmlArchiveSaver::OpenNamed(const char16_t* name, const char16_t* attribute, int32_t value) {
  const bool opened = writer_.OpenElement(KSXmlDotEscape(name, allocator_).c_str());
  const bool attributed = attribute == nullptr || writer_.WriteAttribute(attribute, value);
  ++counter_;
  ++depth_;
  Check(opened && attributed, name);
}

void KSXmlArchiveSaver::SaveSize(const char16_t* name, uint64_t count) {
  OpenNamed(name, u"size", static_cast<int32_t>(count));
}
void KSXmlArchiveSaver::BeginObject(const char16_t* name, int32_t version) { OpenNamed(name, u"version", version); }
void KSXmlArchiveSaver::BeginElement(const char16_t* name) { OpenNamed(name, nullptr, 0); }
void KSXmlArchiveSaver::EndObject(const char16_t* name, int32_t) { EndElement(name); }

void KSXmlArchiveSaver::EndElement(const char16_t* name) {
  const bool closed = writer_.CloseElement();
  --depth_;
  Check(closed, name);
}

void KSXmlArchiveSaver::BeginDocument(const KSSZ::KSDocumentCounts&) {
  writer_.OpenElement(u"xml");
  writer_.OpenElement(u"document");
  writer_.WriteAttribute(u"type", "ks2_serialize");
  counter_ += 2;
  depth_ += 2;
}

void KSXmlArchiveSaver::EndDocument() {
  writer_.CloseElement();
  writer_.CloseElement();
  depth_ -= 2;
}

void KSXmlArchiveSaver::SaveBuffer(const void* data, uint64_t size) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  KSTX::KSWString text(allocator_);
  text.reserve(static_cast<size_t>(size * 2));
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (uint64_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  const bool opened = writer_.OpenElement(u"buffer");
  const bool attributed = writer_.WriteAttribute(u"value", text.c_str());
  const bool closed = writer_.CloseElement();
  counter_ += 3;
  Check(opened && attributed && closed, u"buffer");
}

} // namespace KSSZD
