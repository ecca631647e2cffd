// The automatic-configuration servers over SNMP. The device channel finds
// the printer's TCP/IP port, sends each row of the request list as its own
// SNMPv1 get or set (so every row has its own status) and turns the
// answers into the list's type bytes. Registration writes and removes the
// servers' keys under HKEY_CLASSES_ROOT: InprocServer32 for the libraries,
// LocalServer32 (the quoted program path) for the two programs, and the
// proxy libraries' interface entries.
#include "platform/outside/kvautoapi.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/outside/kvsnmp.h"
#include "platform/spool/tcpipport.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/processa.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"

namespace {

// The standard system up-time object, which makes it a cheap question for Probe to ask.
constexpr const char* kUpTime = ".1.3.6.1.2.1.1.3.0";
constexpr int32_t kTimeoutMs = 1000;
constexpr int32_t kRetries = 1;
// The longest value, in bytes, that SetValue accepts for a row.
constexpr size_t kMaxValue = 65535;

// Guards gDirectory. Directory() returns a copy, so callers use the text without holding the lock.
std::mutex gMutex;
std::u16string gDirectory;  // of the installed server files

std::u16string Directory() {
  std::lock_guard lock(gMutex);
  return gDirectory;
}

// A GUID's text is 38 characters with its braces; StringFromGUID2 needs a 39th for the NUL, which
// the result leaves out.
std::u16string GuidText(REFGUID g) {
  WCHAR text[39];
  StringFromGUID2(g, text, 39);
  return std::u16string(text, 38);
}

// Reads one text from the settings key. The fallback is used when the key or value is missing, the
// value is not REG_SZ, it is empty, or it does not fit the buffer.
std::string Setting(const char16_t* name, const char* fallback) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAutoConfigSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return fallback;
  WCHAR text[64] = {};
  // One WCHAR is held back from the size, so the zeroed last element ends the text even if the
  // registry data has no NUL. That allows 63 units.
  DWORD type = 0, size = sizeof text - sizeof(WCHAR);
  const LSTATUS status =
      RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  const std::string value = KvToUtf8(KvWide(text));
  return status == ERROR_SUCCESS && type == REG_SZ && !value.empty() ? value : fallback;
}

bool SetDefault(const std::u16string& subkey, const std::u16string& text) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  // The empty name addresses the key's default value. The size is in bytes and includes the NUL,
  // so a 10-unit text is written as 22 bytes.
  const bool ok = RegSetValueExW(key, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>(2 * (text.size() + 1))) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

// Removes `leaf` under `parent`, then `parent` when it is left empty.
void DeleteKeys(const std::u16string& parent, const std::u16string& leaf) {
  // RegDeleteKeyW refuses a key that still has subkeys, which is why the leaf goes first and why a
  // parent with other entries survives. Results are ignored, so removing absent keys does no harm.
  RegDeleteKeyW(HKEY_CLASSES_ROOT, (parent + u"\\" + leaf).c_str());
  RegDeleteKeyW(HKEY_CLASSES_ROOT, parent.c_str());
}

// The printer's port's host, for the SNMP client.
bool PortHost(LPCWSTR printerName, LPCWSTR portName, std::string* host) {
  // A given port name wins; the spooler is asked for the printer's port only when there is none.
  std::u16string port = portName ? KvWide(portName) : u"";
  if (port.empty() && printerName) {
    std::u16string name = KvWide(printerName);
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr)) return false;
    DWORD needed = 0;
    // This call just learns the size. If it fails, needed stays too small and the check below
    // keeps the empty buffer from being read.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    if (needed >= sizeof(PRINTER_INFO_2W) &&
        GetPrinterW(printer, 2, buffer.data(), needed, &needed)) {
      // pPortName points into the buffer, so the text is copied out before the buffer goes.
      const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
      if (info->pPortName) port = KvWide(info->pPortName);
    }
    ClosePrinter(printer);
  }
  std::u16string address;
  // A port without a TCP/IP address ends here with false, and *host is left as it was.
  if (!KvTcpIpPortAddress(port, &address, nullptr)) return false;
  *host = KvToUtf8(address);
  return true;
}

// Gives an object its reference count and answers for IUnknown and one further interface, the one
// passed to the constructor. The count starts at 1, which belongs to whoever created the object.
template <class Interface>
class Unknown : public Interface {
 public:
  Unknown(REFIID iid) : fIid(iid) {}
  // Must be virtual: Release deletes through this class, and the derived members, such as the
  // list's rows or the channel's client, have to go too.
  virtual ~Unknown() = default;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, fIid)) return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<Interface*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++fRefs; }
  ULONG Release() override {
    // The decrement's own result is kept because fRefs can't be read after the delete, and because
    // just one thread can see it reach 0.
    const ULONG left = --fRefs;
    if (left == 0) delete this;
    return left;
  }

 private:
  IID fIid;
  std::atomic<ULONG> fRefs{1};
};

// One object to read or write. status stays E_FAIL until an exchange sets it, and hasValue tells
// an empty value from one that was not given.
struct Row {
  std::string oid;
  BYTE type = kAutoTypeOther;
  std::vector<BYTE> value;
  bool hasValue = false;
  HRESULT status = E_FAIL;
};

// Holds the rows that DeviceChannel sends and fills in. The order of the methods is the
// interface's binary layout, so the Reserved ones must keep their places even though they do
// nothing.
class RequestList final : public Unknown<IRequestList> {
 public:
  RequestList() : Unknown(IID_IRequestList) {}
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT Add(LONG index, LPCWSTR oidText) override {
    if (index < 0 || index > 255 || !oidText) return E_INVALIDARG;
    // Rows may be added in any order. Adding index 5 to an empty list makes six rows, and Exchange
    // skips the five whose oid is empty.
    if (static_cast<size_t>(index) >= fRows.size()) fRows.resize(index + 1);
    // Adding to an index in use starts it afresh, dropping its old value and status.
    fRows[index] = Row{};
    // The caller gives the identifier without its leading dot: "1.3.6" is stored as ".1.3.6".
    fRows[index].oid = "." + KvToUtf8(KvWide(oidText));
    return S_OK;
  }
  HRESULT Reserved5() override { return E_NOTIMPL; }
  HRESULT Clear() override {
    fRows.clear();
    return S_OK;
  }
  HRESULT Reserved7() override { return E_NOTIMPL; }
  HRESULT Reserved8() override { return E_NOTIMPL; }
  HRESULT Reserved9() override { return E_NOTIMPL; }
  HRESULT Reserved10() override { return E_NOTIMPL; }
  HRESULT SetValue(LONG index, BYTE type, const BYTE* data, DWORD length) override {
    Row* row = At(index);
    // The row must have been added first. Null data is accepted when the length is 0, which sets
    // an empty value.
    if (!row || (length && !data) || length > kMaxValue) return E_INVALIDARG;
    row->type = type;
    row->value.assign(data, data + length);
    row->hasValue = true;
    return S_OK;
  }
  HRESULT GetValue(LONG index, BYTE* type, BYTE** data, DWORD* length) override {
    Row* row = At(index);
    if (!row || !type || !data || !length) return E_INVALIDARG;
    *data = static_cast<BYTE*>(CoTaskMemAlloc(row->value.size() + 1));
    if (!*data) return E_OUTOFMEMORY;
    std::copy(row->value.begin(), row->value.end(), *data);
    (*data)[row->value.size()] = 0;
    *type = row->type;
    *length = static_cast<DWORD>(row->value.size());
    return S_OK;
  }
  HRESULT Reserved13() override { return E_NOTIMPL; }
  HRESULT Reserved14() override { return E_NOTIMPL; }
  HRESULT Reserved15() override { return E_NOTIMPL; }
  // The return value concerns the call; how the row's own exchange went comes back through the
  // pointer.
  HRESULT GetStatus(LONG index, HRESULT* status) override {
    Row* row = At(index);
    if (!row || !status) return E_INVALIDARG;
    *status = row->status;
    return S_OK;
  }

  // The pointer is good until the next Add or Clear, either of which can move or destroy the rows.
  Row* At(LONG index) {
    return index >= 0 && static_cast<size_t>(index) < fRows.size() ? &fRows[index] : nullptr;
  }
  std::vector<Row>& Rows() { return fRows; }

 private:
  std::vector<Row> fRows;
};

class DeviceChannel final : public Unknown<IDeviceChannel> {
 public:
  DeviceChannel() : Unknown(IID_IDeviceChannel) {}
  HRESULT Open(LPCWSTR printerName) override {
    std::string host;
    if (!PortHost(printerName, nullptr, &host)) return E_FAIL;
    // The community names are read here, so a changed setting takes effect at the next Open.
    fClient = std::make_unique<CSnmpClient>(host.c_str(), Setting(u"Community", "public").c_str(),
                                            Setting(u"WriteCommunity", "private").c_str(),
                                            kTimeoutMs, kRetries, 0, 0);
    return S_OK;
  }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Get(IRequestList* list) override { return Exchange(list, false); }
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT Set(IRequestList* list) override { return Exchange(list, true); }
  HRESULT Close() override {
    fClient.reset();
    return S_OK;
  }
  // The seven arguments are ignored; the answer just tells whether Open has succeeded and Close
  // has not followed.
  HRESULT Configure(LONG, LONG, LONG, LONG, LONG, LONG, LONG) override {
    return fClient ? S_OK : E_FAIL;
  }

 private:
  // Sends the rows one by one and goes on after a failure, so one refused object does not cost the
  // others their answers. The result is E_FAIL as soon as one exchange fails; GetStatus tells
  // which.
  HRESULT Exchange(IRequestList* list, bool set) {
    // The list is always this library's own.
    auto* rows = list ? static_cast<RequestList*>(list) : nullptr;
    if (!rows || !fClient) return E_FAIL;
    HRESULT all = S_OK;
    for (Row& row : rows->Rows()) {
      // Gaps in the list are passed over, as are rows without a value when setting. They keep
      // their earlier status and don't affect the result.
      if (row.oid.empty() || (set && !row.hasValue)) continue;
      CSnmpVarBindList binds;
      if (!set) {
        binds = CSnmpVarBind(row.oid.c_str());
      } else if (row.type == kAutoTypeInteger || row.type == kAutoTypeCounter ||
                 row.type == kAutoTypeUnsigned) {
        // Numbers are held as exactly four bytes. Another length is refused for this row alone,
        // before anything is sent.
        if (row.value.size() != 4) {
          row.status = E_INVALIDARG;
          all = E_FAIL;
          continue;
        }
        // The lowest byte comes first: 2C 01 00 00 is 0x12C, or 300. The top byte is widened to
        // unsigned before its shift, since 0x80 or more moved up 24 places would not fit an int.
        const int32_t v =
            static_cast<int32_t>(row.value[0] | row.value[1] << 8 | row.value[2] << 16 |
                                 static_cast<uint32_t>(row.value[3]) << 24);
        // All three numeric list types are sent as a plain SNMP integer.
        binds = CSnmpVarBind(row.oid.c_str(), kAsnInteger, v);
      } else {
        // Every other list type, including kAutoTypeOther, is sent as an octet string with its
        // bytes unchanged.
        binds = CSnmpVarBind(row.oid.c_str(), kAsnOctets, row.value.data(),
                             static_cast<uint32_t>(row.value.size()));
      }
      const SnmpResult r = set ? fClient->Set(binds) : fClient->Get(binds);
      row.status = r == kSnmpOk ? S_OK : E_FAIL;
      if (r != kSnmpOk) {
        all = E_FAIL;
        continue;
      }
      // Has to come after the status is set, because Store can turn it back to E_FAIL.
      if (!set) Store(binds[0], &row);
    }
    return all;
  }

  // Turns an answer into the form SetValue takes, so a row that was read can be sent back with
  // Set. The old value is cleared first and does not survive an answer of a type not handled here.
  static void Store(const CSnmpVarBind& b, Row* row) {
    row->value.clear();
    switch (b.GetType()) {
      case kAsnInteger:
      case kAsnUnsigned: {
        // Working on the unsigned value makes the shifts well defined for negative numbers: -2 is
        // stored as FE FF FF FF.
        const auto v = static_cast<uint32_t>(b.GetInteger());
        row->type = b.GetType() == kAsnInteger ? kAutoTypeInteger : kAutoTypeUnsigned;
        for (int i = 0; i < 4; ++i) row->value.push_back(static_cast<BYTE>(v >> (8 * i)));
        break;
      }
      case kAsnOctets:
      case kAsnOpaque:
        row->type = b.GetType() == kAsnOctets ? kAutoTypeOctets : kAutoTypeOpaque;
        row->value.assign(b.GetValue(), b.GetValue() + b.GetLength());
        break;
      // The exchange worked, but the list has no form for this type, so the row ends up empty and
      // failed.
      default:
        row->type = kAutoTypeOther;
        row->status = E_FAIL;
        break;
    }
  }

  std::unique_ptr<CSnmpClient> fClient;
};

class ProbeServer final : public Unknown<IAutoConfigProbe> {
 public:
  ProbeServer() : Unknown(IID_IAutoConfigProbe) {}
  // Tells whether the printer answers SNMP. An unknown port or a silent device is a normal
  // outcome, S_OK with *ready 0; the one error is a null ready pointer.
  HRESULT Probe(LPCWSTR printerName, LPCWSTR portName, LONG* ready, LONG* reserved) override {
    if (!ready) return E_POINTER;
    *ready = 0;
    if (reserved) *reserved = 0;
    std::string host;
    if (!PortHost(printerName, portName, &host)) return S_OK;
    // The probe makes its own client for each call, so it needs no open DeviceChannel.
    CSnmpClient client(host.c_str(), Setting(u"Community", "public").c_str(), "", kTimeoutMs,
                       kRetries, 0, 0);
    // Success of the request is all that counts; the up-time value itself is not looked at.
    CSnmpVarBindList binds(CSnmpVarBind{kUpTime});
    *ready = client.Get(binds) == kSnmpOk ? 1 : 0;
    return S_OK;
  }
};

// Adds no methods of its own; it can be created and answers to its interface identifier.
class SecondProbe final : public Unknown<IUnknown> {
 public:
  SecondProbe() : Unknown(IID_ISecondProbe) {}
};

// One class factory for each class.
template <class Object, const IID& kIid>
class Factory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
      return E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  // The factories are static objects in ClassObject, so the counts are fixed numbers and Release
  // never deletes.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // The object starts with one reference and QueryInterface adds the caller's. Releasing the
    // first leaves the caller as sole owner, or destroys the object when the interface was
    // refused.
    auto* object = new Object;
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// The roles are positions in both arrays, which must keep the same order. Each server passes just
// its own: kvautoapi.dll gives 1 and 2, so asking it for the probe class ends in
// CLASS_E_CLASSNOTAVAILABLE.
HRESULT ClassObject(REFCLSID clsid, REFIID riid, void** ppv, std::initializer_list<int> roles) {
  static Factory<ProbeServer, IID_IAutoConfigProbe> probe;
  static Factory<DeviceChannel, IID_IDeviceChannel> channel;
  static Factory<RequestList, IID_IRequestList> list;
  static Factory<SecondProbe, IID_ISecondProbe> second;
  IClassFactory* factories[] = {&probe, &channel, &list, &second};
  const CLSID* ids[] = {&CLSID_AutoConfigProbe, &CLSID_DeviceChannel, &CLSID_RequestList,
                        &CLSID_SecondProbe};
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (int role : roles)
    if (IsEqualCLSID(clsid, *ids[role])) return factories[role]->QueryInterface(riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT AutoCfgClassObject(REFCLSID c, REFIID r, void** p) { return ClassObject(c, r, p, {0}); }
HRESULT AutoApiClassObject(REFCLSID c, REFIID r, void** p) { return ClassObject(c, r, p, {1, 2}); }
HRESULT ProbeClassObject(REFCLSID c, REFIID r, void** p) { return ClassObject(c, r, p, {3}); }
// S_FALSE asks COM to keep the module loaded. Neither living objects nor LockServer calls are
// counted, so there is no basis for agreeing to unload.
HRESULT CanUnload() { return S_FALSE; }

std::u16string Clsid(REFCLSID c) { return u"CLSID\\" + GuidText(c); }
std::u16string Interface(REFIID i) { return u"Interface\\" + GuidText(i); }

HRESULT RegisterAutoApi() {
  // The file name is appended directly, so the installed directory must end with its separator.
  const std::u16string path = Directory() + u"kvautoapi.dll";
  // The second class is not tried if the first fails, and a key already written stays.
  return SetDefault(Clsid(CLSID_DeviceChannel) + u"\\InprocServer32", path) &&
                 SetDefault(Clsid(CLSID_RequestList) + u"\\InprocServer32", path)
             ? S_OK
             : E_FAIL;
}
HRESULT UnregisterAutoApi() {
  DeleteKeys(Clsid(CLSID_DeviceChannel), u"InprocServer32");
  DeleteKeys(Clsid(CLSID_RequestList), u"InprocServer32");
  return S_OK;
}
// The interface's own identifier is also written as the class of its proxy.
HRESULT RegisterProbeProxy() {
  return SetDefault(Interface(IID_IAutoConfigProbe) + u"\\ProxyStubClsid32",
                    GuidText(IID_IAutoConfigProbe))
             ? S_OK
             : E_FAIL;
}
HRESULT UnregisterProbeProxy() {
  DeleteKeys(Interface(IID_IAutoConfigProbe), u"ProxyStubClsid32");
  return S_OK;
}
HRESULT RegisterSecondProxy() {
  return SetDefault(Interface(IID_ISecondProbe) + u"\\ProxyStubClsid32", GuidText(IID_ISecondProbe))
             ? S_OK
             : E_FAIL;
}
HRESULT UnregisterSecondProxy() {
  DeleteKeys(Interface(IID_ISecondProbe), u"ProxyStubClsid32");
  return S_OK;
}

// A server program's switches: its class's LocalServer32 is its quoted path.
DWORD ServerProgram(REFCLSID clsid, const std::u16string& file, const std::string& line) {
  // The blank is part of the match, so a switch at the very start of the line is not seen. The
  // search is case-sensitive, and neither text occurs within the other.
  const bool reg = line.find(" -RegServer") != std::string::npos;
  const bool unreg = line.find(" -UnregServer") != std::string::npos;
  // Neither switch, or both at once, is a failure with exit code 1, and the registry is left
  // alone.
  if (reg == unreg) return 1;
  if (unreg) {
    DeleteKeys(Clsid(clsid), u"LocalServer32");
    return 0;
  }
  // The quotes keep a path with blanks in one piece when it is run as a command line.
  return SetDefault(Clsid(clsid) + u"\\LocalServer32", u"\"" + Directory() + file + u"\"") ? 0 : 1;
}

// The mini installer registers every server of its folder.
BOOL InitializeMiniInstaller(HANDLE, DWORD, DWORD) {
  const std::string dir = KvToUtf8(Directory());
  // Stops at the first failure without removing what was already registered. The switches are
  // passed with their leading blank because ServerProgram looks for it.
  return SUCCEEDED(RegisterProbeProxy()) && SUCCEEDED(RegisterAutoApi()) &&
         SUCCEEDED(RegisterSecondProxy()) &&
         ServerProgram(CLSID_AutoConfigProbe, u"kvautocfg.exe", " -RegServer") == 0 &&
         ServerProgram(CLSID_SecondProbe, u"Kvprobe.exe", " -RegServer") == 0;
}
BOOL KillMiniInstaller(HANDLE, DWORD, DWORD) { return TRUE; }

// Erases the function's type for the module table; whoever looks an entry up must cast it back to
// the exact signature before calling it.
template <class F>
FARPROC Entry(F f) {
  return reinterpret_cast<FARPROC>(f);
}

}  // namespace

void KvInstallAutoConfigServers(const std::u16string& directory) {
  {
    // The lock covers just the assignment. The functions registered below call Directory(), which
    // takes the same non-recursive mutex, so holding it longer could deadlock.
    std::lock_guard lock(gMutex);
    gDirectory = directory;
  }
  const auto can = Entry(&CanUnload);
  KvRegisterModule(directory + u"kvautocfgPS.dll",
                   {{"DllRegisterServer", Entry(&RegisterProbeProxy)},
                    {"DllUnregisterServer", Entry(&UnregisterProbeProxy)}});
  KvRegisterModule(directory + u"kvautocfg.exe",
                   {{"DllGetClassObject", Entry(&AutoCfgClassObject)}, {"DllCanUnloadNow", can}});
  KvRegisterModule(directory + u"kvautoapi.dll",
                   {{"DllGetClassObject", Entry(&AutoApiClassObject)},
                    {"DllCanUnloadNow", can},
                    {"DllRegisterServer", Entry(&RegisterAutoApi)},
                    {"DllUnregisterServer", Entry(&UnregisterAutoApi)}});
  KvRegisterModule(directory + u"Kvprobeps.dll",
                   {{"DllRegisterServer", Entry(&RegisterSecondProxy)},
                    {"DllUnregisterServer", Entry(&UnregisterSecondProxy)}});
  KvRegisterModule(directory + u"Kvprobe.exe",
                   {{"DllGetClassObject", Entry(&ProbeClassObject)}, {"DllCanUnloadNow", can}});
  KvRegisterModule(directory + u"kvminisetup.dll",
                   {{"InitializeMiniInstaller", Entry(&InitializeMiniInstaller)},
                    {"KillMiniInstaller", Entry(&KillMiniInstaller)}});
  // The two programs are registered twice: as modules above, which hand out their class objects,
  // and here as programs, which handle the registration switches on their command line.
  KvRegisterProgram(KvToUtf8(directory) + "kvautocfg.exe", [](const std::string& line) {
    return ServerProgram(CLSID_AutoConfigProbe, u"kvautocfg.exe", line);
  });
  KvRegisterProgram(KvToUtf8(directory) + "Kvprobe.exe", [](const std::string& line) {
    return ServerProgram(CLSID_SecondProbe, u"Kvprobe.exe", line);
  });
}
