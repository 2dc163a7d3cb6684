#pragma once
// Declares KSInterpreterFactory: makes the interpreter a request's type byte asks for; null for none.
#include <cstdint>

namespace KSRS {

class KSResourceInterpreter;

// Makes the interpreter a request's type byte asks for; null for none.
class KSInterpreterFactory {
public:
  virtual ~KSInterpreterFactory() = default;
  virtual KSResourceInterpreter* CreateInterpreter(uint8_t typeByte) = 0;
};

} // namespace KSRS
