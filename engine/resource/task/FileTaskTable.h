#pragma once
// The task lists of one file queue.
#include "engine/resource/task/TransferTaskTable.h"

namespace KSRSD {

struct FileTaskTable : TransferTaskTable {
  using TransferTaskTable::TransferTaskTable;
};

} // namespace KSRSD
