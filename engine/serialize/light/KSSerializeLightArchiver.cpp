// This file implements the light archiver's schema, its value translation
// tables and the byte dump.
#include "engine/serialize/light/KSSerializeLightArchiver.h"

#include "engine/kernel/allocator/KSNew.h"

namespace KSSL {

uint32_t KSSerializeLightTable::TranslateValue(uint64_t value) const {
  auto found = valueToCode.find(value);
  return found == valueToCode.end() ? 0 : found->second;
}

KSSerializeLightArchiver::KSSerializeLightArchiver(KSKR::KSAllocator* allocator, uint32_t dataVersion,
                                                   uint32_t oldestDataVersion, uint32_t initialClassCapacity)
    : allocator_(allocator), classes_(allocator), dataVersion_(dataVersion), oldestDataVersion_(oldestDataVersion),
      tables_(allocator) {
  classes_.reserve(initialClassCapacity);
}

namespace {
template <class T> void DestroyIn(KSKR::KSAllocator* allocator, T* object) {
  object->~T();
  allocator->Free(object);
}
} // namespace

KSSerializeLightArchiver::~KSSerializeLightArchiver() {
  for (KSSerializeLightClass* record : classes_)
    DestroyIn(allocator_, record);
  for (KSSerializeLightTable* table : tables_)
    DestroyIn(allocator_, table);
}

KSSerializeLightClass* KSSerializeLightArchiver::NewClass(uint32_t size, uint32_t alignment, const void* typeKey) {
  auto* record = KSNewObject<KSSerializeLightClass>(allocator_, size, alignment, typeKey, allocator_);
  if (record) AddClass(record);
  return record;
}

// Schema containers grow outside a transaction: a schema that cannot grow
// stops the program.
void KSSerializeLightArchiver::AddClass(KSSerializeLightClass* record) { classes_.push_back(record); }

void KSSerializeLightArchiver::AddPointerField(KSSerializeLightClass* record, const KSSerializeLightField& field) {
  record->pointers.push_back(field);
}

void KSSerializeLightArchiver::AddPrimitiveField(KSSerializeLightClass* record, const KSSerializeLightField& field) {
  record->primitives.push_back(field);
}

void KSSerializeLightArchiver::AddEmbeddedField(KSSerializeLightClass* record, const KSSerializeLightField& field) {
  record->embedded.push_back(field);
}

KSSerializeLightClass* KSSerializeLightArchiver::FindClass(const void* typeKey) const {
  for (KSSerializeLightClass* record : classes_)
    if (record->typeKey == typeKey) return record;
  return nullptr;
}

uint32_t KSSerializeLightArchiver::GetClassIndex(const void* typeKey) const {
  for (size_t i = 0; i < classes_.size(); ++i)
    if (classes_[i]->typeKey == typeKey) return static_cast<uint32_t>(i);
  return 0xFFFFFFFFu;
}

void KSSerializeLightArchiver::AddTable(int32_t id, const void* key) {
  auto* table = KSNewObject<KSSerializeLightTable>(allocator_, id, key, allocator_);
  if (table) tables_.push_back(table);
}

KSSerializeLightTable* KSSerializeLightArchiver::FindTable(int32_t id) const {
  for (KSSerializeLightTable* table : tables_)
    if (table->id == id) return table;
  return nullptr;
}

void KSSerializeLightArchiver::AddTableEntry(int32_t id, uint64_t value, uint32_t code) {
  KSSerializeLightTable* table = FindTable(id);
  if (!table) return;
  table->codeToValue.emplace(code, value);
  table->valueToCode.emplace(value, code);
}

uint64_t KSSerializeLightArchiver::TranslateCode(int32_t id, uint32_t code) const {
  const KSSerializeLightTable* table = FindTable(id);
  if (!table) return 0;
  auto found = table->codeToValue.find(code);
  return found == table->codeToValue.end() ? 0 : found->second;
}

int32_t KSSerializeLightArchiver::FindTableId(const void* key) const {
  for (KSSerializeLightTable* table : tables_)
    if (table->key == key) return table->id;
  return 0;
}

const void* KSSerializeLightArchiver::FindTableKey(int32_t id) const {
  const KSSerializeLightTable* table = FindTable(id);
  return table ? table->key : nullptr;
}

KSTX::KSWString KSSerializeLightArchiver::DumpBytes(KSKR::KSAllocator* allocator, const void* bytes, uint64_t length) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  KSTX::KSWString text(allocator);
  text.reserve(length * 2 + length / 8);
  const auto* data = static_cast<const uint8_t*>(bytes);
  for (uint64_t i = 0; i < length; ++i) {
    text.push_back(kDigits[data[i] >> 4]);
    text.push_back(kDigits[data[i] & 15]);
    if (i % 16 == 7) text.push_back(u' ');
    if (i % 16 == 15) text.push_back(char16_t(13));
  }
  return text;
}

} // namespace KSSL
