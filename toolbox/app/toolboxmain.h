// The toolbox program's fault translator and its one export.
#pragma once

#include <cstdint>
#include <exception>

// A structured exception thrown as a C++ exception on the thread whose
// translator is installed.
class SE_Exception : public std::exception {
 public:
  explicit SE_Exception(unsigned code);
  unsigned Code() const { return fCode; }
  const char* what() const noexcept override { return fText; }

 private:
  unsigned fCode;
  char fText[48];
};

inline constexpr unsigned kAccessViolation = 0xC0000005u;
inline constexpr unsigned kIntegerDivideByZero = 0xC0000094u;
// Access violations and integer divisions by zero are thrown as
// SE_Exception; every other code is left to the system.
void TranslateStructuredException(unsigned code);

// The About item the sheet's system menu gains.
inline constexpr unsigned kAboutCommand = 2900;
// Capability word 0: only the bus manager is started.
inline constexpr uint32_t kBusManagerOnly = 0x100;
