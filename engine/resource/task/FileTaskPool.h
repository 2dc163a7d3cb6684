#pragma once
// The file tasks of one resource manager.
#include "engine/resource/task/FileTransferTask.h"
#include "engine/resource/task/TransferTaskPool.h"

namespace KSRSD {

extern template class TaskPool<FileTransferTask>;

class FileTaskPool : public TaskPool<FileTransferTask> {
public:
  using TaskPool<FileTransferTask>::TaskPool;
  using TaskPool<FileTransferTask>::Return;
};

} // namespace KSRSD
