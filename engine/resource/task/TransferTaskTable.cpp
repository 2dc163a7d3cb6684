// Implements TransferTaskTable: the task lists of one queue.
#include "engine/resource/task/TransferTaskTable.h"

#include "engine/resource/task/TransferTask.h"

namespace KSRSD {

TransferTask* TransferTaskTable::FindLocked(const KSRS::KSResourceInfo* info) {
  for (List* list : Lists())
    for (TransferTask* task : *list)
      if (task->GetResourceInfo() == info) return task;
  return nullptr;
}

} // namespace KSRSD
