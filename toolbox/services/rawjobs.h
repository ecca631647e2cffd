// The services' raw printer jobs: ready-made jobs of this library's
// resources (type 2830), jobs patched from them, the alignment jobs built
// from the user's choices, and the PML set requests they carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/win32/window/winuser.h"
#include "toolbox/services/rawsend.h"

inline constexpr WORD kJobResourceType = 2830;

// The result record of the alignment dialogs. The five-group dialog uses
// every word under its own name; the nine-way dialog keeps P1 in fE, P2
// in fZ1, P3 in fA and P4 in fB.
struct AlignmentValues {
  HWND fWindow;  // the open alignment dialog
  int32_t fE, fZ1, fZ2, fZ3, fA, fC, fAC, fB, fD, fBD;
  int32_t fMode;  // 157 or 158, the print mode
};

// An object id in dotted form, one byte a level.
using PmlId = std::initializer_list<uint8_t>;

BOOL SendResourceJob(const char* printer, int id);
// Reads the whole file, sends it, and deletes the file whatever happens.
BOOL SendFileJob(const char* printer, const char* path);
// The control-panel language job for the name selected in list 1022 of
// the language dialog, to the printer that SetLCDLanguage kept.
BOOL SendPanelLanguageJob(HWND dialog);
// Job 147 with the value -1.
BOOL SendCalibrationDefaultsJob(const char* printer);
// The printer name that the language job goes to.
void SetPanelLanguagePrinter(const char* printer);

// The language's code for the printer's control panel, 0 for a name not
// in the list (names compare exactly).
int LanguageCodeFromName(const char* name);

// Set requests: 0x04, the id (0x00, length, bytes) and the value (type,
// length, bytes, most significant first). Each answers the request's
// length, 0 when it does not fit `capacity`.
size_t BuildPmlSetValue(uint8_t* out, size_t capacity, PmlId id, int32_t value);
size_t BuildPmlSetCollection(uint8_t* out, size_t capacity, PmlId id);
// Wraps the request at the start of `buffer` as ESC & b <n> W "PML "
// <request>, in place; answers the command's length, 0 when it does not
// fit `capacity`.
size_t WritePmlSetCommand(uint8_t* buffer, size_t capacity, size_t requestLength);

inline constexpr size_t kAlignmentJobSize = 2048;
// The five-group alignment's requests into a zeroed buffer: 1 built, 0
// when they do not fit.
int BuildAlignmentPmlJob(uint8_t* buffer, size_t size, const AlignmentValues& values);
// Writes the nine-way alignment's job into a new file of the temporary
// folder (its path into `pathOut`, 260 bytes): 1 written, 0 not. A mode
// other than 157 becomes 158.
int WriteAlignmentFile(char* pathOut, AlignmentValues* values);

// The self-test job built in memory: 600 zero bytes, ESC & i 5 W with
// 04 9C 00 00 00, two zero bytes (612 bytes).
BOOL SendSelfTestMemoryJob(const char* printer);
// Resource job `id` behind `zeros` zero bytes, in one buffer.
BOOL SendResourceJobBehindZeros(const char* printer, int id, size_t zeros);
