// The ports table, a printer's queue in ANSI, and the parallel port's
// device on the Windows 9x family.
#include "platform/spool/portsa.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/spool/packer.h"
#include "platform/spool/printhandle.h"
#include "platform/spool/spooljobs.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"

namespace {

// Lists the machine's ports and a printer's waiting jobs as ANSI records, and answers device-id
// requests for parallel ports. KvAddPort writes a port's row to the registry and EnumPortsA reads
// the table afresh at each call through PortRows. Both listings gather their rows first, let a
// packer work out the size, and write to the caller's buffer once it is known to be large enough.
// Device answers are kept outside the registry in a map under sDeviceMutex: KvSetPortDeviceId must
// have put a port there before KvCreateDeviceFileA gives a handle, and DeviceIoControl looks the
// port up again at each request.
constexpr char kPortsKey[] = "SYSTEM\\CurrentControlSet\\Control\\Print\\Ports";

struct PortRow {
  std::string fName, fMonitor, fDescription;
  DWORD fType = 0;
};

// A missing value, one of another type and one too long for the 511 bytes offered all read as an
// empty text.
std::string TextValue(HKEY key, const char* name) {
  char text[512] = {};
  // The byte held back stays zero, so the text is ended even when the stored value lacks its NUL.
  DWORD size = sizeof text - 1;
  DWORD type = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return "";
  return std::string(text, strnlen(text, sizeof text));
}

std::vector<PortRow> PortRows() {
  std::vector<PortRow> rows;
  HKEY ports = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPortsKey, 0, KEY_READ, &ports) != ERROR_SUCCESS)
    return rows;
  for (DWORD i = 0;; ++i) {
    WCHAR name[260];
    // The count is both input and output: the call replaces it with the name's length, so it must
    // be set to the full 260 again for each key.
    DWORD chars = 260;
    if (RegEnumKeyExW(ports, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    PortRow row;
    row.fName = KvWideToAnsi(std::u16string_view(name, chars));
    HKEY port = nullptr;
    // A port whose key does not open is still listed, with empty texts and type 0.
    if (RegOpenKeyExA(ports, row.fName.c_str(), 0, KEY_READ, &port) == ERROR_SUCCESS) {
      row.fDescription = TextValue(port, "Description");
      row.fMonitor = TextValue(port, "Monitor");
      DWORD type = 0, word = 0, size = sizeof word;
      if (RegQueryValueExA(port, "PortType", nullptr, &type, reinterpret_cast<LPBYTE>(&word),
                           &size) == ERROR_SUCCESS &&
          type == REG_DWORD)
        row.fType = word;
      RegCloseKey(port);
    }
    rows.push_back(row);
  }
  RegCloseKey(ports);
  return rows;
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// The handle keeps the port's name and not its answer, so a handle already open sees what
// KvSetPortDeviceId changes later.
class KvPortDevice : public KvObject {
 public:
  std::string fPort;
};

std::mutex sDeviceMutex;
struct DeviceAnswer {
  std::string fId;
  bool fBusy = false;
};
// Callers hold sDeviceMutex for as long as they use the map or an iterator into it.
std::map<std::string, DeviceAnswer>& Devices() {
  static std::map<std::string, DeviceAnswer> devices;
  return devices;
}

// A port's name as the device table keys it: upper case, no colon.
std::string Upper(std::string text) {
  // One closing colon is dropped, so "lpt1:" and "LPT1" both become the key "LPT1".
  if (!text.empty() && text.back() == ':') text.pop_back();
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

void KvAddPort(const std::string& name, const std::string& description, DWORD portType,
               const std::string& monitor) {
  HKEY key = nullptr;
  const std::string path = std::string(kPortsKey) + "\\" + name;
  const std::u16string wide = KvAnsiToWide(path);
  // An existing key is opened rather than refused, so adding a port again overwrites its three
  // values.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(wide.c_str()), 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExA(key, "Description", 0, REG_SZ, reinterpret_cast<const BYTE*>(description.c_str()),
                 static_cast<DWORD>(description.size() + 1));
  RegSetValueExA(key, "Monitor", 0, REG_SZ, reinterpret_cast<const BYTE*>(monitor.c_str()),
                 static_cast<DWORD>(monitor.size() + 1));
  RegSetValueExA(key, "PortType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&portType),
                 sizeof portType);
  RegCloseKey(key);
}

BOOL EnumPortsA(LPSTR name, DWORD level, LPBYTE buffer, DWORD capacity, LPDWORD needed,
                LPDWORD returned) {
  if (returned) *returned = 0;
  if (name && *name) return Fail(ERROR_INVALID_NAME);
  if (level != 2) return Fail(ERROR_INVALID_LEVEL);
  const std::vector<PortRow> rows = PortRows();
  // The records take the front of the buffer and the texts follow them, hence the room set aside
  // here.
  KvPacker packer(rows.size() * sizeof(PORT_INFO_2A));
  // Three offsets are kept per row, in the order name, monitor, description: the monitor of row 2
  // is at[3 * 2 + 1], which is at[7].
  std::vector<size_t> at;
  for (const PortRow& r : rows) {
    at.push_back(packer.AddAnsi(r.fName));
    at.push_back(packer.AddAnsi(r.fMonitor));
    at.push_back(packer.AddAnsi(r.fDescription));
  }
  // Set before the capacity check, so that a first call with no buffer learns the size for the
  // second.
  if (needed) *needed = static_cast<DWORD>(packer.Size());
  if (!buffer || capacity < packer.Size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memset(buffer, 0, packer.Size());
  packer.Fill(buffer);
  auto* info = reinterpret_cast<PORT_INFO_2A*>(buffer);
  for (size_t i = 0; i < rows.size(); ++i) {
    info[i].pPortName = reinterpret_cast<LPSTR>(buffer + at[3 * i]);
    info[i].pMonitorName = reinterpret_cast<LPSTR>(buffer + at[3 * i + 1]);
    info[i].pDescription = reinterpret_cast<LPSTR>(buffer + at[3 * i + 2]);
    info[i].fPortType = rows[i].fType;
    info[i].Reserved = 0;
  }
  if (returned) *returned = static_cast<DWORD>(rows.size());
  return TRUE;
}

BOOL EnumJobsA(HANDLE printer, DWORD first, DWORD count, DWORD level, LPBYTE buffer, DWORD capacity,
               LPDWORD needed, LPDWORD returned) {
  if (returned) *returned = 0;
  auto h = KvFindHandleOf<KvPrinterHandle>(printer);
  if (!h) return Fail(ERROR_INVALID_HANDLE);
  if (level != 2) return Fail(ERROR_INVALID_LEVEL);
  std::vector<kvspool::SpoolJob> jobs;
  DWORD index = 0;
  for (const kvspool::SpoolJob& job : kvspool::SpoolJobs()) {
    if (!KvNameEquals(job.fPrinter, h->fPrinter) || job.fPrinted) continue;
    // The index counts this printer's unprinted jobs, not job ids. Subtracting after the first
    // test avoids a sum that could wrap: with first 1 and count 0xFFFFFFFF, first + count would be
    // 0 and no job would match.
    if (index >= first && index - first < count) jobs.push_back(job);
    ++index;
  }
  KvPacker packer(jobs.size() * sizeof(JOB_INFO_2A));
  std::vector<std::string> texts;
  // Room for all the texts up front keeps the strings from moving as more are added, so whatever
  // the packer still refers to stays valid until Fill.
  texts.reserve(jobs.size() * 3);
  std::vector<size_t> at;
  for (const kvspool::SpoolJob& job : jobs) {
    texts.push_back(KvWideToAnsi(job.fPrinter));
    at.push_back(packer.AddAnsi(texts.back()));
    texts.push_back(KvWideToAnsi(job.fDocument));
    at.push_back(packer.AddAnsi(texts.back()));
    texts.push_back(KvWideToAnsi(job.fDatatype));
    at.push_back(packer.AddAnsi(texts.back()));
  }
  if (needed) *needed = static_cast<DWORD>(packer.Size());
  // An empty window is a success with no records, even without a buffer.
  if (jobs.empty()) return TRUE;
  if (!buffer || capacity < packer.Size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
  packer.Fill(buffer);
  auto* info = reinterpret_cast<JOB_INFO_2A*>(buffer);
  for (size_t i = 0; i < jobs.size(); ++i) {
    info[i].JobId = jobs[i].fId;
    info[i].pPrinterName = reinterpret_cast<LPSTR>(buffer + at[3 * i]);
    info[i].pDocument = reinterpret_cast<LPSTR>(buffer + at[3 * i + 1]);
    info[i].pDatatype = reinterpret_cast<LPSTR>(buffer + at[3 * i + 2]);
    info[i].Status = jobs[i].fStatus;
    info[i].Size = static_cast<DWORD>(jobs[i].fSize);
  }
  if (returned) *returned = static_cast<DWORD>(jobs.size());
  return TRUE;
}

HANDLE KvCreateDeviceFileA(LPCSTR path) {
  const std::string text = path ? path : "";
  if (text.rfind("\\\\.\\", 0) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // The prefix is four characters long, so "\\.\lpt1:" leaves "lpt1:" and looks up "LPT1".
  const std::string port = Upper(text.substr(4));
  {
    std::lock_guard<std::mutex> lock(sDeviceMutex);
    if (!Devices().count(port)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
  }
  auto device = std::make_shared<KvPortDevice>();
  device->fPort = port;
  return KvAddHandle(device);
}

BOOL DeviceIoControl(HANDLE device, DWORD code, void*, DWORD, void* output, DWORD outputSize,
                     LPDWORD returned, void*) {
  if (returned) *returned = 0;
  auto d = KvFindHandleOf<KvPortDevice>(device);
  if (!d) return Fail(ERROR_INVALID_HANDLE);
  if (code != kParallelDeviceIdControl) return Fail(ERROR_INVALID_FUNCTION);
  DeviceAnswer answer;
  {
    std::lock_guard<std::mutex> lock(sDeviceMutex);
    auto it = Devices().find(d->fPort);
    // The port's answer may have been removed since the handle was opened.
    if (it == Devices().end()) return Fail(ERROR_GEN_FAILURE);
    answer = it->second;
  }
  // A busy printer gives success with a count of 0 and an untouched output, which is why this
  // comes before the buffer is checked.
  if (answer.fBusy) return TRUE;
  if (!output || outputSize == 0) return Fail(ERROR_INSUFFICIENT_BUFFER);
  // A long id is cut without an error and no NUL is added: 100 bytes into an output of 64 return
  // 64, and the caller must go by the count.
  const size_t n = answer.fId.size() < outputSize ? answer.fId.size() : outputSize;
  std::memcpy(output, answer.fId.data(), n);
  if (returned) *returned = static_cast<DWORD>(n);
  return TRUE;
}

void KvSetPortDeviceId(const std::string& port, const std::string& deviceId, bool busy) {
  std::lock_guard<std::mutex> lock(sDeviceMutex);
  // An empty id with busy set keeps its entry, so the port still opens and answers with no bytes.
  if (deviceId.empty() && !busy)
    Devices().erase(Upper(port));
  else
    Devices()[Upper(port)] = {deviceId, busy};
}
