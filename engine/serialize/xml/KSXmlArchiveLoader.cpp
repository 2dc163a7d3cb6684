// The XML archive reader: the parser thread's side of the hand-over, the
// loading thread's element checks and conversions, and buffer decoding.
#include "engine/serialize/xml/KSXmlArchiveLoader.h"

#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/text/KSCharacterCode.h"
#include "engine/runtime/text/KSNumberParse.h"
#include "engine/serialize/frame/KSSerializer.h"

namespace KSSZD {

namespace {

bool IsSeparator(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

bool Equal(const char16_t* a, int32_t length, const char16_t* b) {
  int32_t i = 0;
  for (; i < length && b[i] != 0; ++i) {
    if (a[i] != b[i]) return false;
  }
  return i == length && b[i] == 0;
}

bool Equal(const char16_t* a, const char16_t* b) {
  for (; *a != 0 && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

// The lenient wide-text to 64-bit integer: leading blanks, a sign, decimal
// digits to the first other character (wrapping like the 64-bit sum); no
// digits give 0.
int64_t TextToInt64(const char16_t* text) {
  while (IsSeparator(*text) || *text == u'\v' || *text == u'\f')
    ++text;
  const bool negative = *text == u'-';
  if (*text == u'-' || *text == u'+') ++text;
  uint64_t value = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text)
    value = value * 10 + static_cast<uint64_t>(*text - u'0');
  return static_cast<int64_t>(negative ? 0 - value : value);
}

struct Replacement {
  const char16_t* escape;
  int32_t length;
  char16_t character;
};

constexpr Replacement kReplacements[] = {
    {u".apos;", 6, u'\''}, {u".quot;", 6, u'"'}, {u".amp;", 5, u'&'}, {u".lt;", 4, u'<'}, {u".gt;", 4, u'>'},
};

// Undoes the saver's dot escaping into a buffer of at least the name's length
// and a terminator.
void DotUnescape(const char16_t* name, char16_t* out) {
  int32_t length = 0;
  while (name[length] != 0)
    ++length;
  int32_t written = 0;
  for (int32_t i = 0; i < length;) {
    const Replacement* found = nullptr;
    for (const Replacement& r : kReplacements) {
      if (length - i >= r.length && Equal(name + i, r.length, r.escape)) {
        found = &r;
        break;
      }
    }
    if (found != nullptr) {
      out[written++] = found->character;
      i += found->length;
    } else {
      out[written++] = name[i++];
    }
  }
  out[written] = 0;
}

} // namespace

// ---- parser thread ----

KSXmlArchiveLoader::DeserialSaxEventListener::DeserialSaxEventListener() {
  parserGo_.Initialize();
  loaderGo_.Initialize();
  mutex_.Initialize();
}

int32_t KSXmlArchiveLoader::DeserialSaxEventListener::OnStartDocument() {
  KSKR::KSScopedLock lock(mutex_);
  started_ = true;
  counter_ = 0;
  depth_ = 0;
  return 0;
}

void KSXmlArchiveLoader::DeserialSaxEventListener::SetName(const char16_t* name, int32_t length) {
  nameTooLong_ = length > kNameUnits;
  if (nameTooLong_) length = kNameUnits;
  for (int32_t i = 0; i < length; ++i)
    name_[i] = name[i];
  name_[length] = 0;
}

const KSUT::KSXmlAttribute* KSXmlArchiveLoader::DeserialSaxEventListener::Find(const char16_t* name) const {
  for (uint32_t i = 0; i < attributeCount_; ++i) {
    if (Equal(attributes_[i].name, attributes_[i].nameLength, name)) return &attributes_[i];
  }
  return nullptr;
}

// Called and returning with the mutex held; the spans stay valid while the
// parser waits here, since the tokenizer does not run meanwhile.
void KSXmlArchiveLoader::DeserialSaxEventListener::Publish() {
  ++counter_;
  mutex_.Unlock();
  loaderGo_.Signal();
  parserGo_.Wait(KSKR::KS_INFINITE);
  mutex_.Lock(KSKR::KS_INFINITE);
}

int32_t KSXmlArchiveLoader::DeserialSaxEventListener::OnStartElement(const char16_t* name, int32_t length,
                                                                     const KSUT::KSXmlAttribute* attributes,
                                                                     int32_t count) {
  KSKR::KSScopedLock lock(mutex_);
  if (!active_) return 0;
  inList_ = false;
  SetName(name, length);
  attributeCount_ = static_cast<uint32_t>(count < kTableAttributes ? count : kTableAttributes);
  for (uint32_t i = 0; i < attributeCount_; ++i)
    attributes_[i] = attributes[i];
  ++depth_;
  Publish();
  if (!active_) return 0;
  if (const KSUT::KSXmlAttribute* type = Find(u"type")) SetName(type->value, type->valueLength);
  if (const KSUT::KSXmlAttribute* size = Find(u"size")) {
    char16_t text[kNumberUnits + 1] = {};
    const int32_t units = size->valueLength < kNumberUnits ? size->valueLength : kNumberUnits;
    for (int32_t i = 0; i < units; ++i)
      text[i] = size->value[i];
    valueCount_ = size->valueLength <= kNumberUnits ? KSWideTextToInt32(text) : 0;
  }
  return 0;
}

void KSXmlArchiveLoader::DeserialSaxEventListener::PublishValue(const char16_t* text, int32_t length) {
  static constexpr char16_t kValue[] = u"value";
  attributes_[0] = {kValue, 5, text, length};
  attributeCount_ = 1;
  --listRemaining_;
  Publish();
}

int32_t KSXmlArchiveLoader::DeserialSaxEventListener::OnCharacters(const char16_t* text, int32_t length, bool more) {
  KSKR::KSScopedLock lock(mutex_);
  if (!active_) return 0;
  if (!inList_) {
    inList_ = true;
    listRemaining_ = valueCount_ > 0 ? valueCount_ : 0;
    joining_ = false;
  }
  int32_t i = 0;
  while (i < length && listRemaining_ > 0 && active_) {
    if (IsSeparator(text[i])) {
      if (joining_) {
        joining_ = false;
        PublishValue(joined_, joinedLength_);
      }
      ++i;
      continue;
    }
    int32_t end = i;
    while (end < length && !IsSeparator(text[end]))
      ++end;
    if (joining_ || (end == length && more)) {
      // A value cut by the end of a part: its pieces are joined in a buffer
      // one longer than a value may be, so an overlong one still shows.
      if (!joining_) joinedLength_ = 0;
      joining_ = true;
      for (int32_t k = i; k < end && joinedLength_ <= kValueUnits; ++k)
        joined_[joinedLength_++] = text[k];
      if (end == length && more) break;
      joining_ = false;
      PublishValue(joined_, joinedLength_);
    } else {
      PublishValue(text + i, end - i);
    }
    i = end;
  }
  if (!more && active_) {
    if (joining_ && listRemaining_ > 0) {
      joining_ = false;
      PublishValue(joined_, joinedLength_);
    }
    inList_ = false;
    if (listRemaining_ > 0 && active_) {
      // Fewer values than the count: the loading thread sees a broken list.
      listShort_ = true;
      listRemaining_ = 0;
      Publish();
      listShort_ = false;
    }
  }
  return 0;
}

int32_t KSXmlArchiveLoader::DeserialSaxEventListener::OnEndElement(const char16_t*, int32_t) {
  KSKR::KSScopedLock lock(mutex_);
  --depth_;
  inList_ = false;
  return 0;
}

void KSXmlArchiveLoader::DeserialSaxEventListener::FinishLocked(bool failed) {
  failed_ = failed_ || failed;
  finished_ = true;
}

void KSXmlArchiveLoader::DeserialSaxEventListener::Finish(bool failed) {
  {
    KSKR::KSScopedLock lock(mutex_);
    FinishLocked(failed);
  }
  loaderGo_.Signal();
}

int32_t KSXmlArchiveLoader::DeserialSaxEventListener::OnEndDocument() {
  Finish(false);
  return 0;
}

void KSXmlArchiveLoader::DeserialSaxEventListener::OnError(int32_t, const char*) {
  {
    KSKR::KSScopedLock lock(mutex_);
    active_ = false;
    FinishLocked(true);
  }
  loaderGo_.Signal();
}

void KSXmlArchiveLoader::ParserTask::Run(KSKR::KSThreadContext&) {
  const int32_t result = parser_->Parse();
  listener_->Finish(result != KSUT::KSXmlParser::kResultOk);
}

// ---- loading thread ----

KSXmlArchiveLoader::KSXmlArchiveLoader(KSIO::KSReader* reader, KSSZ::KSSerializer* serializer)
    : KSArchiveLoader(serializer), parser_(reader), task_(&parser_, &listener_) {
  parser_.SetListener(&listener_);
  thread_ = KSNewObject<KSKR::KSThread>(KSGetSystemHeapAllocator(), &task_, kStackSize, -1, kThreadName, 0);
  if (thread_ != nullptr) thread_->Start();
}

KSXmlArchiveLoader::~KSXmlArchiveLoader() {
  if (thread_ == nullptr) return;
  {
    KSKR::KSScopedLock lock(listener_.mutex_);
    listener_.active_ = false;
  }
  listener_.parserGo_.Signal();
  thread_->Wait(KSKR::KS_INFINITE);
  KSDeleteObject(thread_);
}

KSXmlArchiveLoader::Place KSXmlArchiveLoader::Here() {
  KSKR::KSScopedLock lock(listener_.mutex_);
  return {listener_.counter_, listener_.depth_};
}

void KSXmlArchiveLoader::FailHere(int32_t code) {
  const Place at = Here();
  serializer_->Fail(code, u"Line: %d Depth: %d", at.counter, at.depth);
}

void KSXmlArchiveLoader::WaitPast(int32_t remembered) {
  for (;;) {
    {
      KSKR::KSScopedLock lock(listener_.mutex_);
      if (listener_.counter_ != remembered) {
        stale_ = false;
        return;
      }
      if (listener_.finished_) {
        stale_ = true;
        return;
      }
    }
    listener_.loaderGo_.Wait(KSKR::KS_INFINITE);
  }
}

void KSXmlArchiveLoader::Advance() {
  int32_t remembered = 0;
  {
    KSKR::KSScopedLock lock(listener_.mutex_);
    remembered = listener_.counter_;
  }
  listener_.parserGo_.Signal();
  WaitPast(remembered);
}

// The element the next operation reads: one that has not been taken yet and
// that fits the loader's buffers.
void KSXmlArchiveLoader::Take() {
  bool broken = false;
  {
    KSKR::KSScopedLock lock(listener_.mutex_);
    broken = listener_.listShort_ || listener_.nameTooLong_;
  }
  if (stale_ || broken) FailHere(KSSZ::KS_SERIALIZE_ERROR_READ);
}

bool KSXmlArchiveLoader::HasAttribute(const char16_t* name) const { return listener_.Find(name) != nullptr; }

void KSXmlArchiveLoader::CopyAttribute(const char16_t* name, char16_t* buffer, int32_t units, bool primitive) {
  const KSUT::KSXmlAttribute* attribute = listener_.Find(name);
  if (attribute == nullptr) {
    if (primitive)
      serializer_->Fail(KSSZ::KS_SERIALIZE_ERROR_READ, u"Missing tag property in line %d, depth %d: value",
                        listener_.counter_, listener_.depth_);
    FailHere(KSSZ::KS_SERIALIZE_ERROR_READ);
  }
  if (attribute->valueLength > units || attribute->valueLength < 0) FailHere(KSSZ::KS_SERIALIZE_ERROR_READ);
  for (int32_t i = 0; i < attribute->valueLength; ++i)
    buffer[i] = attribute->value[i];
  buffer[attribute->valueLength] = 0;
}

void KSXmlArchiveLoader::CheckName(const char16_t* expected) {
  char16_t name[kNameUnits + 1];
  DotUnescape(listener_.name_, name);
  if (!Equal(name, expected != nullptr ? expected : u""))
    serializer_->Fail(KSSZ::KS_SERIALIZE_ERROR_NAME_MISMATCH,
                      u"Bad Type Name! line: %d depth: %d ClassName: %ws DataName: %ws", listener_.counter_,
                      listener_.depth_, expected, static_cast<const char16_t*>(name));
}

void KSXmlArchiveLoader::TakeValue(const char16_t* typeName, char16_t* text) {
  Take();
  if (!Equal(listener_.name_, typeName)) {
    const Place at = Here();
    serializer_->Fail(KSSZ::KS_SERIALIZE_ERROR_NAME_MISMATCH,
                      u"Typename Mismatch in line %d, depth %d: code=%ws, data=%ws", at.counter, at.depth, typeName,
                      static_cast<const char16_t*>(listener_.name_));
  }
  CopyAttribute(u"value", text, kValueUnits, true);
  Advance();
}

int64_t KSXmlArchiveLoader::LoadInteger(const char16_t* typeName) {
  char16_t text[kValueUnits + 1];
  TakeValue(typeName, text);
  return TextToInt64(text);
}

void KSXmlArchiveLoader::Load(bool& value) {
  if (thread_) value = static_cast<uint8_t>(LoadInteger(u"bool")) != 0;
}
void KSXmlArchiveLoader::Load(char16_t& value) {
  if (thread_) value = static_cast<char16_t>(LoadInteger(u"ks_wchar"));
}
void KSXmlArchiveLoader::Load(char& value) {
  if (thread_) value = static_cast<char>(LoadInteger(u"ks_char"));
}
void KSXmlArchiveLoader::Load(uint64_t& value) {
  if (thread_) value = static_cast<uint64_t>(LoadInteger(u"ks_uint64"));
}
void KSXmlArchiveLoader::Load(uint32_t& value) {
  if (thread_) value = static_cast<uint32_t>(LoadInteger(u"ks_uint32"));
}
void KSXmlArchiveLoader::Load(uint16_t& value) {
  if (thread_) value = static_cast<uint16_t>(LoadInteger(u"ks_uint16"));
}
void KSXmlArchiveLoader::Load(uint8_t& value) {
  if (thread_) value = static_cast<uint8_t>(LoadInteger(u"ks_uint8"));
}
void KSXmlArchiveLoader::Load(int64_t& value) {
  if (thread_) value = LoadInteger(u"ks_int64");
}
void KSXmlArchiveLoader::Load(int32_t& value) {
  if (thread_) value = static_cast<int32_t>(LoadInteger(u"ks_int32"));
}
void KSXmlArchiveLoader::Load(int16_t& value) {
  if (thread_) value = static_cast<int16_t>(LoadInteger(u"ks_int16"));
}
void KSXmlArchiveLoader::Load(int8_t& value) {
  if (thread_) value = static_cast<int8_t>(LoadInteger(u"ks_int8"));
}

void KSXmlArchiveLoader::Load(double& value) {
  if (!thread_) return;
  char16_t text[kValueUnits + 1];
  TakeValue(u"ks_float64", text);
  value = KSWideTextToDouble(text);
}

void KSXmlArchiveLoader::Load(float& value) {
  if (!thread_) return;
  char16_t text[kValueUnits + 1];
  TakeValue(u"ks_float32", text);
  value = static_cast<float>(KSWideTextToDouble(text));
}

// The text of a string element, copied with its terminator into a block of
// the serializer's allocator that the caller frees.
char16_t* KSXmlArchiveLoader::TakeText(const char16_t* name) {
  Take();
  CheckName(name);
  const KSUT::KSXmlAttribute* attribute = listener_.Find(u"value");
  const int32_t length = attribute != nullptr ? attribute->valueLength : 0;
  auto* block = static_cast<char16_t*>(KSAllocateFrom(sizeof(char16_t) * (static_cast<size_t>(length) + 1),
                                                      alignof(char16_t), serializer_->GetAllocator()));
  if (block == nullptr) FailHere(KSSZ::KS_SERIALIZE_ERROR_MEMORY);
  if (attribute == nullptr) {
    KSFreeTo(block, alignof(char16_t), serializer_->GetAllocator());
    FailHere(KSSZ::KS_SERIALIZE_ERROR_READ);
  }
  for (int32_t i = 0; i < length; ++i)
    block[i] = attribute->value[i];
  block[length] = 0;
  level_ = Here().depth;
  Advance();
  return block;
}

void KSXmlArchiveLoader::LoadWideString(const char16_t* name, KSTX::KSWString& string) {
  if (!thread_) return;
  char16_t* block = TakeText(name);
  string.assign(block);
  KSFreeTo(block, alignof(char16_t), serializer_->GetAllocator());
}

void KSXmlArchiveLoader::LoadString(const char16_t* name, KSTX::KSString& string) {
  if (!thread_) return;
  char16_t* block = TakeText(name);
  string.clear();
  KSTX::AppendConvertedText(string, block, KSTX::KSString::npos, static_cast<const KSCharacterCode*>(nullptr));
  KSFreeTo(block, alignof(char16_t), serializer_->GetAllocator());
}

uint32_t KSXmlArchiveLoader::LoadPointer(char16_t* nameBuffer, uint64_t* id) {
  if (!thread_) return 0;
  Take();
  if (!Equal(listener_.name_, u"pointer") && !Equal(listener_.name_, u"KSSharedPtr")) CheckName(u"pointer");
  char16_t number[kNumberUnits + 1];
  CopyAttribute(HasAttribute(u"id") ? u"id" : u"ref_id", number, kNumberUnits, false);
  *id = static_cast<uint64_t>(TextToInt64(number));
  char16_t type[kTypeUnits + 1] = {};
  if (HasAttribute(u"type")) CopyAttribute(u"type", type, kTypeUnits, false);
  DotUnescape(type, nameBuffer);
  level_ = Here().depth;
  Advance();
  return 0;
}

void KSXmlArchiveLoader::LoadSize(const char16_t* name, uint64_t* count) {
  if (!thread_) return;
  Take();
  CheckName(name);
  char16_t number[kNumberUnits + 1];
  CopyAttribute(u"size", number, kNumberUnits, false);
  *count = static_cast<uint64_t>(TextToInt64(number));
  level_ = Here().depth;
  Advance();
}

void KSXmlArchiveLoader::BeginObject(const char16_t* name, int32_t* version) {
  if (!thread_) return;
  if (++objectDepth_ > KSSZ::KS_MAX_OBJECT_DEPTH) FailHere(KSSZ::KS_SERIALIZE_ERROR_READ);
  Take();
  CheckName(name);
  char16_t number[kNumberUnits + 1];
  CopyAttribute(u"version", number, kNumberUnits, false);
  *version = KSWideTextToInt32(number);
  level_ = Here().depth;
  Advance();
}

void KSXmlArchiveLoader::BeginElement(const char16_t* name) {
  if (!thread_) return;
  Take();
  CheckName(name);
  level_ = Here().depth;
  Advance();
}

void KSXmlArchiveLoader::SkipToLevel() {
  if (!thread_) return;
  for (;;) {
    int32_t remembered = 0;
    {
      KSKR::KSScopedLock lock(listener_.mutex_);
      if (listener_.depth_ <= level_ || listener_.finished_) break;
      remembered = listener_.counter_;
    }
    listener_.parserGo_.Signal();
    WaitPast(remembered);
  }
  --level_;
}

void KSXmlArchiveLoader::EndObject(const char16_t*, int32_t) {
  if (objectDepth_ > 0) --objectDepth_;
  SkipToLevel();
}

void KSXmlArchiveLoader::EndElement(const char16_t*) { SkipToLevel(); }

bool KSXmlArchiveLoader::BeginDocument(KSSZ::KSDocumentCounts*) {
  if (!thread_) return false;
  WaitPast(0);
  if (stale_ || !Equal(listener_.name_, u"xml")) return false;
  Advance();
  if (stale_ || !Equal(listener_.name_, u"document")) return false;
  const KSUT::KSXmlAttribute* type = listener_.Find(u"type");
  if (type == nullptr || !Equal(type->value, type->valueLength, u"ks2_serialize")) return false;
  Advance();
  return true;
}

// Runs the parser to its end, passing over whatever the archive did not read,
// so that a document cut short never loads as a success.
bool KSXmlArchiveLoader::EndDocument() {
  if (!thread_) return false;
  for (;;) {
    int32_t remembered = 0;
    {
      KSKR::KSScopedLock lock(listener_.mutex_);
      if (listener_.finished_) return !listener_.failed_;
      remembered = listener_.counter_;
    }
    listener_.parserGo_.Signal();
    WaitPast(remembered);
  }
}

KSKR::KSAllocator* KSXmlArchiveLoader::GetAllocator() { return serializer_->GetAllocator(); }

void KSXmlArchiveLoader::LoadBuffer(void* data, uint64_t size) {
  if (!thread_) FailHere(KSSZ::KS_SERIALIZE_ERROR_READ);
  Take();
  const KSUT::KSXmlAttribute* attribute = listener_.Find(u"value");
  const uint64_t length = attribute != nullptr ? static_cast<uint64_t>(attribute->valueLength) : 0;
  if (length != size * 2 || attribute == nullptr) FailHere(KSSZ::KS_SERIALIZE_ERROR_READ);
  auto* bytes = static_cast<uint8_t*>(data);
  for (uint64_t i = 0; i < size; ++i) {
    uint8_t byte = 0;
    for (uint64_t k = 2 * i; k < 2 * i + 2; ++k) {
      const char16_t c = attribute->value[k];
      uint8_t nibble = 0;
      if (c >= u'0' && c <= u'9') nibble = static_cast<uint8_t>(c - u'0');
      if (c >= u'a' && c <= u'f') nibble = static_cast<uint8_t>(c - u'a' + 10);
      byte = static_cast<uint8_t>((byte << 4) + nibble);
    }
    bytes[i] = byte;
  }
  Advance();
}

} // namespace KSSZD
