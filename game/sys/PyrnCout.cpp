// This file implements the debugger output stream buffer.
#include "game/sys/PyrnCout.h"

#include <string>

#include "platform/os/debug/Debug.h"

namespace NS_PYRN {

std::streamsize PyrnDebugOutStreambuf::xsputn(const char* text, std::streamsize count) {
  if (count <= 0) return 0;
  // The debugger output takes zero-terminated text; a block is not.
  const std::string block(text, static_cast<size_t>(count));
  platform::os::DebugOutput(block.c_str());
  return count;
}

PyrnDebugOutStreambuf::int_type PyrnDebugOutStreambuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char text[2] = {traits_type::to_char_type(c), '\0'};
  platform::os::DebugOutput(text);
  return c;
}

} // namespace NS_PYRN
