#pragma once
// The base of every graphics entity: an object that lives on the render
// thread and is known elsewhere only by its handle. It holds the handle and
// the reference count, routes a replayed command kind to one of its handler
// groups, and carries out the basic command set every entity understands
// (deferred copies and stores, adding and dropping a reference).
//
// Ownership: each owner of the handle holds one reference; the last Release
// frees the handle, runs the destructor and gives the memory back to the
// heap that owns it. Threads: the count is a plain integer, touched only on
// the system's render thread; a reference change from any other thread
// stops the program.
#include <cstdint>

namespace KSRF {
class KSRuntimeClass;
}

namespace KSHG {

class HGCommandBuffer;
class HGSystem;

class HGEntity {
public:
  HGEntity(HGSystem* system, uint32_t handle) : system_(system), handle_(handle) {}
  HGEntity(const HGEntity&) = delete;
  HGEntity& operator=(const HGEntity&) = delete;

  virtual KSRF::KSRuntimeClass* GetRuntimeClass() const;
  virtual ~HGEntity() = default;
  // The replay's entry point; the result tells an overriding handler whether
  // some handler took the kind.
  virtual bool ExecuteCommand(uint32_t kind, HGCommandBuffer& reader);
  virtual bool ExecuteCommandByGroup(uint32_t kind, HGCommandBuffer& reader);
  virtual bool ExecuteCustomCommand(uint32_t kind, HGCommandBuffer& reader);
  virtual bool ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader);
  virtual bool ExecuteGroup1Command(uint32_t kind, HGCommandBuffer& reader);
  virtual bool ExecuteGroup2Command(uint32_t kind, HGCommandBuffer& reader);

  void AddRef();
  void Release();
  // Gives the handle back to the system's entity table.
  void ReleaseHandle();

  HGSystem* GetSystem() const { return system_; }
  uint32_t GetHandle() const { return handle_; }
  int32_t GetReferenceCount() const { return referenceCount_; }

private:
  void CheckOwnerThread() const;

  HGSystem* system_;
  uint32_t handle_;
  int32_t referenceCount_ = 1;
};

} // namespace KSHG
