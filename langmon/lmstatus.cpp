// The port status thread, the device-status read and "KVSTSSTR".
#include "langmon/lmstatus.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "langmon/lmparse.h"
#include "oem/shared/oemstrings.h"
#include "platform/spool/router.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/diag/debugout.h"
#include "platform/win32/resource/nls.h"
#include "platform/win32/thread/synch.h"

namespace {

constexpr WCHAR kStatusValue[] = u"KVSTSSTR";
// A second name for the same value: LmGetPrinterDataFromPort answers both alike, while only
// KVSTSSTR is written to the registry.
constexpr WCHAR kStatusAlias[] = u"KVSTATUS";
// Leaves one byte of the 1300 for the terminating zero, so at most 1299 characters of an answer
// count as text.
constexpr size_t kTextLimit = kLmStatusBufferSize - 1;
constexpr int kTextCapacity = 256;

// Sets the last error and returns FALSE, so a caller can fail in one return statement.
BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Stops at the first zero or at the end of the buffer, so a buffer without a terminator is not
// overrun.
std::string TextOf(const std::vector<char>& buffer) {
  return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

// Loads the two supply texts from the string library once per record.
void LoadStatusTexts(LmStatusThreadRecord* record) {
  std::u16string path;
  {
    // The lock is held only to check and copy the path. The library is loaded without it, so
    // status reads of the port are not held up meanwhile.
    LmHold hold(record->fOwner->fStatusLock);
    if (record->fStringModule) return;
    path = record->fStringLibraryPath;
  }
  HMODULE module =
      path.empty() ? nullptr : LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  if (!module) return;
  // The user's language is the starting value; LmEnumStringLanguageProc may overwrite it through
  // the pointer passed below, and the second lookup then starts from what the first one left.
  Lm().fLookupLanguage = GetUserDefaultUILanguage();
  WCHAR low[kTextCapacity] = {};
  WCHAR empty[kTextCapacity] = {};
  LoadStringInLanguage(module, kLmLowSupplyString, low, kTextCapacity, &Lm().fLookupLanguage,
                       LmEnumStringLanguageProc);
  LoadStringInLanguage(module, kLmEmptySupplyString, empty, kTextCapacity, &Lm().fLookupLanguage,
                       LmEnumStringLanguageProc);
  // The texts now sit in the local buffers, so the library can go before they are stored in the
  // record.
  FreeLibrary(module);
  LmHold hold(record->fOwner->fStatusLock);
  record->fStringModule = module;  // marks the texts as loaded; the library is gone
  record->fLowSupplyText = low;
  record->fEmptySupplyText = empty;
}

}  // namespace

// Returns an empty path when the result would reach kLmKeyPathLimit characters, and callers take
// that as "no key". An empty printer name still gives a non-empty path, so a caller that may have
// none checks the name itself.
std::u16string LmDriverDataKeyPath(const std::u16string& printer) {
  std::u16string path =
      u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + printer + u"\\PrinterDriverData";
  return path.size() >= kLmKeyPathLimit ? std::u16string() : path;
}

void LmOpenDriverDataKey(LmPort* port) {
  std::u16string printer;
  {
    // The list lock covers only the copy of the newest job's printer name. It is released before
    // the status lock is taken, so the two are never nested here.
    LmHold hold(Lm().fPortListLock);
    if (port->fJobs) printer = port->fJobs->fPrinterName;
  }
  const std::u16string path = LmDriverDataKeyPath(printer);
  if (printer.empty() || path.empty()) return;
  try {
    auto key = std::make_unique<LmRegistryKey>(path);
    // The key is opened before the lock is taken; only the swap needs it, because LmReadAndStore
    // uses port->fKey under the same lock.
    LmHold hold(port->fStatusLock);
    port->fKey = std::move(key);
  } catch (const std::bad_alloc&) {
  }
}

// Prepares the record under the status lock, then starts the thread after releasing it. An
// allocation failure marks the record inactive and starts nothing. A key that cannot be opened
// does not stop the thread, since LmRegistryKey exists even then.
void LmStartStatusThread(LmStatusThreadRecord* record, LmPort* port,
                         const std::u16string& printerName) {
  {
    LmHold hold(port->fStatusLock);
    record->fOwner = port;
    record->fPort = port;
    record->fThreadId = 0;
    record->fKey.reset();
    record->fActive = true;
    if (printerName.size() <= kLmKeyPathLimit) record->fPrinterName = printerName;
    const std::u16string path = LmDriverDataKeyPath(printerName);
    // Without a key there is no thread either; StartDocPort still polls.
    if (path.empty()) return;
    try {
      record->fKey = std::make_unique<LmRegistryKey>(path);
    } catch (const std::bad_alloc&) {
      record->fPort = nullptr;
      record->fActive = false;
      return;
    }
  }
  LmCreateStatusThread(record);
}

bool LmIsStatusThreadRunning(const LmStatusThreadRecord* record) {
  return record->fThread != nullptr;
}

// Does nothing when a thread is already recorded, so a port has at most one. On failure no handle
// stays behind, and a later call can try again.
void LmCreateStatusThread(LmStatusThreadRecord* record) {
  if (record->fThread) return;
  // Unnamed: a named event could be opened and set by any local user to
  // stop the polling. Only ClosePort signals it.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!event) return;
  // Stored before the thread is created, because the thread waits on it and may run before
  // CreateThread returns.
  record->fStopEvent = event;
  DWORD id = 0;
  record->fThread = CreateThread(nullptr, 0, LmStatusThread, record, 0, &id);
  if (!record->fThread) {
    CloseHandle(event);
    record->fStopEvent = nullptr;
    return;
  }
  record->fThreadId = id;
}

// Signals, waits for the thread to end, and only then closes the event, which the thread uses
// until its last wait. Must not run on the status thread itself, which would wait for its own end,
// nor with the status lock held. Clearing both handles makes a second call harmless and lets
// LmCreateStatusThread start anew.
void LmStopStatusThread(LmStatusThreadRecord* record) {
  if (record->fStopEvent) SetEvent(record->fStopEvent);
  if (record->fThread) {
    WaitForSingleObject(record->fThread, INFINITE);
    CloseHandle(record->fThread);
  }
  if (record->fStopEvent) CloseHandle(record->fStopEvent);
  record->fThread = nullptr;
  record->fStopEvent = nullptr;
}

void LmShutdownStatusThread(LmStatusThreadRecord* record) {
  // Comes before the lock on purpose: a poll in progress needs the status lock to finish, so
  // waiting for the thread while holding it would deadlock. The key and port are dropped only once
  // nobody polls.
  LmStopStatusThread(record);
  LmHold hold(record->fOwner->fStatusLock);
  record->fKey.reset();
  record->fPort = nullptr;
  record->fActive = false;
}

// The wait doubles as the poll interval: a timeout means poll, a signal means stop. The first poll
// therefore comes one interval after the start. Exceptions are caught here because one that left
// the thread function would end the whole process.
DWORD LmStatusThread(LPVOID parameter) {
  auto* record = static_cast<LmStatusThreadRecord*>(parameter);
  try {
    LoadStatusTexts(record);
    // Only the stop event ends the loop; a wait that fails ends it too
    // rather than spinning.
    while (WaitForSingleObject(record->fStopEvent, kLmPollMs) == WAIT_TIMEOUT)
      LmPollStatus(record, 0);
  } catch (const std::exception&) {
    // An unexpected fault inside a poll: the record stops polling; the
    // thread cannot wait for its own end, so it only marks the record.
    LmHold hold(record->fOwner->fStatusLock);
    record->fActive = false;
  }
  return 0;
}

// A device ID can start with a two-byte length, which is skipped, while an answer that starts with
// a letter or digit is text from its first byte. Ten bytes beginning with 0x00 leave 8 bytes of
// data; two such bytes are a length with nothing behind it and set *empty.
size_t LmLengthFieldBytes(const BYTE* data, DWORD count, bool* empty) {
  *empty = false;
  if (count == 0 || IsCharAlphaNumericW(data[0])) return 0;
  *empty = count < 3;  // the field with nothing behind it
  return 2;
}

// Asks the lower monitor for the status, strips the length field and writes changed text to the
// port's key. The caller must hold the status lock, since fLastStatus and fKey are used. True with
// empty fData means the device had nothing to say. If the lower call itself fails, no new error is
// set over whatever it left.
bool LmReadAndStore(LmPort* port, LPWSTR input, DWORD inputSize, LmDeviceAnswer* answer) {
  answer->fData.clear();
  answer->fText.clear();
  answer->fStoredIn = nullptr;
  if (!port->fLowerPort) return Fail(ERROR_INVALID_HANDLE);
  if (!port->fLower.pfnGetPrinterDataFromPort) return Fail(ERROR_INVALID_PARAMETER);
  std::vector<BYTE> buffer(kLmStatusBufferSize, 0);
  DWORD count = 0;
  if (!port->fLower.pfnGetPrinterDataFromPort(port->fLowerPort, port->fControlCode, nullptr, input,
                                              inputSize, reinterpret_cast<LPWSTR>(buffer.data()),
                                              kLmStatusBufferSize, &count))
    return false;
  // A count beyond the buffer is cut to it.
  count = std::min<DWORD>(count, kLmStatusBufferSize);
  // Returns before fLastStatus is touched, so an empty answer does not make the next unchanged
  // text look new.
  if (count == 0) return true;
  bool empty = false;
  const size_t start = LmLengthFieldBytes(buffer.data(), count, &empty);
  if (empty) return true;
  count -= static_cast<DWORD>(start);
  answer->fData.assign(buffer.begin() + static_cast<ptrdiff_t>(start),
                       buffer.begin() + static_cast<ptrdiff_t>(start + count));
  const auto* text = reinterpret_cast<const char*>(answer->fData.data());
  // fText ends at the first zero byte, while fData keeps all bytes received. Comparisons use the
  // text, the registry gets the data.
  answer->fText.assign(text, strnlen(text, std::min<size_t>(count, kTextLimit)));
  if (answer->fText != TextOf(port->fLastStatus) && port->fKey) {
    port->fKey->SetBinary(kStatusValue, answer->fData.data(), count);
    answer->fStoredIn = port->fKey.get();
  }
  // Wiped first, so that the tail of a longer earlier text does not remain behind a shorter one.
  std::fill(port->fLastStatus.begin(), port->fLastStatus.end(), 0);
  std::memcpy(port->fLastStatus.data(), answer->fText.data(), answer->fText.size());
  return true;
}

BOOL LmReadDeviceStatus(LmPort* port, LPWSTR input, DWORD inputSize, char* output, DWORD outputSize,
                        LPDWORD length) {
  LmHold hold(port->fStatusLock);
  LmDeviceAnswer answer;
  if (!LmReadAndStore(port, input, inputSize, &answer)) return FALSE;
  if (answer.fData.empty()) return TRUE;  // an empty answer touches nothing
  // Reports the full size of the data, even when the output buffer below takes less.
  if (length) *length = static_cast<DWORD>(answer.fData.size());
  if (output && outputSize > 0) {
    const std::string& text = answer.fText;
    // A short buffer gets the text's last bytes, never more than its size.
    const size_t copied = std::min<size_t>(text.size(), outputSize - 1);
    std::memcpy(output, text.data() + (text.size() - copied), copied);
    output[copied] = 0;
  }
  return TRUE;
}

void LmPollStatus(LmStatusThreadRecord* record, int) {
  LmHold hold(record->fOwner->fStatusLock);
  // Checked under the lock, because the record may have been marked inactive since the thread's
  // last wait.
  if (!record->fActive || !record->fPort) return;
  LmDeviceAnswer answer;
  if (!LmReadAndStore(record->fPort, nullptr, 0, &answer) || answer.fText.empty()) return;
  // Rewritten at every poll, but once: a changed text the read just wrote
  // to the same key is not written again.
  const bool written =
      answer.fStoredIn && record->fKey && answer.fStoredIn->Path() == record->fKey->Path();
  // The port and the record each hold their own key object, so the test above compares paths, not
  // pointers. With unchanged text fStoredIn is null and the value is written here.
  if (record->fKey && !written)
    record->fKey->SetBinary(kStatusValue, answer.fData.data(),
                            static_cast<DWORD>(answer.fData.size()));
  int parsed = 0;
  _ProcessVSTATUSString(record, record->fPort, answer.fText, &parsed);
}

// Without a value name the request goes straight to the lower monitor with the caller's control
// code, and a failure there becomes ERROR_INVALID_PARAMETER. The two status names instead read the
// device with the port's own control code, ignoring controlId, and return narrow characters in
// output despite its type.
BOOL LmGetPrinterDataFromPort(HANDLE handle, DWORD controlId, LPWSTR valueName, LPWSTR input,
                              DWORD inputSize, LPWSTR output, DWORD outputSize, LPDWORD returned) {
  LmPort* port = LmFindPort(handle);
  if (!port) return Fail(ERROR_INVALID_PARAMETER);
  if (!valueName) {
    if (!port->fLower.pfnGetPrinterDataFromPort || !port->fLowerPort)
      return Fail(ERROR_INVALID_PARAMETER);
    if (!port->fLower.pfnGetPrinterDataFromPort(port->fLowerPort, controlId, nullptr, input,
                                                inputSize, output, outputSize, returned))
      return Fail(ERROR_INVALID_PARAMETER);
    return TRUE;
  }
  const std::u16string name = valueName;
  if (name != kStatusValue && name != kStatusAlias) return Fail(ERROR_INVALID_PARAMETER);
  // Held from the temporary open to the close, so no status read sees the lower port half set up.
  // LmReadDeviceStatus takes the same lock again, so its owner must be able to re-enter it.
  LmHold hold(port->fStatusLock);
  const bool openHere = !port->fLowerPort;
  if (openHere &&
      !port->fLower.pfnOpenPort(port->fLowerMonitor, port->fPortName.data(), &port->fLowerPort)) {
    port->fLowerPort = nullptr;
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const BOOL ok = LmReadDeviceStatus(port, input, inputSize, reinterpret_cast<char*>(output),
                                     outputSize, returned);
  // Kept across the close below, which could replace the error of the read.
  const DWORD error = GetLastError();
  if (openHere) {
    port->fLower.pfnClosePort(port->fLowerPort);
    port->fLowerPort = nullptr;
  }
  SetLastError(error);
  return ok;
}

// Settles on the first neutral language it is shown and stops the enumeration; until then it sets
// 1033, US English, whatever language it is given. Only the primary part is tested, so 0x0400 also
// counts as neutral and is stored as it is.
BOOL LmEnumStringLanguageProc(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR lookup) {
  auto* chosen = reinterpret_cast<std::atomic<WORD>*>(lookup);
  if (PRIMARYLANGID(language) == LANG_NEUTRAL) {
    *chosen = language;
    return FALSE;
  }
  *chosen = MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT);
  return TRUE;
}

void _ProcessVSTATUSString(LmStatusThreadRecord* record, LmPort* port, const std::string& text,
                           int* flag) {
  OutputDebugStringA("_ProcessVSTATUSString\n");
  VStatusRecord status;
  // The search takes a zero-terminated buffer, and the value it finds is parsed before this copy
  // goes out of scope. Text without a status key leaves *flag and the port's status unchanged.
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back(0);
  const char* value = _FindP1284Key(copy.data());
  if (!value) return;
  LmParseStatusValue(value, &status);
  _InterpreteTokens(record, port, status);
  *flag = 1;
}

// Sends the port state to the spooler only when its status code differs from the last one. A
// return to 0 is a change too and clears what was shown.
void _InterpreteTokens(LmStatusThreadRecord* record, LmPort* port, const VStatusRecord& status) {
  OutputDebugStringA("_InterpreteTokens\n");
  const DWORD remembered = port->fLastPortStatus;
  const LmPortState state = LmDerivePortState(status);
  port->fLastPortStatus = state.fStatus;
  if (state.fStatus == remembered) return;
  auto setPort = LmRouter<decltype(SetPortW)>("SetPortW");
  if (!setPort) return;
  // Supply states go as code 0 with the string library's text.
  std::u16string text;
  PORT_INFO_3W info{};
  info.dwSeverity = state.fSeverity;
  if (state.fStatus == PORT_STATUS_TONER_LOW || state.fStatus == PORT_STATUS_NO_TONER) {
    text =
        state.fStatus == PORT_STATUS_TONER_LOW ? record->fLowSupplyText : record->fEmptySupplyText;
    // Points into the local text, which therefore has to live until setPort has returned.
    info.pszStatus = text.data();
  } else {
    info.dwStatus = state.fStatus;
  }
  if (!setPort(nullptr, port->fPortName.data(), 3, reinterpret_cast<LPBYTE>(&info)))
    port->fLastPortStatus = remembered;  // sent again at the next poll
}
