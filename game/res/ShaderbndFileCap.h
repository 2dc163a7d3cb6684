#pragma once
// The shader-bundle file capsule: one compressed BND3 container of shader
// programs. When its bytes arrive it hands every entry, by the extension of
// the entry's name ("vpo", "fpo", "cpo", letter case ignored), to the
// vertex-, fragment- or compute-program manager under the entry's stem, and
// keeps one record per entry of what it was given back. The programs live as
// long as the bundle (or longer, while a shader-manager slot or another
// bundle holds them): the destructor gives each record back to the manager
// its kind names. Builds on the file capsules (FileCap.h) and the program
// managers (ShaderProgramMan.h).
//
// Untrusted input: the bundle comes from a file. An image the reader refuses
// gives no records; an entry without a readable name, with data outside the
// image, or with any other extension creates nothing; bytecode the device
// refuses gives a program with handle 0. Nothing stops the program.
//
// Main thread only, like every capsule.
#include <cstdint>

#include "game/res/FileCap.h"

namespace NS_PYRN {

class ShaderbndFileCap final : public FileCap {
public:
  enum RecordKind : uint32_t {
    kRecordNone = 0,
    kRecordVertex = 1,
    kRecordFragment = 2,
    kRecordCompute = 3,
  };
  struct Record {
    uint32_t kind;
    ResCap* resource; // null with kRecordNone
  };

  explicit ShaderbndFileCap(FileCapWaiter* waiter) : FileCap(waiter) {}
  // Gives every record back to its manager, then frees the array.
  ~ShaderbndFileCap() override;

  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // Splits the loaded bytes (none: a bundle without records).
  void OnLoaded() override;

  // The split itself, over an image the caller keeps alive for the call.
  // Records of an earlier split are given back first.
  void HandOver(const void* image, uint64_t size);

  int32_t GetCount() const { return count_; }
  const Record* GetRecords() const { return records_; }

private:
  void ReleaseRecords();

  int32_t count_ = 0;
  Record* records_ = nullptr;
};

} // namespace NS_PYRN
