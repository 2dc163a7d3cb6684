#pragma once
// A narrow output stream onto the debugger output, for reports that are
// written as a stream (the memory manager's). Nothing is buffered: each
// block reaches the debugger output as it is written.
#include <ostream>
#include <streambuf>

namespace NS_PYRN {

class PyrnDebugOutStreambuf : public std::streambuf {
protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  // Single characters (what number and character insertion write) go out
  // too; without this they would fail the stream.
  int_type overflow(int_type c) override;
};

// Constructed where a report is written and dropped after it; holds no
// state between uses.
class PyrnCout : public std::ostream {
public:
  PyrnCout() : std::ostream(nullptr) { rdbuf(&buffer_); }

private:
  PyrnDebugOutStreambuf buffer_;
};

} // namespace NS_PYRN
