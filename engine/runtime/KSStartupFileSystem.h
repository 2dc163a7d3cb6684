#pragma once
// What the runtime's start-up needs of the file system: the alias and patch
// rules it sets from the settings, the patch-system switch, and the bytes of a
// properties file named by an engine path ("mount:/path"). The file system
// installs itself here when it exists; until then the recording stand-in
// (KSRecordingFileSystem.h) answers.
#include <cstdint>
#include <string_view>

#include "engine/runtime/container/KSVector.h"

namespace KSSY {

class KSStartupFileSystem {
public:
  virtual ~KSStartupFileSystem() = default;
  // The rule that rewrites the mount name to the target. A target without a
  // final "/" or "\" gets a "/"; the target "<mount>:/" removes the rule. False
  // when the rule is refused.
  virtual bool SetAliasRule(std::u16string_view mount, std::u16string_view target) = 0;
  virtual bool SetPatchRule(std::u16string_view mount, std::u16string_view target) = 0;
  virtual void SetPatchSystemEnabled(bool enabled) = 0;
  // Replaces the bytes with the whole file; false (bytes empty) when the file
  // is absent or cannot be read.
  virtual bool ReadFile(std::u16string_view path, KSUT::KSVector<uint8_t>& bytes) = 0;
};

// Never null.
KSStartupFileSystem* KSGetStartupFileSystem();
// Null puts the recording stand-in back. Returns the one it replaces.
KSStartupFileSystem* KSSetStartupFileSystem(KSStartupFileSystem* fileSystem);

} // namespace KSSY
