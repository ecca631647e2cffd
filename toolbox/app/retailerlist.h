// Ordering ink from a retailer: the retailer list file beside the program
// ("<name>Ink.ini"), the retailer chosen in the toolbox's per-user store
// ("Supplyway" and the retailer's texts) and the order page's address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The stored "Supplyway" bits.
inline constexpr uint16_t kSupplywayOwnRetailer = 0x2;    // a retailer the user named
inline constexpr uint16_t kSupplywayDefaultStored = 0x4;  // the default retailer, no choice
inline constexpr uint16_t kSupplywayAddQuery = 0x10;      // add sku and lang to the address

// Names and numbers are cut at 79 characters, the retailer's texts at 255.
inline constexpr size_t kRetailerNameLimit = 79;
inline constexpr size_t kRetailerTextLimit = 255;
// The message that asks the main window for the supplies help topic.
inline constexpr unsigned kMsgSuppliesHelpOnce = 1824;

// The program's path with the last three characters of its base name and
// its extension replaced by "Ink.ini"; empty without a program path, a
// '.' with three characters before it, or past 255 characters.
std::string RetailerListFile(std::string_view programPath);
// The same for the running program.
std::string RetailerListFile();

// A text of the list (at most `limit` characters; `fallback` when the key
// is missing) and a number (`fallback` when missing).
std::string ReadListText(const std::string& file, const char* section, const char* key,
                         const char* fallback, size_t limit);
int ReadListNumber(const std::string& file, const char* section, const char* key, int fallback);
// The values of keys "1", "2", ... of the section up to the first missing
// number, each cut at 79 characters.
std::vector<std::string> ReadNumberedNames(const std::string& file, const char* section);
// Whether the file can be used as a retailer list: it has a "Retailers"
// section.
bool IsRetailerList(const std::string& file);

// The text's words joined by "%20": runs of spaces count as one, spaces at
// the ends go; a text of spaces only becomes empty.
std::string EscapeSpaces(std::string_view text);
// The same in place, in a NUL-terminated text.
void EscapeSpaces(char* text, size_t capacity);

// An address holding "http://": its host (from the address's eighth
// character to the first '/' or '\' after it) and the rest from that
// separator. 1, or 0 without "http://", without a separator, or with a
// host or path of 256 characters or more. `host` and `path` hold 256
// bytes each; the host is written without a terminator into the zeroed
// buffer, the path with its terminator.
int SplitHttpAddress(const char* address, char* host, char* path);

// The store: the list's "sku" and "ShowStoreDialog" and the language code
// (string 1592); false when the store cannot be opened.
bool StoreRetailerBasics(const std::string& file);
// The default retailer ("Authorised Resellers") with "Supplyway" 4.
bool StoreDefaultRetailer(const std::string& file);
// The order page's address: the stored "JumpURL"; with "sku" and "lang" in
// it as it is; else, with bit 0x10 of "Supplyway", followed by
// "&sku=<sku>&lang=<lang>".
std::string RetailerOrderAddress();
// The retailer-list server's list: http, the toolbox key's host
// "RetailerListHost" (by default lists.kelvane.example), the path
// "/supplyway/retailers.ini".
std::string RetailerListAddress();
// Opens an address in the browser (http and https addresses only).
void OpenRetailerAddress(const char* address);
