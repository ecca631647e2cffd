// What the user interface tells the renderer at document start and only
// the application's process knows: user, computer, domain, a new job
// identifier, operating system, application and port. The print host sends
// them as the user interface's private escapes, after the surface is
// enabled and before the document starts.
#pragma once

#include <string>

#include "platform/ddi/gdi/printdc.h"

namespace kvprint {

struct Identity {
  std::string user;      // before the user-name rule
  std::string computer;  // empty: not sent
  std::string domain;    // empty: not sent
  std::string osInfo;    // "OS Info: " major "." minor ";" build ";"
  std::string appDescription;
  std::string appInfo;
  std::string fileName;
  std::string portName;
};

// The machine's names, the system's version and this program's.
Identity MachineIdentity();

// The default user-name rule: a to z upper case, the name ends at the first
// byte below 32, above 126 or a double quote, at most 16 characters;
// nothing left gives "UNTITLED".
std::string CleanUserName(const std::string& name);

// A new job identifier in text form: 36 characters.
std::string NewJobUuid();

// The escapes in the user interface's order: user name, computer, domain,
// job identifier, system, application description and text, file name,
// port name.
void SendIdentityEscapes(kvgdi::PrinterDC& dc, const Identity& identity);

}  // namespace kvprint
