#pragma once
// Map ids and their names: the packed 32-bit id of a world block (area in
// the top byte, then block and two more numbers), its 12-character name
// "mAA_BB_CC_DD", the 3-character area name "mAA", and the two file-name
// values that turn a layout path into an engine path and into its stem.
// Pure functions over caller buffers and engine strings; any thread.
#include <cstdint>
#include <string_view>

#include "engine/kernel/heap/KSTemporaryHeap.h"
#include "engine/runtime/text/KSBasicString.h"
#include "engine/runtime/text/KSFixedString.h"
#include "game/sys/PyrnFilePath.h"

namespace NS_PYRN {

using MapId = uint32_t;
// No map.
constexpr MapId kInvalidMapId = 0xFFFFFFFFu;

constexpr size_t kMapNameLength = 12;
constexpr size_t kAreaNameLength = 3;

// The id of "mAA_BB_CC_DD" read from the digit places; the letter and the
// separators are not examined. A text shorter than 12 characters or with
// anything but decimal digits in a digit place gives kInvalidMapId rather
// than a number made of whatever lies there.
MapId MapNameToMapId(const char16_t* name);
MapId MapNameToMapIdA(const char* name);

constexpr uint8_t MapIdArea(MapId id) { return static_cast<uint8_t>(id >> 24); }
constexpr uint8_t MapIdBlock(MapId id) { return static_cast<uint8_t>(id >> 16); }

// False, with the buffer untouched, for kInvalidMapId.
bool MapIdToName(MapId id, char16_t (&name)[kMapNameLength + 1]);
bool MapIdToNameA(MapId id, char (&name)[kMapNameLength + 1]);
bool MapIdToAreaName(MapId id, char16_t (&name)[kAreaNameLength + 1]);
bool MapIdToAreaNameA(MapId id, char (&name)[kAreaNameLength + 1]);
// False, with the string untouched, for kInvalidMapId.
bool AssignMapName(KSTX::KSWString& out, MapId id);
bool AssignAreaName(KSTX::KSWString& out, MapId id);
// The same into a fixed string (the callers keep names in 31-unit strings).
template <size_t N> bool AssignMapName(KSTX::KSFixedString<char16_t, N>& out, MapId id) {
  static_assert(N > kMapNameLength, "a map name and its terminator fit");
  char16_t name[kMapNameLength + 1];
  if (!MapIdToName(id, name)) return false;
  out.Assign(std::u16string_view(name, kMapNameLength));
  return true;
}

// The name, or "m??_??_??_??" for kInvalidMapId, in the string on its own
// heap; answers the string.
KSTX::KSWString& MakeMapName(MapId id, KSTX::KSWString& out);
inline KSTX::KSWString& MapIdToMapName(KSTX::KSWString& out, MapId id) { return MakeMapName(id, out); }
// The same text in the runtime heap, whatever heap the string had.
KSTX::KSWString& MakeMapNameOnHeap(KSTX::KSWString& out, MapId id);
KSTX::KSTemporaryWString& MakeMapNameTemp(KSTX::KSTemporaryWString& out, MapId id);
// "mAA", or "m??" for kInvalidMapId.
KSTX::KSWString& MakeAreaNameOnHeap(KSTX::KSWString& out, MapId id);
KSTX::KSTemporaryWString& MakeAreaNameTemp(KSTX::KSTemporaryWString& out, MapId id);

} // namespace NS_PYRN
