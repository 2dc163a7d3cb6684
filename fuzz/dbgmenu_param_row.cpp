// Feeds arbitrary bytes to the debug menu's parameter-row node as a parameter
// file and asks for the label of every row the file claims (and one before
// and after), in a block of exactly the input's size so that any read past
// the file is caught. Stops the process when a label breaks its shape: "<id>:"
// then the name, and "-1:" alone for a row outside the table.
//
// Input: the parameter file's bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/runtime/text/KSBasicString.h"
#include "game/debugmenu/data/DbgMenuParamDataNode.h"

namespace {

void Check(bool condition, const char* what, int32_t row) {
  if (condition) return;
  std::fprintf(stderr, "parameter-row label broken at row %d: %s\n", row, what);
  std::abort();
}

void CheckLabel(const KSTX::KSWString& label, int32_t row, bool inTable) {
  const size_t colon = label.find(u':');
  Check(colon != KSTX::KSWString::npos && colon > 0, "no id before a colon", row);
  for (size_t i = 0; i < colon; ++i)
    Check((label[i] >= u'0' && label[i] <= u'9') || (i == 0 && label[i] == u'-'), "the id is not a number", row);
  if (!inTable) Check(label == u"-1:", "a row outside the table shows more than -1:", row);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  file.shrink_to_fit();
  const void* bytes = file.empty() ? nullptr : file.data();
  uint32_t rowCount = 0;
  if (size >= 12) rowCount = static_cast<uint32_t>(data[10]) | static_cast<uint32_t>(data[11]) << 8;

  KSTX::KSWString label;
  for (int64_t row = -1; row <= static_cast<int64_t>(rowCount); ++row) {
    const int32_t index = static_cast<int32_t>(row);
    NS_PYRN::DbgMenuParamDataNode node(nullptr, bytes, size, index, {});
    node.GetLabel(label);
    const bool entryInside = row >= 0 && row < rowCount && 48 + (static_cast<uint64_t>(row) + 1) * 12 <= size;
    CheckLabel(label, index, entryInside);
  }
  return 0;
}
