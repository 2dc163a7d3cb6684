#pragma once
// Moves a material definition's stored texts (code page 932 bytes without a
// terminator) in and out of the engine's narrow and wide strings, through
// the managed-item access bracket.
#include "engine/chunkdata/mtd/MTDChunks.h"
#include "engine/runtime/text/KSBasicString.h"

namespace ns_MtlDataBin {

void ReadText(TextItem& item, KSTX::KSString& out);
// False when the stored bytes end inside a two-byte character.
bool ReadText(TextItem& item, KSTX::KSWString& out);
void WriteText(TextItem& item, const KSTX::KSString& text);
// False (the item unchanged) for a text without a code page 932 form.
bool WriteText(TextItem& item, const KSTX::KSWString& text);
// The code page 932 form of a wide text; false when there is none.
bool ToNarrow(const KSTX::KSWString& text, KSTX::KSString& narrow);

} // namespace ns_MtlDataBin
