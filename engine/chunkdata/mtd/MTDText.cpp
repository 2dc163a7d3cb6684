// This file implements the conversions of stored material texts.
#include "engine/chunkdata/mtd/MTDText.h"

#include "engine/runtime/text/KSCodePage932.h"

namespace ns_MtlDataBin {

void ReadText(TextItem& item, KSTX::KSString& out) {
  item.BeginAccess(0);
  out.assign(item.GetData() ? item.GetData() : "", static_cast<size_t>(item.GetLength()));
  item.EndAccess();
}

bool ReadText(TextItem& item, KSTX::KSWString& out) {
  KSTX::KSString narrow;
  ReadText(item, narrow);
  out.assign(narrow.size(), u'\0');
  uint64_t consumed = narrow.size();
  const uint64_t units = KSDecodeCodePage932(out.data(), out.size(), narrow.data(), &consumed);
  out.resize(units);
  return consumed == narrow.size();
}

void WriteText(TextItem& item, const KSTX::KSString& text) {
  item.BeginAccess(static_cast<int32_t>(text.size()));
  item.Assign(text.data(), static_cast<int32_t>(text.size()));
  item.EndAccess();
}

bool ToNarrow(const KSTX::KSWString& text, KSTX::KSString& narrow) {
  narrow.assign(text.size() * 2, '\0');
  uint64_t consumed = text.size();
  const uint64_t bytes = KSEncodeCodePage932(narrow.data(), narrow.size(), text.data(), &consumed);
  narrow.resize(bytes);
  // An embedded zero would end the text where the caller did not.
  return consumed == text.size() && narrow.find('\0') == KSTX::KSString::npos;
}

bool WriteText(TextItem& item, const KSTX::KSWString& text) {
  KSTX::KSString narrow;
  if (!ToNarrow(text, narrow)) return false;
  WriteText(item, narrow);
  return true;
}

} // namespace ns_MtlDataBin
