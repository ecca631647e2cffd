// The operating system's version code and family, and the driver's version
// words.
#pragma once

#include <cstdint>

#include "framework/object/os/gosfactory.h"

// Platform codes (printed as labels by the PJL job header).
enum : uint32_t {
  kOsUnknown = 0,
  kOsDos = 1,
  kOsWin3 = 2,
  kOsWfw = 3,
  kOsWin32s = 4,
  kOsWin9x = 5,
  kOsWin95 = 6,
  kOsWin98 = 7,
  kOsWinMe = 8,
  kOsNt4Workstation = 9,
  kOsNtServer = 10,
  kOsKernelMode = 11,
  kOsOs2 = 12,
  kOsWin2000 = 13,
  kOsNt5Later = 14,
};

// Fills the record from the system's version information; false (record
// untouched) when the answer cannot be classified or, for codes 9 and 13,
// the product options cannot be read.
bool GetOsVersionCode(OsVersionRecord* record);
uint32_t OsFamilyOf(uint32_t code);
bool SameOsVersion(const OsVersionRecord& a, const OsVersionRecord& b);
void GetDriverVersionWords(uint32_t* first, uint32_t* second);
