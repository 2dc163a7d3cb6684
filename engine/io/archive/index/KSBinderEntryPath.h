#pragma once
// Small text operations between container entry names (backslash paths that
// usually begin with a backslash, \chr\c0000\c0000.flver) and the paths the
// binder devices and the directory index take. Wide text is UTF-16; narrow
// text is code page 932 and is walked character by character, so a trail
// byte that happens to be a backslash (as in ソ or 表) never counts as a
// separator. Results go to the caller's string; nothing else allocates.
#include <cstdint>

#include "engine/runtime/text/KSBasicString.h"

namespace KSIO {

class KSBinder3Reader;
class KSBinder4Reader;

// out = name without one leading backslash (a second one stays).
void StripLeadingSeparator(KSTX::KSWString& out, const char16_t* name);
// The same for a narrow name, converted to UTF-16.
void NarrowNameToPath(KSTX::KSWString& out, const char* name);
// out = name without one leading backslash, ending in one backslash.
void ToDirectoryPath(KSTX::KSWString& out, const char16_t* name);
void ToDirectoryPathA(KSTX::KSWString& out, const char* name);
// out = the last component of the path, one trailing backslash ignored (the
// whole path when it has no backslash).
void GetLastPathComponent(KSTX::KSWString& out, const char16_t* path);
// out = the entry's name without one leading backslash, as UTF-16; false
// when the entry or its name cannot be read.
bool GetBinder3EntryPath(KSTX::KSWString& out, const KSBinder3Reader& reader, uint32_t index);
bool GetBinder4EntryPath(KSTX::KSWString& out, const KSBinder4Reader& reader, uint32_t index);
// Equal ignoring the case of the letters A to Z.
bool EqualsIgnoreCase(const KSTX::KSWString& first, const KSTX::KSWString& second);
bool EqualsIgnoreCase(const KSTX::KSWString& first, const char16_t* second);
// Normalises "." segments in place; true when anything changed. "." alone
// becomes empty; "\.\" becomes "\"; a final "\." becomes "\".
bool RemoveDotSegmentsW(KSTX::KSWString& path);
// The narrow form is cruder: "." alone becomes empty and every backslash
// followed by a dot is cut out.
bool RemoveDotSegments(KSTX::KSString& path);

} // namespace KSIO
