// The print host's stand-in for the user interface's document-start escapes.
#include "host/kvprint/identity.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace kvprint {

namespace {

// Collects the user, machine and system names into an Identity, then passes them to the printer DC
// as a fixed series of private escapes. MachineIdentity fills the fields from system calls,
// leaving a name empty when its lookup fails, and SendIdentityEscapes decides which empty fields
// are skipped. The user name is cleaned only while sending, so Identity keeps it as the system
// gave it.
constexpr ULONG kEscAppDescription = 0x303EB8E7, kEscJobText = 0x303EB8E8, kEscAppInfo = 0x303EB8E9,
                kEscDomainName = 0x303EB8EB, kEscComputerName = 0x303EB8EC,
                kEscUserName = 0x303EB8EF, kEscOsInfo = 0x303EB8F0, kEscJobUuid = 0x303EB8F1,
                kEscFileName = 0x303EB8F9;
constexpr size_t kUserNameLength = 16;

void SendText(kvgdi::PrinterDC& dc, ULONG escape, const std::string& text) {
  // The text with its terminating zero; the answer is not checked.
  dc.Escape(escape, text.c_str(), static_cast<ULONG>(text.size() + 1), nullptr, 0);
}

// A release of "6.8.12-generic" gives "OS Info: 6.8;12;". Parts that uname or the scan does not
// deliver stay 0.
std::string OsInfoText() {
  utsname name{};
  unsigned major = 0, minor = 0, build = 0;
  if (uname(&name) == 0) std::sscanf(name.release, "%u.%u.%u", &major, &minor, &build);
  return "OS Info: " + std::to_string(major) + "." + std::to_string(minor) + ";" +
         std::to_string(build & 0xFFFF) + ";";
}

}  // namespace

// The loop stops at the first refused byte instead of skipping it, so "josé" becomes "JOS".
std::string CleanUserName(const std::string& name) {
  std::string clean;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte > 126 || c == '"') break;
    clean += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (clean.size() == kUserNameLength) break;
  }
  return clean.empty() ? "UNTITLED" : clean;
}

std::string NewJobUuid() {
  std::random_device source;
  uint8_t b[16];
  for (uint8_t& v : b) v = static_cast<uint8_t>(source());
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // variant 1
  // 32 hex digits, 4 hyphens and the terminating zero.
  char text[37];
  std::snprintf(text, sizeof text,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return text;
}

Identity MachineIdentity() {
  Identity id;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name) id.user = entry->pw_name;
  // One byte less is offered than the zeroed buffer holds, so a cut name still ends in a zero.
  char buffer[256] = {};
  if (gethostname(buffer, sizeof buffer - 1) == 0) id.computer = buffer;
  // Linux reports an unset domain as "(none)"; the field then stays empty and no domain escape
  // goes out.
  char domain[256] = {};
  if (getdomainname(domain, sizeof domain - 1) == 0 && std::string(domain) != "(none)")
    id.domain = domain;
  id.osInfo = OsInfoText();
  id.appDescription = "kvprint";
  id.appInfo = "Application Context not Available";
  id.fileName = "kvprint";
  id.portName = "FILE:";
  return id;
}

// Every call makes a new job identifier. System, application text, file and port names are sent
// even when empty, as a lone zero byte.
void SendIdentityEscapes(kvgdi::PrinterDC& dc, const Identity& identity) {
  SendText(dc, kEscUserName, CleanUserName(identity.user));
  if (!identity.computer.empty()) SendText(dc, kEscComputerName, identity.computer);
  if (!identity.domain.empty()) SendText(dc, kEscDomainName, identity.domain);
  SendText(dc, kEscJobUuid, NewJobUuid());
  SendText(dc, kEscOsInfo, identity.osInfo);
  if (!identity.appDescription.empty()) SendText(dc, kEscAppDescription, identity.appDescription);
  SendText(dc, kEscAppInfo, identity.appInfo);
  SendText(dc, kEscFileName, identity.fileName);
  SendText(dc, kEscJobText, identity.portName);
}

}  // namespace kvprint
