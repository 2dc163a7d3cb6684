#pragma once
// The stream tasks of one resource manager.
#include "engine/resource/stream/StreamTransferTask.h"
#include "engine/resource/task/TransferTaskPool.h"

namespace KSRSD {

extern template class TaskPool<StreamTransferTask>;

class StreamTaskPool : public TaskPool<StreamTransferTask> {
public:
  using TaskPool<StreamTransferTask>::TaskPool;
  using TaskPool<StreamTransferTask>::Return;
};

} // namespace KSRSD
