// This file implements map ids, map and area names and file-name stems.
#include "game/sys/MapName.h"

#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace NS_PYRN {

namespace {

constexpr std::u16string_view kNoMapName = u"m??_??_??_??";
constexpr std::u16string_view kNoAreaName = u"m??";

template <class Char> MapId ParseMapName(const Char* name) {
  if (!name) return kInvalidMapId;
  for (size_t i = 0; i < kMapNameLength; ++i)
    if (name[i] == Char(0)) return kInvalidMapId;
  MapId id = 0;
  for (size_t k = 0; k < 4; ++k) {
    const Char tens = name[1 + 3 * k];
    const Char units = name[2 + 3 * k];
    if (tens < Char('0') || tens > Char('9') || units < Char('0') || units > Char('9')) return kInvalidMapId;
    id = (id << 8) | static_cast<MapId>(10 * (tens - Char('0')) + (units - Char('0')));
  }
  return id;
}

// "mAA_BB_CC_DD" (or "mAA" for one byte) with its terminator; each byte as
// its value / 10 and value % 10, as the name has always been written, so a
// byte above 99 gives a character past "9".
template <class Char> void WriteName(MapId id, size_t bytes, Char* out) {
  out[0] = Char('m');
  for (size_t k = 0; k < bytes; ++k) {
    const uint32_t value = (id >> (24 - 8 * k)) & 0xFF;
    if (k) out[3 * k] = Char('_');
    out[1 + 3 * k] = static_cast<Char>('0' + value / 10);
    out[2 + 3 * k] = static_cast<Char>('0' + value % 10);
  }
  out[3 * bytes] = Char(0);
}

template <class String> String& AssignName(String& out, MapId id, size_t bytes, std::u16string_view placeholder) {
  if (id == kInvalidMapId) {
    out.assign(placeholder);
  } else {
    char16_t text[kMapNameLength + 1];
    WriteName(id, bytes, text);
    out.assign(text);
  }
  return out;
}

KSTX::KSWString& AssignOnRuntimeHeap(KSTX::KSWString& out, MapId id, size_t bytes, std::u16string_view placeholder) {
  KSTX::KSWString text(KSGetRuntimeHeapAllocator());
  AssignName(text, id, bytes, placeholder);
  out = KSTX::KSWString(KSGetRuntimeHeapAllocator());
  out.swap(text);
  return out;
}

} // namespace

MapId MapNameToMapId(const char16_t* name) { return ParseMapName(name); }
MapId MapNameToMapIdA(const char* name) { return ParseMapName(name); }

bool MapIdToName(MapId id, char16_t (&name)[kMapNameLength + 1]) {
  if (id == kInvalidMapId) return false;
  WriteName(id, 4, name);
  return true;
}

bool MapIdToNameA(MapId id, char (&name)[kMapNameLength + 1]) {
  if (id == kInvalidMapId) return false;
  WriteName(id, 4, name);
  return true;
}

bool MapIdToAreaName(MapId id, char16_t (&name)[kAreaNameLength + 1]) {
  if (id == kInvalidMapId) return false;
  WriteName(id, 1, name);
  return true;
}

bool MapIdToAreaNameA(MapId id, char (&name)[kAreaNameLength + 1]) {
  if (id == kInvalidMapId) return false;
  WriteName(id, 1, name);
  return true;
}

bool AssignMapName(KSTX::KSWString& out, MapId id) {
  if (id == kInvalidMapId) return false;
  AssignName(out, id, 4, kNoMapName);
  return true;
}

bool AssignAreaName(KSTX::KSWString& out, MapId id) {
  if (id == kInvalidMapId) return false;
  AssignName(out, id, 1, kNoAreaName);
  return true;
}

KSTX::KSWString& MakeMapName(MapId id, KSTX::KSWString& out) { return AssignName(out, id, 4, kNoMapName); }

KSTX::KSWString& MakeMapNameOnHeap(KSTX::KSWString& out, MapId id) {
  return AssignOnRuntimeHeap(out, id, 4, kNoMapName);
}

KSTX::KSTemporaryWString& MakeMapNameTemp(KSTX::KSTemporaryWString& out, MapId id) {
  return AssignName(out, id, 4, kNoMapName);
}

KSTX::KSWString& MakeAreaNameOnHeap(KSTX::KSWString& out, MapId id) {
  return AssignOnRuntimeHeap(out, id, 1, kNoAreaName);
}

KSTX::KSTemporaryWString& MakeAreaNameTemp(KSTX::KSTemporaryWString& out, MapId id) {
  return AssignName(out, id, 1, kNoAreaName);
}

} // namespace NS_PYRN
