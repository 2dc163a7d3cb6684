#pragma once
// The light serialization image: a graph of plain objects of registered
// classes stored as one relocatable block. The reader (KSSerializeLightLoader)
// reads the whole image into one allocation, turns stored offsets into
// addresses in place and hands out the root object; no constructor runs. The
// class layouts (the schema) are registered by the reader, not stored in the
// file; a data version lets a reader whose classes grew or shrank convert an
// image of another layout, and the magic's first letter gives the byte order
// ("b" little-endian, "B" big-endian; only 64-bit images, "w", are read).
//
// Image, after a 24-byte header and an extended header of 8n + 36 bytes for
// n classes: one block per class (in class order, each at its class's
// alignment), the pointer table at the first multiple of 8 after the blocks,
// then the tail (arrays and strings that pointers lead to). The root class is
// stored first: registered position 0 and the root's position trade places.
//
// Untrusted images are refused (null), never followed outside the image: see
// KSSerializeLightLoader::Load. One thread at a time per archiver.
#include <cstddef>
#include <cstdint>

#include "engine/runtime/container/KSContainers.h"
#include "engine/runtime/container/KSVector.h"
#include "engine/runtime/text/KSBasicString.h"

namespace KSIO {
class KSInputStream;
}

namespace KSSL {

constexpr uint32_t KS_LIGHT_NO_COUNT_FIELD = 0xFFFFFFFFu;
// Field flags: elements are objects of the named class (not used to load);
// the field is `count` consecutive pointers.
constexpr uint32_t KS_LIGHT_FIELD_OBJECTS = 1;
constexpr uint32_t KS_LIGHT_FIELD_POINTER_ARRAY = 2;

struct KSSerializeLightField {
  uint32_t offset;
  uint32_t elementSize;
  uint32_t count;
  uint32_t countOffset; // a 32-bit count in the same object, or KS_LIGHT_NO_COUNT_FIELD
  const void* classKey; // the named class, or null
  uint32_t flags;
};

using KSSerializeLightFieldList = KSUT::KSVector<KSSerializeLightField>;

struct KSSerializeLightClass {
  KSSerializeLightClass(uint32_t objectSize, uint32_t objectAlignment, const void* key, KSKR::KSAllocator* allocator)
      : size(objectSize), alignment(objectAlignment), typeKey(key), pointers(allocator), primitives(allocator),
        embedded(allocator) {}
  uint32_t size;
  uint32_t alignment; // 0 means 4
  const void* typeKey;
  KSSerializeLightFieldList pointers;
  KSSerializeLightFieldList primitives;
  KSSerializeLightFieldList embedded;

  uint32_t GetAlignment() const { return alignment ? alignment : 4; }
};

struct KSSerializeLightTable {
  KSSerializeLightTable(int32_t tableId, const void* tableKey, KSKR::KSAllocator* allocator)
      : codeToValue(allocator), valueToCode(allocator), id(tableId), key(tableKey) {}
  KSUT::KSMap<uint32_t, uint64_t> codeToValue;
  KSUT::KSMap<uint64_t, uint32_t> valueToCode;
  int32_t id;
  const void* key;

  // The code entered for the value; 0 when none.
  uint32_t TranslateValue(uint64_t value) const;
};

class KSSerializeLightArchiver {
public:
  // The allocator holds the schema, the tables and all temporary load data;
  // it must be able to hold containers.
  KSSerializeLightArchiver(KSKR::KSAllocator* allocator, uint32_t dataVersion, uint32_t oldestDataVersion,
                           uint32_t initialClassCapacity);
  KSSerializeLightArchiver(const KSSerializeLightArchiver&) = delete;
  KSSerializeLightArchiver& operator=(const KSSerializeLightArchiver&) = delete;
  virtual ~KSSerializeLightArchiver();

  // Registration: a class record made on the archiver's allocator and
  // appended (registration order is the class order of images), then its
  // fields one by one.
  KSSerializeLightClass* NewClass(uint32_t size, uint32_t alignment, const void* typeKey);
  void AddClass(KSSerializeLightClass* record);
  static void AddPointerField(KSSerializeLightClass* record, const KSSerializeLightField& field);
  static void AddPrimitiveField(KSSerializeLightClass* record, const KSSerializeLightField& field);
  static void AddEmbeddedField(KSSerializeLightClass* record, const KSSerializeLightField& field);

  KSSerializeLightClass* FindClass(const void* typeKey) const;
  // The position of the class, or 0xFFFFFFFF.
  uint32_t GetClassIndex(const void* typeKey) const;
  KSSerializeLightClass* GetClass(uint32_t index) const { return classes_[index]; }
  uint32_t GetClassCount() const { return static_cast<uint32_t>(classes_.size()); }
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }
  uint32_t GetDataVersion() const { return dataVersion_; }
  uint32_t GetOldestDataVersion() const { return oldestDataVersion_; }

  void AddTable(int32_t id, const void* key);
  // Enters code -> value and value -> code in the first table of the id;
  // existing keys keep their entries; no table, no change.
  void AddTableEntry(int32_t id, uint64_t value, uint32_t code);
  // The value of the code in the first table of the id; 0 when none.
  uint64_t TranslateCode(int32_t id, uint32_t code) const;
  int32_t FindTableId(const void* key) const;
  const void* FindTableKey(int32_t id) const;
  KSSerializeLightTable* FindTable(int32_t id) const;

  // Two upper-case hex digits per byte; a blank after the 8th byte of every
  // 16 and the character 13 after the 16th.
  static KSTX::KSWString DumpBytes(KSKR::KSAllocator* allocator, const void* bytes, uint64_t length);

protected:
  KSKR::KSAllocator* allocator_;
  KSUT::KSVector<KSSerializeLightClass*> classes_;
  uint32_t dataVersion_;
  uint32_t oldestDataVersion_;
  KSUT::KSVector<KSSerializeLightTable*> tables_;
};

class KSSerializeLightLoader : public KSSerializeLightArchiver {
public:
  using KSSerializeLightArchiver::KSSerializeLightArchiver;

  // Reads exactly the header, the extended header and the image from the
  // stream and answers the root object, the start of the one block (from
  // `allocator`) that holds the whole graph; the caller frees it through its
  // owning heap. Null, with nothing left allocated, when the root class is
  // not registered or the image is refused: a bad header, a short read, a
  // version outside the reader's range, or an image whose blocks, tables,
  // regions or pointers (with the extent of their targets where the schema
  // gives it) do not lie inside it, or do not fit what the stream can still
  // deliver.
  void* Load(KSKR::KSAllocator* allocator, const void* rootKey, KSIO::KSInputStream* stream);
};

} // namespace KSSL
