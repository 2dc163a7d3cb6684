#pragma once
// The contract of one typed value in a chunk: its one-byte type code, its
// payload read from and written to a CStream (aligned and optionally
// byte-swapped), copying, comparing, and the loaded state that lets large
// payloads be skipped while reading and loaded later. Items are held by
// chunks through a plain reference count; the last chunk to let go destroys
// an item made by the factory. One thread at a time.
#include <cstdint>

#include "engine/chunkdata/CStream.h"

namespace BWLibBin {

class CChunk;

class CItem {
public:
  CItem() = default;
  CItem(const CItem&) = delete;
  CItem& operator=(const CItem&) = delete;

  virtual uint8_t GetType() const = 0;
  virtual uint32_t GetDataSize() const = 0;
  // An empty, loaded item (scalars and vectors keep their values).
  virtual void Clear() { Release(false); }
  virtual bool IsUnloadable() const { return true; }
  // `other` is an item of the same concrete class; any other is ignored.
  virtual void Copy(const CItem& other);
  virtual void OnAccess() {}
  // A new, empty item of the same class, or null when memory runs out.
  virtual CItem* CreateNew() const = 0;
  virtual ~CItem();
  // Drops the payload of an unloadable item; chunk items pass a deep unload
  // on to their sub-chunks.
  virtual void Unload(bool deep);
  virtual bool Equals(const CItem& other) const;
  virtual bool Read(CStream& stream, CChunk* owner, bool swap);
  // Reads the counts and skips the values, leaving an unloadable item
  // unloaded.
  virtual bool ReadDeferred(CStream& stream, CChunk* owner, bool swap);
  virtual bool WriteHeader(CStream& stream, bool swap);
  virtual bool Write(CStream& stream, bool swap);
  virtual void Release(bool unloading);
  virtual bool IsChunkItem() const { return false; }

  bool WriteType(CStream& stream);
  // The form in which a chunk stores an item: the type code, then the payload.
  bool WriteTyped(CStream& stream, bool swap);
  // CreateNew then Copy; null when memory runs out.
  CItem* Clone() const;

  bool IsLoaded() const { return loaded_; }
  int32_t GetRefCount() const { return refCount_; }
  void AddRef() { ++refCount_; }
  // Lowers the count; true when no holder is left.
  bool DropRef() { return --refCount_ <= 0; }

protected:
  void SetLoaded(bool loaded) { loaded_ = loaded; }
  bool SameClass(const CItem& other) const { return other.GetType() == GetType(); }

private:
  bool loaded_ = true;
  int32_t refCount_ = 0;
};

// Runs the destructor and returns the memory to FreeHook.
void DestroyItem(CItem* item);

} // namespace BWLibBin
