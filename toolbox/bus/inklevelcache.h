// The last supply levels a printer's status string gave, kept in the
// registry value "Ink level" so that they stay available while the printer
// is busy printing. Each printer has its own subkey under its product
// line's key, in HKEY_LOCAL_MACHINE or, where that cannot be written (a
// standard user), under the same path in HKEY_CURRENT_USER.
#pragma once

#include <cstddef>
#include <string>

#include "platform/win32/registry/registry.h"

// The product lines' keys: the supply-level query, the two-level query and
// the three-level query.
inline constexpr char kInkLevelKeySupply[] = "SOFTWARE\\Kelvane\\KV Printers\\KVCB Toolbox\\Common";
inline constexpr char kInkLevelKeyTwo[] = "SOFTWARE\\Kelvane\\KV Printers\\KVCG Toolbox\\Common";
inline constexpr char kInkLevelKeyThree[] = "SOFTWARE\\Kelvane\\KV Printers\\KVCI Toolbox\\Common";

class CInkLevelCache {
 public:
  // The printer's subkey is its name with each "\" as "," (a connection
  // "\\server\printer" is ",,server,printer").
  CInkLevelCache(const char* lineKey, const char* printer, HKEY machine = HKEY_LOCAL_MACHINE,
                 HKEY user = HKEY_CURRENT_USER);

  // Stores the text (without its terminator); false when neither root can
  // be written, the cache then stays as it was.
  bool Write(const std::string& text) const;
  // The cached text as read into a buffer of size bytes, from where a
  // write goes (the machine's key when it can be written, else the
  // user's), else from the machine's; empty when the value is missing, not
  // a string or longer than the buffer.
  std::string Read(size_t size) const;

  const std::u16string& Path() const { return fPath; }

 private:
  std::u16string fPath;
  HKEY fMachine;
  HKEY fUser;
};
