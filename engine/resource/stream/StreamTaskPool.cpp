// Implements StreamTaskPool: the stream tasks of one resource manager.
#include "engine/resource/stream/StreamTaskPool.h"

namespace KSRSD {

template class TaskPool<StreamTransferTask>;

} // namespace KSRSD
