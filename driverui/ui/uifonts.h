// Where a printer connection's mass-storage font directories come from: the
// print server's driver folder, copied only into this library's own folder.
#pragma once

#include <string>

// The server's driver folder for a connection's name ("\\server\printer"):
// the name up to its last backslash, then "\print$\w32x86\2\"; empty when
// nothing is left of the name.
std::u16string ServerDriverFolder(const std::u16string& printer);
// A name that stays in the folder it is put in: not empty, not "." or "..",
// no separator, drive, wildcard, quote, pipe or control character.
bool IsPlainFileName(const std::u16string& name);
// The server file that a device's directory path takes its copy from: the
// target's plain file name in the server folder; empty (the copy skipped)
// unless the target lies directly in the driver folder.
std::u16string ServerFontSource(const std::u16string& serverFolder, const std::u16string& target,
                                const std::u16string& driverFolder);
