// The automatic configuration's query: the servers found among the
// driver's files and registered, the device probed, the answers reset and
// asked for in the device object table's order, each stored by its type
// byte. Printer data written per row: REG_DWORD for integers, REG_SZ
// (terminated) or REG_BINARY for byte strings.
#include "oem/oemui/autoconfig.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "oem/shared/oemhelper.h"
#include "platform/com/objbase.h"
#include "platform/outside/kvautoapi.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/process.h"
#include "platform/win32/base/processa.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"

namespace {

// The maker's private enterprise arc; the number is the one reserved for
// documentation.
constexpr char kEnterprise[] = "1.3.6.1.4.1.32473";
// Longest answer in bytes that is stored. StoreDeviceAnswer drops a longer one whole, and
// ModelNameAnswered sizes its buffer by it.
constexpr DWORD kMaxAnswer = 512;
// Rows asked in one request; all 78 rows would take four requests of 20, 20, 20 and 18.
constexpr DWORD kBatch = 20;
constexpr DWORD kProgramWaitMs = 30000;
// The hrMemorySize row's identifier without its final ".0". It is asked alone when that row brings
// no answer, and the result is stored under the same name.
constexpr char kMemoryRetry[] = "1.3.6.1.2.1.25.2.2";

// The name is the printer data value that receives the answer; the identifier is kept as narrow
// text and widened when it is asked.
struct DeviceRow {
  std::u16string name;
  std::string oid;
};

// The format must take exactly one int: "PHD%d-MODEL" with 3 gives "PHD3-MODEL". Text past 63
// characters would be cut.
std::u16string Numbered(const char* format, int n) {
  char text[64];
  std::snprintf(text, sizeof text, format, n);
  return KvFromUtf8(text);
}

// The 78 rows, in the order they are asked.
const std::vector<DeviceRow>& DeviceTable() {
  // Built on the first call and constant from then on, so the row pointers that QueryDevice
  // collects stay valid.
  static const std::vector<DeviceRow> rows = [] {
    const std::string e = kEnterprise;
    std::vector<DeviceRow> r = {
        {u"MODEL_NAME", e + ".2.3.9.4.2.1.1.3.2.0"},
        {u"prtMediaPathType2", "1.3.6.1.2.1.43.13.4.1.9.1.2"},
        {u"HOST-APPLICATION-AVAILABLE-MEMORY", e + ".2.3.9.4.2.1.1.2.59.0"},
        {u"MOPY_MODE", e + ".2.3.9.4.2.1.2.4.1.1.0"},
        {u"PRINT_ENGINE_REVISION", e + ".2.3.9.4.2.1.4.1.2.26.0"},
        {u"HELD-JOB-ENABLE", e + ".2.3.9.4.2.1.1.6.7.2.4.0"},
    };
    for (int n = 2; n <= 4; ++n)
      r.push_back(
          {Numbered("hrDiskStorageMedia%d", n), "1.3.6.1.2.1.25.3.6.1.2." + std::to_string(n)});
    r.push_back({u"hrMemorySize", "1.3.6.1.2.1.25.2.2.0"});
    // Here the number is the third arc from the end, not the last: PHD3-MODEL ends in ".5.3.1.0".
    for (int n = 1; n <= 6; ++n)
      r.push_back(
          {Numbered("PHD%d-MODEL", n), e + ".2.3.9.4.2.1.1.4.5." + std::to_string(n) + ".1.0"});
    for (int n = 1; n <= 6; ++n)
      r.push_back({Numbered("PHD%d-DEVICE-MEMORY", n),
                   e + ".2.3.9.4.2.1.4.1.7.3." + std::to_string(n) + ".4.0"});
    // The numbers 13 to 22 are used unchanged in both the name and the identifier, which gives ten
    // rows.
    for (int n = 13; n <= 22; ++n)
      r.push_back(
          {Numbered("MEDIA%d-NAME", n), e + ".2.3.9.4.2.1.4.1.8.3." + std::to_string(n) + ".1.0"});
    for (int n = 1; n <= 15; ++n)
      r.push_back(
          {Numbered("prtInputMaxCapacity%d", n), "1.3.6.1.2.1.43.8.2.1.9.1." + std::to_string(n)});
    for (int n = 1; n <= 15; ++n)
      r.push_back(
          {Numbered("prtInputModel%d", n), "1.3.6.1.2.1.43.8.2.1.15.1." + std::to_string(n)});
    for (int n = 1; n <= 14; ++n)
      r.push_back(
          {Numbered("prtOutputName%d", n), "1.3.6.1.2.1.43.9.2.1.7.1." + std::to_string(n)});
    r.push_back({u"prtConsoleLocalization", "1.3.6.1.2.1.43.5.1.1.10.1"});
    r.push_back({u"MEDIA-NAMES-AVAILABLE", e + ".2.3.9.4.2.1.4.1.8.1.1.0"});
    return r;
  }();
  return rows;
}

DWORD SetData(HANDLE printer, const std::u16string& name, DWORD type, const void* data,
              DWORD size) {
  // SetPrinterDataW takes a writable name, hence the copy. The size is in bytes.
  std::u16string n = name;
  return SetPrinterDataW(printer, n.data(), type, static_cast<BYTE*>(const_cast<void*>(data)),
                         size);
}

// Cutting at the first null keeps trailing zeros of a device's answer out of the value: "AB", a
// null and "C" are stored as "AB" with 6 bytes.
void SetText(HANDLE printer, const std::u16string& name, const std::u16string& text) {
  // Up to the first null character, terminator included.
  const std::u16string cut = text.substr(0, text.find(u'\0'));
  SetData(printer, name, REG_SZ, cut.c_str(), static_cast<DWORD>(2 * (cut.size() + 1)));
}

void SetDword(HANDLE printer, const std::u16string& name, DWORD value) {
  SetData(printer, name, REG_DWORD, &value, 4);
}

// Asks with no buffer: a value with content answers ERROR_MORE_DATA and an empty one
// ERROR_SUCCESS, so both mean that it exists.
bool ValueExists(HANDLE printer, const std::u16string& name) {
  std::u16string n = name;
  DWORD type = 0, needed = 0;
  const DWORD rc = GetPrinterDataW(printer, n.data(), &type, nullptr, 0, &needed);
  return rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA;
}

// Accepts 0x20 to 0x7E and a single zero as the last byte: 41 00 passes, 00 41 does not. Length 0
// passes.
bool IsPrintable(const BYTE* data, DWORD length) {
  for (DWORD i = 0; i < length; ++i) {
    const bool last = i + 1 == length;
    if ((data[i] < 0x20 || data[i] > 0x7E) && !(last && data[i] == 0)) return false;
  }
  return true;
}

// Each byte becomes one character of the same value, with no code page involved; 0xE9 becomes
// U+00E9.
std::u16string BytesAsText(const BYTE* data, DWORD length) {
  return std::u16string(data, data + length);
}

// A created COM object, released when it goes.
template <class T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
  // Call it once per object, since a second call would overwrite the pointer without releasing it.
  // CLSCTX_ALL admits servers in a library as well as those in a program of their own.
  HRESULT Create(REFCLSID clsid, REFIID iid) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, reinterpret_cast<void**>(&p));
  }
};

// Registration is judged by really creating the object, which is released again on return. This
// may load a library or start a server program.
bool CanCreate(REFCLSID clsid, REFIID iid) {
  ComPtr<IUnknown> object;
  return SUCCEEDED(object.Create(clsid, iid)) && object.p;
}

// The file name after the last "\".
std::u16string FileNameOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u'\\');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// A dependent file whose name equals `wanted` (ignoring case), in upper case.
bool FindDependentFile(HANDLE printer, const char16_t* wanted, std::u16string* path) {
  DRIVER_INFO_3W* info = nullptr;
  if (!OemHelper().GetPrinterDriverInfo3(printer, nullptr, nullptr, &info)) return false;
  bool found = false;
  // The names lie one after another, each with its terminator, and an empty name ends the list. A
  // null list means no dependent files and gives false.
  for (const WCHAR* p = info->pDependentFiles; p && *p && !found; p += KvWide(p).size() + 1) {
    const std::u16string file = KvWide(p);
    if (!KvNameEquals(FileNameOf(file), wanted)) continue;
    found = true;
    // A null `path` asks just whether the file is there.
    if (path) {
      // A plain name lies in the driver's directory: the file is used only
      // by its full path.
      *path = file;
      LPWSTR full = nullptr;
      if (file.find(u'\\') == std::u16string::npos &&
          OemHelper().DriverDirectoryFile(printer, &full, file.c_str()))
        *path = KvWide(full);
      if (full) LocalFree(full);
      // Only a to z are raised; other letters stay, and later comparisons ignore case anyway.
      for (char16_t& c : *path)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
  }
  LocalFree(info);
  return found;
}

// A library's registration entry, by the library's full path only.
bool CallLibrary(const std::u16string& path, const char* entry) {
  HMODULE module = LoadLibraryW(path.c_str());
  // Values below 32 count as load errors, as they did with the 16-bit loader.
  if (!module || reinterpret_cast<uintptr_t>(module) < 32) return false;
  using Entry = HRESULT (*)();
  auto call = reinterpret_cast<Entry>(GetProcAddress(module, entry));
  // Anything but S_OK fails, S_FALSE included. The entry is called before the library is freed
  // because its code lies there.
  const bool ok = call && call() == S_OK;
  FreeLibrary(module);
  return ok;
}

// A server program started by its quoted full path with the switch, no
// window and no inherited handles; a program that does not end within 30
// seconds is a failed registration.
bool RunProgram(const std::u16string& path, const char* sw) {
  // The line is a writable string because CreateProcess may change it. The program is also passed
  // separately, so spaces in the path cannot split it.
  std::string line = "\"" + KvToUtf8(path) + "\" " + sw;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  // Without this flag wShowWindow would be ignored and the program's window could appear.
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info{};
  const std::string program = KvToUtf8(path);
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info))
    return false;
  // Ending in time is the whole test here; the exit code is not read. EnsureServersRegistered
  // therefore confirms the result by creating the objects.
  const bool ended = WaitForSingleObject(info.hProcess, kProgramWaitMs) == WAIT_OBJECT_0;
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  return ended;
}

// The path of the five that holds the file's name.
const std::u16string* PathOf(const CAutoConfig::ServerPaths& paths, const char16_t* name) {
  // The result points into `paths` and is good for as long as that array lives. Case is ignored
  // because the stored paths are in upper case.
  for (const auto& p : paths)
    if (KvNameEquals(FileNameOf(p), name)) return &p;
  return nullptr;
}

// `how` is an exported function for a library and a command line switch for a program; the
// extension decides which. Unregistering goes through here too, with the opposite names.
bool Register(const CAutoConfig::ServerPaths& paths, const char16_t* name, const char* how) {
  const std::u16string* path = PathOf(paths, name);
  if (!path) return false;
  const std::u16string file = FileNameOf(*path);
  // The length test guards the subtraction for short names. "KVPROBE.EXE" has 11 characters, so
  // the part from 7 on, ".EXE", is compared.
  const bool program = file.size() > 4 && KvNameEquals(file.substr(file.size() - 4), u".exe");
  return program ? RunProgram(*path, how) : CallLibrary(*path, how);
}

}  // namespace

void StoreDeviceAnswer(LPCWSTR name, HANDLE printer, const BYTE* data, DWORD length, BYTE type) {
  // A null `data` is accepted with length 0, which is an empty answer and not an error.
  if (!name || (length && !data) || length > kMaxAnswer) return;
  const std::u16string value = KvWide(name);
  // Types 1, 2 and 8 are stored as integers, 0, 4 and 5 as byte strings. An answer of another type
  // leaves the value as it was.
  switch (type) {
    case 1:
    case 2:
    case 8:
      // An integer that is not four bytes long is dropped, and the value set by ResetAnswers
      // stays.
      if (length == 4) SetData(printer, value, REG_DWORD, data, 4);
      return;
    case 0:
    case 4:
    case 5:
      break;
    default:
      return;
  }
  std::u16string n = value;
  DWORD existing = REG_NONE, needed = 0;
  // Only the type of the present value is wanted, before it is overwritten. REG_SZ there keeps the
  // new answer text even when its bytes are not printable.
  GetPrinterDataW(printer, n.data(), &existing, nullptr, 0, &needed);
  if (length == 0) {
    SetText(printer, value, u"");
  } else if (length >= 2 && data[0] == 0x01 && (data[1] == 0x15 || data[1] == 0x0B) &&
             IsPrintable(data + 2, length - 2)) {
    // The two leading bytes are a mark and not part of the text: 01 15 41 42 is stored as "AB".
    SetText(printer, value, BytesAsText(data + 2, length - 2));
  } else if (length >= 2 && data[0] == 0x02 && data[1] == 0x4E) {
    std::u16string text;
    // After the two mark bytes come characters of two bytes, low byte first. For 02 4E 41 00 42 00
    // the length is 6, so i runs over 0 and 1 and gives "AB". An odd last byte is ignored.
    for (DWORD i = 0; i + 1 < length / 2; ++i)
      text.push_back(static_cast<char16_t>(data[2 + 2 * i] | data[3 + 2 * i] << 8));
    SetText(printer, value, text);
  } else if (IsPrintable(data, length) || existing == REG_SZ) {
    // MODEL_NAME is reset to text and so stays text, while PHD1-DEVICE-MEMORY is reset to binary
    // and takes unprintable bytes as REG_BINARY below.
    SetText(printer, value, BytesAsText(data, length));
  } else {
    SetData(printer, value, REG_BINARY, data, length);
  }
}

void CAutoConfig::SetPrinterName(LPCWSTR name) {
  // Clearing the buffer first removes a longer earlier name. A null name leaves it empty.
  std::fill(std::begin(printerName), std::end(printerName), 0);
  const std::u16string text = name ? KvWide(name).substr(0, 255) : u"";
  std::copy(text.begin(), text.end(), printerName);
}

// All files must be found. Entry i of `paths` belongs to kAutoConfigServerFiles[i]; on FALSE the
// entries before the missing file are already filled. A null `paths` makes it a mere presence
// check.
BOOL CAutoConfig::FindServerFiles(ServerPaths* paths) const {
  for (int i = 0; i < kServerFiles; ++i) {
    std::u16string path;
    if (!FindDependentFile(printerHandle, kAutoConfigServerFiles[i], &path)) return FALSE;
    if (paths) (*paths)[i] = path;
  }
  return TRUE;
}

BOOL CAutoConfig::ServersRegistered() const {
  return CanCreate(CLSID_AutoConfigProbe, IID_IAutoConfigProbe) &&
         CanCreate(CLSID_DeviceChannel, IID_IDeviceChannel) &&
         CanCreate(CLSID_RequestList, IID_IRequestList) &&
         CanCreate(CLSID_SecondProbe, IID_ISecondProbe);
}

// Works through three groups and registers those whose objects cannot be created. `registered`
// collects 1, 2 and 4 for the groups this call added, so 5 means the first and third. It is
// meaningful on FALSE as well, because earlier groups may have been added before a later one
// failed.
BOOL CAutoConfig::EnsureServersRegistered(const ServerPaths& paths, DWORD* registered) const {
  *registered = 0;
  if (!CanCreate(CLSID_AutoConfigProbe, IID_IAutoConfigProbe)) {
    if (!Register(paths, u"kvautocfgPS.dll", "DllRegisterServer") ||
        !Register(paths, u"kvautocfg.exe", "-RegServer") ||
        !CanCreate(CLSID_AutoConfigProbe, IID_IAutoConfigProbe))
      return FALSE;
    *registered |= 1;
  }
  // One library serves both classes, so either one missing registers it and both are checked
  // afterwards.
  if (!CanCreate(CLSID_DeviceChannel, IID_IDeviceChannel) ||
      !CanCreate(CLSID_RequestList, IID_IRequestList)) {
    if (!Register(paths, u"kvautoapi.dll", "DllRegisterServer") ||
        !CanCreate(CLSID_DeviceChannel, IID_IDeviceChannel) ||
        !CanCreate(CLSID_RequestList, IID_IRequestList))
      return FALSE;
    *registered |= 2;
  }
  if (!CanCreate(CLSID_SecondProbe, IID_ISecondProbe)) {
    if (!Register(paths, u"Kvprobeps.dll", "DllRegisterServer") ||
        !Register(paths, u"Kvprobe.exe", "-RegServer") ||
        !CanCreate(CLSID_SecondProbe, IID_ISecondProbe))
      return FALSE;
    *registered |= 4;
  }
  return TRUE;
}

// Takes back the groups named by the bits and stops at the first failure, leaving the later groups
// registered.
BOOL CAutoConfig::UnregisterServers(const ServerPaths& paths, DWORD registered) const {
  if ((registered & 1) && (!Register(paths, u"kvautocfgPS.dll", "DllUnregisterServer") ||
                           !Register(paths, u"kvautocfg.exe", "-UnregServer")))
    return FALSE;
  if ((registered & 2) && !Register(paths, u"kvautoapi.dll", "DllUnregisterServer")) return FALSE;
  if ((registered & 4) && (!Register(paths, u"Kvprobeps.dll", "DllUnregisterServer") ||
                           !Register(paths, u"Kvprobe.exe", "-UnregServer")))
    return FALSE;
  return TRUE;
}

void CAutoConfig::ReleaseServerFiles(const ServerPaths& paths, DWORD registered) const {
  // With no bits set nothing was added by this run, and servers that were registered before it
  // stay.
  if (registered) UnregisterServers(paths, registered);
}

// Gives 0 when the printer's information cannot be read, 1 when the probe cannot be created or
// does not report ready, and 2 when it answers S_OK with a nonzero `ready`. Run goes on at 2
// alone.
int CAutoConfig::ProbeDevice() const {
  PRINTER_INFO_2W* info = nullptr;
  if (!OemHelper().GetPrinterInfo2(printerHandle, nullptr, nullptr, &info)) return 0;
  ComPtr<IAutoConfigProbe> probe;
  int answer = 0;
  if (SUCCEEDED(probe.Create(CLSID_AutoConfigProbe, IID_IAutoConfigProbe)) && probe.p) {
    LONG ready = 0, reserved = 0;
    answer =
        probe.p->Probe(printerName, info->pPortName, &ready, &reserved) == S_OK && ready ? 2 : 1;
  }
  // Freed after the probe because the port name passed to it lies in this block.
  LocalFree(info);
  return answer;
}

// Replaces the answers of an earlier run and also prepares the next one: QueryDevice asks just for
// values that exist, and StoreDeviceAnswer looks at the type written here.
int CAutoConfig::ResetAnswers() const {
  HANDLE h = printerHandle;
  // The single space is the mark that ModelNameAnswered compares with; change both together.
  SetText(h, u"MODEL_NAME", u" ");
  for (const char16_t* name : {u"hrMemorySize", u"prtMediaPathType2", u"prtConsoleLocalization"})
    SetDword(h, name, kMissing);
  for (int n = 2; n <= 4; ++n) SetDword(h, Numbered("hrDiskStorageMedia%d", n), kMissing);
  // Six are reset although the table has fifteen. Numbers 7 to 15 are asked when their values
  // already exist.
  for (int n = 1; n <= 6; ++n) SetDword(h, Numbered("prtInputMaxCapacity%d", n), kMissing);
  for (int n = 1; n <= 6; ++n) SetText(h, Numbered("PHD%d-MODEL", n), u" ");
  for (int n = 1; n <= 15; ++n) SetText(h, Numbered("prtInputModel%d", n), u" ");
  const BYTE zero = 0;
  // A single zero byte creates the value as REG_BINARY, so an unprintable answer is later kept as
  // bytes.
  for (int n = 1; n <= 6; ++n) SetData(h, Numbered("PHD%d-DEVICE-MEMORY", n), REG_BINARY, &zero, 1);
  SetData(h, u"MEDIA-NAMES-AVAILABLE", REG_BINARY, &zero, 1);
  for (int n = 13; n <= 24; ++n) SetText(h, Numbered("MEDIA%d-NAME", n), u"");
  return 1;
}

// Opens the channel, asks for the rows in batches, stores what is answered and puts the console
// language back before closing. TRUE means that the query ran, not that the device answered; Run
// checks the model name for that.
BOOL CAutoConfig::QueryDevice() const {
  ComPtr<IDeviceChannel> channel;
  if (FAILED(channel.Create(CLSID_DeviceChannel, IID_IDeviceChannel)) || !channel.p) return FALSE;
  PRINTER_INFO_2W* info = nullptr;
  if (!OemHelper().GetPrinterInfo2(printerHandle, nullptr, nullptr, &info)) return FALSE;
  // The block's content is not used; being able to read it is the condition for going on.
  LocalFree(info);
  if (FAILED(channel.p->Open(printerName))) return FALSE;
  channel.p->Configure(0, 0, 1, -1, -1, -1, -1);
  ComPtr<IRequestList> list;
  if (FAILED(list.Create(CLSID_RequestList, IID_IRequestList)) || !list.p) {
    // ComPtr releases the channel but does not close it, so this exit closes it by hand.
    channel.p->Close();
    return FALSE;
  }
  IRequestList* l = list.p;
  IDeviceChannel* c = channel.p;

  std::vector<const DeviceRow*> rows;
  // When its writes succeed, ResetAnswers leaves 51 of the 78 names in place. The other 27, such
  // as MOPY_MODE and prtOutputName1, are asked only if something else has created them.
  for (const DeviceRow& row : DeviceTable())
    if (ValueExists(printerHandle, row.name)) rows.push_back(&row);

  // The console language is set to 1 for the query and restored after it.
  const DeviceRow* console = nullptr;
  for (const DeviceRow* row : rows)
    if (row->name == u"prtConsoleLocalization") console = row;
  bool restore = false;
  DWORD language = 0;
  const std::u16string consoleOid = console ? KvFromUtf8(console->oid) : u"";
  if (console) {
    l->Clear();
    l->Add(0, consoleOid.c_str());
    c->Get(l);
    HRESULT status = E_FAIL;
    BYTE type = 0;
    BYTE* data = nullptr;
    DWORD length = 0;
    // The language is changed only after a good answer whose first byte is not already 1. In the
    // other cases `restore` stays false and nothing is written back.
    if (SUCCEEDED(l->GetStatus(0, &status)) && status == S_OK &&
        SUCCEEDED(l->GetValue(0, &type, &data, &length)) && data && length >= 1 && data[0] != 1) {
      language = data[0];
      const BYTE one[4] = {1, 0, 0, 0};
      // Item 0 is reused with the same identifier, now carrying the integer 1 as four bytes, low
      // byte first, of type 2.
      l->SetValue(0, 2, one, 4);
      c->Set(l);
      restore = true;
    }
    CoTaskMemFree(data);
  }

  bool retryMemory = false;
  for (size_t at = 0; at < rows.size(); at += kBatch) {
    // The last batch is shorter: 51 rows go out as 20, 20 and 11.
    const size_t n = std::min<size_t>(kBatch, rows.size() - at);
    l->Clear();
    std::vector<std::u16string> oids;
    for (size_t i = 0; i < n; ++i) {
      oids.push_back(KvFromUtf8(rows[at + i]->oid));
      l->Add(static_cast<LONG>(i), oids.back().c_str());
    }
    c->Get(l);
    for (size_t i = 0; i < n; ++i) {
      const DeviceRow* row = rows[at + i];
      // Starting from E_FAIL, an item whose status cannot be read counts as unanswered. Each item
      // is judged by itself, so one failure does not cost the others of its batch.
      HRESULT status = E_FAIL;
      BYTE type = 0;
      BYTE* data = nullptr;
      DWORD length = 0;
      if (SUCCEEDED(l->GetStatus(static_cast<LONG>(i), &status)) && status == S_OK &&
          SUCCEEDED(l->GetValue(static_cast<LONG>(i), &type, &data, &length)))
        StoreDeviceAnswer(row->name.c_str(), printerHandle, data, length, type);
      else if (row->name == u"hrMemorySize")
        retryMemory = true;
      // The caller owns the returned bytes; null is allowed, so this also serves items without an
      // answer.
      CoTaskMemFree(data);
    }
  }

  // Runs before the language is restored and reuses the list with one item. If this fails too, the
  // value from ResetAnswers stays.
  if (retryMemory) {
    l->Clear();
    const std::u16string oid = KvFromUtf8(kMemoryRetry);
    l->Add(0, oid.c_str());
    HRESULT status = E_FAIL;
    BYTE type = 0;
    BYTE* data = nullptr;
    DWORD length = 0;
    if (SUCCEEDED(c->Get(l)) && SUCCEEDED(l->GetStatus(0, &status)) && status == S_OK &&
        SUCCEEDED(l->GetValue(0, &type, &data, &length)))
      StoreDeviceAnswer(u"hrMemorySize", printerHandle, data, length, type);
    CoTaskMemFree(data);
  }

  if (restore) {
    l->Clear();
    l->Add(0, consoleOid.c_str());
    // One byte of the language was kept, so 3 goes back as 3, 0, 0, 0.
    const BYTE back[4] = {static_cast<BYTE>(language), 0, 0, 0};
    l->SetValue(0, 2, back, 4);
    c->Set(l);
  }
  c->Close();
  l->Clear();
  return TRUE;
}

BOOL CAutoConfig::ModelNameAnswered() const {
  // Zeroed and one character longer than the 512 bytes offered to the read, so the text is
  // terminated whatever is stored.
  WCHAR text[kMaxAnswer / 2 + 1] = {};
  DWORD type = 0, needed = 0;
  if (GetPrinterDataW(printerHandle, const_cast<LPWSTR>(u"MODEL_NAME"), &type,
                      reinterpret_cast<BYTE*>(text), kMaxAnswer, &needed) != ERROR_SUCCESS)
    return FALSE;
  // Anything but the single space of ResetAnswers counts as an answer, even an empty text. A value
  // that cannot be read does not.
  return KvWide(text) != u" ";
}

// Leaves the reason in `outcome` and returns whether the update mark was written. On the install
// pass the caller has seen to the server files, so finding, registering and releasing them is
// skipped.
BOOL CAutoConfig::Run(BOOL installPass) {
  ServerPaths paths;
  DWORD registered = 0;
  if (!installPass) {
    if (!FindServerFiles(&paths)) {
      outcome = kNoServerFiles;
      return FALSE;
    }
    if (!EnsureServersRegistered(paths, &registered)) {
      outcome = kNotReady;
      // Groups added before the failure are taken back here.
      ReleaseServerFiles(paths, registered);
      return FALSE;
    }
  }
  // This stands when the probe does not answer 2; the stored answers are then left untouched.
  outcome = kNotReady;
  BOOL answer = FALSE;
  if (ProbeDevice() == 2) {
    ResetAnswers();
    if (!QueryDevice()) outcome = kNoAnswer;
    if (ModelNameAnswered()) {
      DWORD one = 1;
      // DevSetUpdate is written just when a model name came back. If the write fails the function
      // returns FALSE, yet `outcome` still says that the device answered.
      answer = SetPrinterDataW(printerHandle, const_cast<LPWSTR>(u"DevSetUpdate"), REG_DWORD,
                               reinterpret_cast<BYTE*>(&one), 4) == ERROR_SUCCESS;
      outcome = kAnswered;
    } else {
      outcome = kNoAnswer;
    }
  }
  if (!installPass) ReleaseServerFiles(paths, registered);
  return answer;
}

// Needs the name from SetPrinterName first. On success CloseForInstall must follow; on failure COM
// and the handle are already put back.
BOOL CAutoConfig::OpenForInstall() {
  // S_FALSE, when COM was already started on this thread, passes as success and needs its own
  // CoUninitialize as well.
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return FALSE;
  fComStarted = TRUE;
  // Calls into the configuration servers are authenticated at connection.
  CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_CONNECT,
                       RPC_C_IMP_LEVEL_IDENTIFY, nullptr, EOAC_NONE, nullptr);
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(printerName, &printerHandle, &all)) {
    printerHandle = nullptr;
    CoUninitialize();
    fComStarted = FALSE;
    return FALSE;
  }
  return TRUE;
}

// The flag and the handle are cleared, so a second call does nothing. The COM objects are locals
// of the methods above and are gone by now.
void CAutoConfig::CloseForInstall() {
  if (fComStarted) CoUninitialize();
  fComStarted = FALSE;
  if (printerHandle) ClosePrinter(printerHandle);
  printerHandle = nullptr;
}

// Writes to the handle it is given, not to the member. The About page's status list shows this
// value.
BOOL CAutoConfig::WriteAqcStatus(LONG code, HANDLE printer) const {
  DWORD value = static_cast<DWORD>(code);
  return SetPrinterDataW(printer, const_cast<LPWSTR>(u"AQCStatus"), REG_DWORD,
                         reinterpret_cast<BYTE*>(&value), 4) == ERROR_SUCCESS;
}

// Opens the printer, runs the query if the server files are there, and writes the outcome for the
// status display. Without those files the initial `outcome` is what gets written.
void RunInstallAutoConfiguration(LPCWSTR printerName) {
  CAutoConfig config;
  config.SetPrinterName(printerName);
  if (!config.OpenForInstall()) return;
  if (config.FindServerFiles(nullptr)) {
    config.outcome = CAutoConfig::kNotReady;
    HMODULE installer = nullptr;
    using Mini = BOOL (*)(HANDLE, DWORD, DWORD);
    Mini kill = nullptr;
    std::u16string path;
    // The installer library is needed only while a server cannot be created. If it is missing or
    // does not load, the run still goes on and its outcome tells the result.
    if (!config.ServersRegistered() &&
        FindDependentFile(config.printerHandle, u"kvminisetup.dll", &path)) {
      installer = LoadLibraryW(path.c_str());
      if (installer) {
        auto init = reinterpret_cast<Mini>(GetProcAddress(installer, "InitializeMiniInstaller"));
        kill = reinterpret_cast<Mini>(GetProcAddress(installer, "KillMiniInstaller"));
        if (init) init(config.printerHandle, 0, 1);
      }
    }
    // The return value is not needed, because `outcome` holds what is written below.
    config.Run(TRUE);
    if (installer) {
      // Called before the library is freed, since `kill` points into it.
      if (kill) kill(config.printerHandle, 0, 1);
      FreeLibrary(installer);
    }
  }
  // Must come before CloseForInstall, which closes the handle used here.
  config.WriteAqcStatus(config.outcome, config.printerHandle);
  config.CloseForInstall();
}
