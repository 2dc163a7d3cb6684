// Implements FileTaskPool: the file tasks of one resource manager.
#include "engine/resource/task/FileTaskPool.h"

namespace KSRSD {

template class TaskPool<FileTransferTask>;

} // namespace KSRSD
