#pragma once
// The name of the user the process runs as, for the user registry's online
// name. UTF-8.
#include <string>

namespace platform::os {

// The account name of the effective user from the user database, else $USER
// or $LOGNAME. False when none is known.
bool GetCurrentUserName(std::string& name);

} // namespace platform::os
