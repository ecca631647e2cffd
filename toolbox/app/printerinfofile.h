// Where the printer-information document is kept, and the small file and
// text routines of the usage report and its web forms (ANSI texts).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

// The usage agent's key under HKEY_LOCAL_MACHINE; the trailing backslash
// belongs to its name.
inline constexpr const char* kUsageKey =
    "SOFTWARE\\Kelvane\\KV Printers\\KVCB Toolbox\\Usagetrail\\";
inline constexpr const char* kPrinterInfoFileName = "ugt.xml";
inline constexpr size_t kPrinterInfoPathSize = 256;

// Fills `path` (kPrinterInfoPathSize bytes) with the document's path: the
// usage key's "XMLFilename", else "ugt.xml" in the user's temporary folder
// (the key is made when missing). True when a file exists at that path.
bool GetPrinterInfoFilePath(char* path);

// Creates or empties the file and writes the text's bytes. The file is
// readable and writable by its user only, and a link at the path is not
// followed. Nothing is reported.
void WriteTextFile(const char* path, const std::string& text);

// The whole file with one NUL byte added; null when it cannot be opened,
// sized or read.
std::unique_ptr<char[]> ReadTextFile(const char* path, size_t* length = nullptr);

// Inserts "enabled" or "disabled" (the usage key's "Enabled") right after
// the first "<Autosend>"; the text is left alone without the key or the tag.
void MarkAutosend(std::string& text);

// Deletes every '&' of the text.
void RemoveAmpersands(char* text);
// Turns every '\' of the text into '/'.
void BackslashesToSlashes(char* text);
