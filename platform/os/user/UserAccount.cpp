// Implements UserAccount: the name of the user the process runs as, for the user registry's online name.
#include "platform/os/user/UserAccount.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace platform::os {

bool GetCurrentUserName(std::string& name) {
  std::vector<char> buffer(1024);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (found && found->pw_name && found->pw_name[0]) {
    name = found->pw_name;
    return true;
  }
  for (const char* variable : {"USER", "LOGNAME"}) {
    const char* value = ::getenv(variable);
    if (value && value[0]) {
      name = value;
      return true;
    }
  }
  return false;
}

} // namespace platform::os
