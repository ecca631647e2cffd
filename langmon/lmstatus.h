// The port status thread, the device-status read through the lower monitor
// and the printer-data value "KVSTSSTR".
//
// "KVSTSSTR": REG_BINARY in HKLM "SYSTEM\CurrentControlSet\Control\Print"
// "\Printers\<printer>\PrinterDriverData"; the device-id text as the lower
// monitor returned it, without the two-byte IEEE 1284 length field when the
// first byte is no letter or digit; as many bytes as the monitor counted
// (less the two), no zero added.
#pragma once

#include <string>
#include <vector>

#include "langmon/lmport.h"

inline constexpr DWORD kLmPollMs = 5000;
inline constexpr UINT kLmLowSupplyString = 3774;
inline constexpr UINT kLmEmptySupplyString = 3772;
inline constexpr size_t kLmKeyPathLimit = 260;

// "SYSTEM\...\Printers\<printer>\PrinterDriverData", or empty when it would
// reach 260 characters.
std::u16string LmDriverDataKeyPath(const std::u16string& printer);

void LmStartStatusThread(LmStatusThreadRecord* record, LmPort* port,
                         const std::u16string& printerName);
bool LmIsStatusThreadRunning(const LmStatusThreadRecord* record);
void LmCreateStatusThread(LmStatusThreadRecord* record);
void LmStopStatusThread(LmStatusThreadRecord* record);
void LmShutdownStatusThread(LmStatusThreadRecord* record);
DWORD LmStatusThread(LPVOID record);
void LmPollStatus(LmStatusThreadRecord* record, int flag);
void LmOpenDriverDataKey(LmPort* port);

// One read through the lower monitor (the caller holds the status lock):
// false for a failed read; `data` is empty for an empty answer.
struct LmDeviceAnswer {
  std::vector<BYTE> fData;  // the counted bytes, without a length field
  std::string fText;        // up to the first zero
  // The key the read wrote "KVSTSSTR" to (a changed text), or null.
  const LmRegistryKey* fStoredIn = nullptr;
};
bool LmReadAndStore(LmPort* port, LPWSTR input, DWORD inputSize, LmDeviceAnswer* answer);
// The bytes of the IEEE 1284 length field at the start of a device id of
// `count` bytes: 2 when its first byte is no letter or digit, else 0. An
// answer of fewer than 3 bytes that starts with the field is empty: then
// *empty is set.
size_t LmLengthFieldBytes(const BYTE* data, DWORD count, bool* empty);

BOOL LmReadDeviceStatus(LmPort* port, LPWSTR input, DWORD inputSize, char* output, DWORD outputSize,
                        LPDWORD length);
BOOL LmGetPrinterDataFromPort(HANDLE port, DWORD controlId, LPWSTR valueName, LPWSTR input,
                              DWORD inputSize, LPWSTR output, DWORD outputSize, LPDWORD returned);
// The string library's language fallback.
BOOL LmEnumStringLanguageProc(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language,
                              LONG_PTR lookup);

// Finds the status value in a private copy of `text`, parses it and sends
// the port status; sets `*flag` to 1.
void _ProcessVSTATUSString(LmStatusThreadRecord* record, LmPort* port, const std::string& text,
                           int* flag);
struct VStatusRecord;
void _InterpreteTokens(LmStatusThreadRecord* record, LmPort* port, const VStatusRecord& status);
