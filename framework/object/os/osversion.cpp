// The operating system's version code and family.
#include "framework/object/os/osversion.h"

#include <cstring>

#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "support/lebytes.h"

namespace {

// Clears ok only for a major version other than 4 and 5 and otherwise leaves it alone. For
// example, 5 with build 2195 gives code 13, and 5 with build 2600 gives 14.
uint32_t NtCode(uint32_t major, uint32_t build, bool* ok) {
  if (major == 4) return kOsNt4Workstation;
  if (major == 5) return build == 2195 ? kOsWin2000 : kOsNt5Later;
  *ok = false;
  return 0;
}

// A version request with a structure of `size` bytes; false when it fails
// or its answer cannot be classified (`strict` for the first request, whose
// unclassified answer ends the whole operation).
enum class Answer { kFailed, kUnclassified, kDone };

Answer Request(DWORD size, bool first, uint32_t* code, uint32_t* version, uint32_t* build) {
  union {
    // The byte array gives the 552-byte request room beyond the plain structure.
    OSVERSIONINFOW info;
    uint8_t bytes[552];
  } u;
  std::memset(&u, 0, sizeof u);
  u.info.dwOSVersionInfoSize = size;
  if (!GetVersionExW(&u.info)) return Answer::kFailed;
  const OSVERSIONINFOW& v = u.info;
  bool ok = true;
  switch (v.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
      *code = kOsWin32s;
      break;
    case VER_PLATFORM_WIN32_WINDOWS:
      // Only the first request tells this family apart: minor 10 gives code 7, 90 gives 8 and 0
      // gives 6. The second answers code 5 for the whole family.
      if (!first) {
        *code = kOsWin9x;
      } else if (v.dwMajorVersion < 4) {
        ok = false;
      } else if (v.dwMinorVersion >= 1 && v.dwMinorVersion <= 19) {
        *code = kOsWin98;
      } else if (v.dwMinorVersion > 20) {
        *code = kOsWinMe;
      } else {
        *code = kOsWin95;
      }
      break;
    case VER_PLATFORM_WIN32_NT:
      *code = NtCode(v.dwMajorVersion, v.dwBuildNumber, &ok);
      break;
    default:
      ok = false;
      break;
  }
  // The same unusable answer ends the operation after the first request but counts as a plain
  // failure after the second, which lets the caller fall back to GetVersion. A good answer packs
  // 4.10 as 0x0004000A and keeps the low 16 bits of the build.
  if (!ok) return first ? Answer::kUnclassified : Answer::kFailed;
  *version = v.dwMajorVersion << 16 | (v.dwMinorVersion & 0xFFFF);
  *build = v.dwBuildNumber & 0xFFFF;
  return Answer::kDone;
}

// With a null out this only tests that the value can be read. A value longer than 128 bytes makes
// the query fail and so counts as unreadable.
bool ReadText(HKEY key, const char16_t* name, std::u16string* out) {
  BYTE buffer[128];
  DWORD size = sizeof buffer, type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, buffer, &size) != ERROR_SUCCESS) return false;
  if (out) {
    out->clear();
    // The size is in bytes: the loop takes two at a time, ignores an odd last byte and stops at
    // the terminator if there is one.
    for (DWORD i = 0; i + 1 < size; i += 2) {
      char16_t c = static_cast<char16_t>(LoadU16(buffer + i));
      if (!c) break;
      *out += c;
    }
  }
  return true;
}

}  // namespace

bool GetOsVersionCode(OsVersionRecord* record) {
  uint32_t code = 0, version = 0, build = 0;
  Answer a = Request(276, true, &code, &version, &build);
  if (a == Answer::kUnclassified) return false;
  if (a == Answer::kFailed && Request(552, false, &code, &version, &build) != Answer::kDone) {
    DWORD v = GetVersion();
    // GetVersion keeps the major version in the lowest byte and the minor in the next, so 0x0A04
    // in the low word is 4.10. The top bit is set on systems outside the NT family.
    uint32_t major = v & 0xFF, minor = (v >> 8) & 0xFF;
    version = major << 16 | minor;
    build = 0;
    if (v & 0x80000000u)
      code = major == 3 ? kOsWin32s : kOsWin9x;
    else
      code = major == 4 ? kOsNt4Workstation : kOsWin2000;
  }
  // Only codes 9 and 13 are refined by the product options; code 14 and the codes outside the NT
  // family are final here.
  if (code == kOsNt4Workstation || code == kOsWin2000) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
      return false;
    std::u16string type;
    bool readable = ReadText(key, u"ProductType", &type);
    bool suite = readable && ReadText(key, u"ProductSuite", nullptr);
    RegCloseKey(key);
    if (!readable) return false;
    // The registry overrides the code found so far: version 5.0 build 2195 becomes 10 for a
    // server, 13 for a workstation with a ProductSuite value and 9 for one without.
    if (!KvNameEquals(type, u"Winnt"))
      code = kOsNtServer;
    else
      code = suite ? kOsWin2000 : kOsNt4Workstation;
  }
  // Written only here, so each false return leaves the caller's record untouched. A null record
  // just asks whether the version can be told.
  if (record) *record = OsVersionRecord{code, version, build};
  return true;
}

// Takes the platform codes of the enum in the header. Codes 6 to 8 share the answer 0 with unknown
// codes, while the general code 5 has family 3.
uint32_t OsFamilyOf(uint32_t code) {
  switch (code) {
    case 1:
      return 1;
    case 2:
    case 3:
    case 4:
      return 2;
    case 5:
      return 3;
    case 9:
    case 10:
    case 11:
    case 13:
    case 14:
      return 4;
    case 12:
      return 6;
    default:
      return 0;
  }
}

bool SameOsVersion(const OsVersionRecord& a, const OsVersionRecord& b) {
  return a.platform == b.platform && a.version == b.version && a.build == b.build;
}

void GetDriverVersionWords(uint32_t* first, uint32_t* second) {
  if (first) *first = 0x00040002;
  if (second) *second = 0x00010008;
}
