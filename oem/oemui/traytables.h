// The tray and media tables of the capability answers: the bins and media
// types the plug-in recorded in printer data at installation, the
// universal driver's form-to-tray assignment ("TrayFormTable") and the
// user-defined media names, turned into the DC_BINS, DC_BINNAMES,
// DC_MEDIATYPENAMES and DC_PAPERNAMES answers. Media types are offered as
// pseudo-bins (id + 1000) while "CombinedMediaStatus" is set.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/base/windef.h"

inline constexpr size_t kBinNameSlot = 24;    // characters of a DC_BINNAMES entry
inline constexpr size_t kMediaNameSlot = 64;  // characters of a DC_MEDIATYPENAMES entry
inline constexpr WORD kMediaBinIdBase = 1000;

// A decoded record of "KVTRAYINFOREGDATA" (name at most 23 characters) or
// "KVMEDIAINFOREGDATA" (at most 63).
struct TrayMediaRecord {
  std::u16string name;
  DWORD id = 0;
};

// Decodes records (UTF-16 name, 00 00 00, u32 id) within `size` bytes; a
// record cut short ends the decode. At most `count` records.
std::vector<TrayMediaRecord> DecodeTrayMediaRecords(const BYTE* data, DWORD size, DWORD count,
                                                    size_t nameChars);
// The records of the tray ("KVTrayCount"/"KVTRAYINFOREGDATA") or media
// table; FALSE when a value cannot be read.
BOOL ReadTrayRecords(HANDLE printer, std::vector<TrayMediaRecord>* out);
BOOL ReadMediaRecords(HANDLE printer, std::vector<TrayMediaRecord>* out);

// "TrayFormTable" read as the universal driver stores it: the value in a
// zeroed buffer of twice its size, and the value's own size.
struct TrayFormTable {
  std::vector<BYTE> buffer;
  DWORD size = 0;
  size_t start = 0;  // 2 when the leading word is skipped
};
BOOL ReadTrayFormTable(HANDLE printer, TrayFormTable* out);
// Walks the rows (tray name, form name, 4 bytes) from `start` to the end of
// the value or until `limit` rows were read; each row's tray name goes to
// `trays` when given. A row cut short by the value's end ends the walk.
DWORD WalkTrayFormRows(const TrayFormTable& table, DWORD limit, std::vector<std::u16string>* trays);

// TRUE only when "InstallationComplete" is present and 0.
BOOL IsInstallationComplete(HANDLE printer);
// The rows of "TrayFormTable" (the leading word skipped when the printer's
// device mode is the universal driver's).
BOOL CountTrayFormRows(HANDLE printer, const void* privateDevmode, DWORD* rows);
// The media pseudo-bins to add to the DC_BINS and DC_BINNAMES counts.
BOOL CountMediaBins(HANDLE printer, DWORD* count);
// The DC_BINS list into `ids`, which holds `capacity` entries.
BOOL AnswerBinList(HANDLE printer, const void* privateDevmode, WORD* ids, DWORD capacity,
                   DWORD* count);
// The media pseudo-bins from entry `start` on (no entry at or past
// `capacity`); FALSE when media types are not offered as bins.
BOOL AppendMediaBinIds(HANDLE printer, WORD* ids, DWORD start, DWORD capacity, DWORD* added);
BOOL AppendMediaBinNames(HANDLE printer, LPWSTR names, DWORD start, DWORD capacity, DWORD* added);
// DC_MEDIATYPENAMES: the names " " become the user-defined media names.
void FillUserMediaNames(HANDLE printer, DWORD count, LPWSTR names);
// DC_PAPERNAMES: checks the names against the spooler's forms and keeps
// them as the driver gave them.
BOOL ReviewPaperNames(HANDLE printer, LPWSTR names, DWORD count);
