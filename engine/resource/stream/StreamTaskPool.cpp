#include "engine/resource/stream/StreamTaskPool.h"

namespace KSRSD {

template class TaskPool<StreamTransferTask>;

} // namespace KSRSD
