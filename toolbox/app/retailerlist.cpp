// The retailer list file and the stored retailer.
#include "toolbox/app/retailerlist.h"

#include <cstring>
#include <memory>

#include "platform/outside/kvcommon.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/profile/profile.h"
#include "platform/win32/profile/profilesection.h"
#include "toolbox/app/hyperlink.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/webforms.h"

namespace {

// Finds and reads the retailer list, an INI file beside the program, and copies the retailer's
// details into the toolbox's store. The store links the two halves: the Store functions write the
// texts and the "Supplyway" bits, and RetailerOrderAddress later builds the order address from the
// store alone, without the list. The other functions prepare text for addresses and split an
// address into the host and path that the download needs.
constexpr size_t kPathLimit = 255;
constexpr UINT kLanguageCode = 1592;
// A list numbers no more entries than this (a hostile file cannot keep the
// reader going).
constexpr int kMostEntries = 4096;

// Each name serves both as the key in the list and as the name in the store. RetailerOrderAddress
// reads "JumpURL" back.
const char* const kRetailerKeys[] = {"DisplayName", "DisplayNumber", "DisplayURL", "JumpURL"};

// A failed read and a stored empty text both come back empty, so callers can't tell them apart.
std::string Stored(PerToolbox& store, const char* name, size_t limit) {
  std::vector<char> text(limit + 1, '\0');
  if (store.RetrieveStr(name, text.data(), text.size()) != 0) return {};
  return text.data();
}

}  // namespace

std::string RetailerListFile(std::string_view programPath) {
  const size_t dot = programPath.rfind('.');
  const size_t slash = programPath.find_last_of("\\/");
  // Three characters must stand between the last separator and the dot. `C:\a\toolbox.exe` becomes
  // `C:\a\toolInk.ini`; `C:\a\ab.exe` gives nothing, and neither does a dot that belongs to a
  // directory name.
  if (dot == std::string_view::npos || dot < 3 ||
      (slash != std::string_view::npos && dot < slash + 4))
    return {};
  std::string path(programPath.substr(0, dot - 3));
  path += "Ink.ini";
  return path.size() > kPathLimit ? std::string() : path;
}

std::string RetailerListFile() {
  char program[300] = {};
  const DWORD n = GetModuleFileNameA(nullptr, program, sizeof program);
  // A result that fills the buffer means the path was cut, and a cut path would name the wrong
  // list.
  if (n == 0 || n >= sizeof program) return {};
  return RetailerListFile(std::string_view(program, n));
}

std::string ReadListText(const std::string& file, const char* section, const char* key,
                         const char* fallback, size_t limit) {
  // One byte more than the limit, since the profile call counts the terminator in the size it is
  // given.
  std::vector<char> text(limit + 1, '\0');
  GetPrivateProfileStringA(section, key, fallback ? fallback : "", text.data(),
                           static_cast<DWORD>(text.size()), file.c_str());
  return std::string(text.data(), strnlen(text.data(), limit));
}

int ReadListNumber(const std::string& file, const char* section, const char* key, int fallback) {
  return static_cast<int>(GetPrivateProfileIntA(section, key, fallback, file.c_str()));
}

std::vector<std::string> ReadNumberedNames(const std::string& file, const char* section) {
  std::vector<std::string> names;
  // A missing key reads as the text that no value can hold.
  constexpr char kMissing[] = "\x01";
  for (int i = 1; i <= kMostEntries; ++i) {
    const std::string key = std::to_string(i);
    std::string name = ReadListText(file, section, key.c_str(), kMissing, kRetailerNameLimit);
    // Only a missing key ends the list: keys 1, 2 and 4 give two names. A key with an empty value
    // adds an empty name, so entry i stays at index i - 1.
    if (name == kMissing) break;
    names.push_back(std::move(name));
  }
  return names;
}

// Only the count matters, so a tiny buffer will do: a cut copy still returns more than 0. A
// section without entries counts as no list.
bool IsRetailerList(const std::string& file) {
  char section[4] = {};
  return GetPrivateProfileSectionA("Retailers", section, sizeof section, file.c_str()) > 0;
}

std::string EscapeSpaces(std::string_view text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    // Added before every word but the first, so spaces at the ends leave nothing behind: "  a  b "
    // becomes "a%20b".
    if (!out.empty()) out += "%20";
    out += text.substr(start, end - start);
    at = end;
  }
  return out;
}

void EscapeSpaces(char* text, size_t capacity) {
  if (!text || capacity == 0) return;
  const std::string escaped = EscapeSpaces(std::string_view(text, strnlen(text, capacity)));
  // Each single space grows into three characters, so the result can outgrow the buffer; what
  // doesn't fit is dropped.
  const size_t n = std::min(escaped.size(), capacity - 1);
  std::memcpy(text, escaped.data(), n);
  text[n] = '\0';
}

int SplitHttpAddress(const char* address, char* host, char* path) {
  constexpr size_t kBuffer = 256;
  if (!address || !host || !path || !std::strstr(address, "http://")) return 0;
  const size_t length = std::strlen(address);
  if (length <= 7) return 0;
  const char* start = address + 7;
  const char* end = std::strpbrk(start, "/\\");
  if (!end) return 0;
  const size_t hostLength = static_cast<size_t>(end - start);
  const size_t pathLength = std::strlen(end);
  if (hostLength >= kBuffer || pathLength >= kBuffer) return 0;
  std::memcpy(host, start, hostLength);
  std::memcpy(path, end, pathLength + 1);
  return 1;
}

bool StoreRetailerBasics(const std::string& file) {
  // Starts as a failure, so the store counts as open only if the constructor sets it to 0.
  int error = 1;
  PerToolbox store(&error);
  if (error != 0) return false;
  store.StoreStr("sku", ReadListText(file, "Retailers", "sku", "", kRetailerNameLimit).c_str());
  std::string language = ToolboxString(kLanguageCode, static_cast<int>(kRetailerNameLimit) + 1);
  store.StoreStr("lang", language.c_str());
  store.StoreWord("ShowStoreDialog",
                  static_cast<uint16_t>(ReadListNumber(file, "Retailers", "ShowStoreDialog", 0)));
  return true;
}

bool StoreDefaultRetailer(const std::string& file) {
  if (!StoreRetailerBasics(file)) return false;
  int error = 1;
  PerToolbox store(&error);
  if (error != 0) return false;
  // Replaces the whole word, so the own-retailer and add-query bits are cleared too: 4 & 0x10 is
  // 0, and RetailerOrderAddress then returns "JumpURL" unchanged.
  store.StoreWord("Supplyway", kSupplywayDefaultStored);
  // A key missing from the list is stored as an empty text, so nothing of an earlier retailer
  // remains.
  for (const char* key : kRetailerKeys)
    store.StoreStr(key,
                   ReadListText(file, "Authorised Resellers", key, "", kRetailerTextLimit).c_str());
  return true;
}

std::string RetailerOrderAddress() {
  int error = 1;
  PerToolbox store(&error);
  if (error != 0) return {};
  const std::string address = Stored(store, "JumpURL", kRetailerTextLimit);
  if (address.find("sku") != std::string::npos && address.find("lang") != std::string::npos)
    return address;
  if (!(store.RetrieveOrStoreWord("Supplyway", 0) & kSupplywayAddQuery)) return address;
  // Joined with '&', so the stored address must already contain a '?' for the two to be read as
  // query values.
  return address + "&sku=" + Stored(store, "sku", kRetailerNameLimit) +
         "&lang=" + Stored(store, "lang", kRetailerNameLimit);
}

std::string RetailerListAddress() {
  return "http://" + ToolboxServiceHost("RetailerListHost", "lists.kelvane.example") +
         "/supplyway/retailers.ini";
}

void OpenRetailerAddress(const char* address) { OpenUrlInBrowser(nullptr, address); }
