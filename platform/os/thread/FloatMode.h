#pragma once

namespace platform::os {

// Sets flush-to-zero and denormals-are-zero for the calling thread.
void EnableFlushDenormals();
bool FlushDenormalsEnabled();

} // namespace platform::os
