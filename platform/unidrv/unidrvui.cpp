// The universal driver's user-interface module of the stand-in layer.
#include "platform/unidrv/unidrvui.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>

#include "platform/spool/winspool.h"
#include "platform/unidrv/prcomoem.h"
#include "platform/unidrv/unidesc.h"
#include "platform/unidrv/unidrvdm.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/privateheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/compstuipage.h"
#include "platform/win32/window/controls.h"

namespace {

// Implements the driver's configuration entry points by loading the plug-in, calling its
// IPrintOemUI2 methods and packing the outcome as a device mode: public part, private header,
// plug-in block. KvInstallUniversalPrinterOn registers the entry points under the configuration
// file's path; when called, they create a Plugin that lasts for that piece of work. A KvUniSheet
// keeps its Plugin longer, together with items, heap and page, and RunHeadlessSheet opens such a
// sheet, applies it and takes its device mode. The description, the capability lists and the log
// are shared by the process in one DriverState behind a mutex.
constexpr LONG kIdOk = 1;

// fMutex guards the other members and is not recursive, so code that holds it must not call Log.
// The three lists are copies that can be replaced on their own, apart from the description they
// first came from.
struct DriverState {
  std::mutex fMutex;
  KvUniDriverList fBins, fPapers, fMedia;
  std::unique_ptr<KvUniDescription> fDescription;
  std::vector<std::string> fLog;
};

DriverState& State() {
  // Allocated once and not deleted, so it is still there for calls made while the process runs its
  // static destructors.
  static DriverState* state = new DriverState;
  return *state;
}

std::string HResultText(HRESULT hr) {
  struct Name {
    HRESULT fCode;
    const char* fText;
  };
  static constexpr Name kNames[] = {
      {S_OK, "S_OK"},
      {S_FALSE, "S_FALSE"},
      {E_FAIL, "E_FAIL"},
      {E_NOTIMPL, "E_NOTIMPL"},
      {E_NOINTERFACE, "E_NOINTERFACE"},
      {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
      {E_POINTER, "E_POINTER"},
      {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
      {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
  };
  for (const Name& n : kNames)
    if (n.fCode == hr) return n.fText;
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// Takes the state's mutex itself; a caller that already holds it would block for good.
void Log(const std::string& line) {
  DriverState& s = State();
  std::lock_guard lock(s.fMutex);
  s.fLog.push_back(line);
}

HRESULT Logged(const std::string& call, HRESULT hr, const std::string& extra = "") {
  Log("plug-in " + call + ": " + HResultText(hr) + extra);
  return hr;
}

// The helper interface the driver hands the plug-in.
class DriverHelper final : public IPrintOemDriverUI {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemDriverUI)) {
      *ppv = static_cast<IPrintOemDriverUI*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++fRefs; }
  // Counts without deleting, because the helper is a member of Plugin and goes with it. The count
  // starts at 1 for that owner, and a plug-in must not use the pointer once its Plugin has ended.
  ULONG Release() override { return --fRefs; }
  // With a sheet's UI object the setting comes from that sheet's items;
  // without one every read fails.
  HRESULT DrvGetDriverSetting(void* pci, LPCSTR feature, void* output, DWORD size, DWORD* needed,
                              DWORD* options) override {
    // Cleared before the checks, so a refused read does not leave the caller with an old size.
    if (needed) *needed = 0;
    // `pci` is taken as an OEMUIOBJ without a test of its kind. A missing object or procedure
    // gives E_NOTIMPL, while a read the sheet itself refuses gives E_FAIL.
    auto* object = static_cast<OEMUIOBJ*>(pci);
    if (!object || !object->pOemUIProcs || !object->pOemUIProcs->DrvGetDriverSetting)
      return E_NOTIMPL;
    return object->pOemUIProcs->DrvGetDriverSetting(pci, feature, output, size, needed, options)
               ? S_OK
               : E_FAIL;
  }
  HRESULT DrvUpgradeRegistrySetting(HANDLE, LPCSTR, LPCSTR) override { return E_NOTIMPL; }
  HRESULT DrvUpdateUISetting(void*, void*, DWORD, DWORD) override { return E_NOTIMPL; }
  ULONG fRefs = 1;
};

// A plain file name: no folder, drive or parent part can move the load out
// of the driver's directory.
bool IsPlainFileName(const std::u16string& name) {
  return !name.empty() && name.find_first_of(u"\\/:") == std::u16string::npos && name != u"." &&
         name != u"..";
}

bool StartsWithNoCase(const std::u16string& text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && KvNameEquals(text.substr(0, prefix.size()), prefix);
}

// The plug-in's full path: the driver's directory and the dependent file
// named kvoemui.*.
std::u16string PluginPath(HANDLE printer) {
  DWORD needed = 0;
  // The first call has no buffer and is made for the size alone, so its result is not looked at. A
  // size below the record means there is nothing to read.
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_3W)) return u"";
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) return u"";
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
  const std::u16string driver = info->pDriverPath ? KvWide(info->pDriverPath) : u"";
  const size_t cut = driver.find_last_of(u'\\');
  if (cut == std::u16string::npos) return u"";
  // The dependent files are strings laid end to end, with an empty one as the end mark. The + 1
  // steps over a name's terminator; the first name that fits wins.
  for (const WCHAR* p = info->pDependentFiles; p && *p; p += KvWide(p).size() + 1) {
    const std::u16string name = KvWide(p);
    if (StartsWithNoCase(name, u"kvoemui.") && IsPlainFileName(name))
      return driver.substr(0, cut + 1) + name;
  }
  return u"";
}

// One plug-in object for one call of the driver: loaded, created through
// its class object, given the helper, asked for its signature and version.
class Plugin {
 public:
  // A constructor that fails logs the reason and leaves fUi null, so callers have to test Ui()
  // before they use it. The module may be loaded even then, and the destructor frees it.
  explicit Plugin(HANDLE printer) {
    const std::u16string path = PluginPath(printer);
    if (path.empty()) {
      Log("no user-interface plug-in among the driver's files");
      return;
    }
    fModule = LoadLibraryW(path.c_str());
    if (!fModule) {
      Log("plug-in " + KvToUtf8(path.substr(path.find_last_of(u'\\') + 1)) + " not loaded");
      return;
    }
    auto get =
        reinterpret_cast<DllGetClassObjectProc>(GetProcAddress(fModule, "DllGetClassObject"));
    // {ABCE80D7-9F46-11D1-882A-00C04FB961EC}, the class the plug-in serves.
    constexpr CLSID kClass = {
        0xABCE80D7, 0x9F46, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
    IClassFactory* factory = nullptr;
    // A module without the export leaves `get` null, which is tested before the call. Success with
    // a null factory is refused too.
    if (!get || FAILED(get(kClass, IID_IClassFactory, reinterpret_cast<void**>(&factory))) ||
        !factory) {
      Log("plug-in has no class object");
      return;
    }
    void* ui = nullptr;
    const HRESULT hr = factory->CreateInstance(nullptr, IID_IPrintOemUI2, &ui);
    // The factory is needed for one object, so its reference is given back here, ahead of the test
    // that may return.
    factory->Release();
    if (FAILED(hr) || !ui) {
      Logged("CreateInstance", hr);
      return;
    }
    fUi = static_cast<IPrintOemUI2*>(ui);
    // The helper is handed over before the plug-in is asked for anything. Failures of this call
    // and of the two queries are logged without giving up the object; the signature and version
    // start at 0, and PluginBlockOf and BuildDevMode compare device modes with them.
    const HRESULT published = fUi->PublishDriverInterface(&fHelper);
    DWORD needed = 0;
    const HRESULT signature =
        fUi->GetInfo(OEMGI_GETSIGNATURE, &fSignature, sizeof fSignature, &needed);
    const HRESULT version = fUi->GetInfo(OEMGI_GETVERSION, &fVersion, sizeof fVersion, &needed);
    char info[160];
    std::snprintf(info, sizeof info,
                  "plug-in created through its class object: PublishDriverInterface %s, "
                  "signature %s 0x%08X, version %s 0x%X",
                  HResultText(published).c_str(), HResultText(signature).c_str(), fSignature,
                  HResultText(version).c_str(), fVersion);
    Log(info);
  }
  ~Plugin() {
    // The object's code lives in the module, so the object is released before the library is
    // freed. fHelper is a member and still exists during both steps.
    if (fUi) fUi->Release();
    if (fModule) FreeLibrary(fModule);
  }
  // A copy would release the same object and free the same module a second time.
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  IPrintOemUI2* Ui() const { return fUi; }
  HMODULE Module() const { return fModule; }
  DWORD Signature() const { return fSignature; }
  DWORD Version() const { return fVersion; }

 private:
  HMODULE fModule = nullptr;
  IPrintOemUI2* fUi = nullptr;
  DriverHelper fHelper;
  DWORD fSignature = 0;
  DWORD fVersion = 0;
};

struct OpenedPrinter {
  HANDLE handle = nullptr;
  explicit OpenedPrinter(LPCWSTR name) {
    // OpenPrinterW takes a writable name, so it gets a copy. A null name becomes an empty string,
    // and a printer that does not open leaves the handle null, which callers test.
    std::u16string copy = name ? KvWide(name) : u"";
    if (!OpenPrinterW(copy.data(), &handle, nullptr)) handle = nullptr;
  }
  ~OpenedPrinter() {
    if (handle) ClosePrinter(handle);
  }
};

DEVMODEW DefaultPublic(const std::u16string& device) {
  DEVMODEW dm{};
  // The field holds 32 characters; 31 leave room for the terminator, which the zeroed structure
  // already supplies.
  const std::u16string name = device.substr(0, 31);
  std::memcpy(dm.dmDeviceName, name.c_str(), name.size() * 2);
  dm.dmSpecVersion = 0x0401;
  dm.dmDriverVersion = 0x0600;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmFields = 0x0000FF01;
  dm.dmOrientation = 1;
  dm.dmPaperSize = 1;
  dm.dmScale = 100;
  dm.dmCopies = 1;
  dm.dmDefaultSource = 15;
  dm.dmPrintQuality = 600;
  dm.dmColor = 2;
  dm.dmDuplex = 1;
  dm.dmYResolution = 600;
  dm.dmTTOption = 1;
  // Six characters of two bytes make 12; the terminator again comes from the zeroed structure.
  std::memcpy(dm.dmFormName, u"Letter", 12);
  dm.dmMediaType = 1;
  return dm;
}

std::string ModeName(DWORD mode) {
  static const char* const kNames[] = {"?", "SIZE", "DEFAULT", "CONVERT", "MERGE"};
  return mode <= 4 ? kNames[mode] : std::to_string(mode);
}

// The block of a device mode that is this driver's and holds a block the
// plug-in wrote (its size and signature); null otherwise.
const BYTE* PluginBlockOf(const DEVMODEW* dm, const Plugin& plugin, DWORD size) {
  // dmDriverExtra lies before dmFields, so a dmSize that reaches dmFields covers it. The private
  // part must hold at least the 12-byte driver header and the 12-byte plug-in header, 24 bytes,
  // before either is read.
  if (!dm || dm->dmSize < offsetof(DEVMODEW, dmFields) ||
      dm->dmDriverExtra < kUniDrvPrivHeader + sizeof(OEM_DMEXTRAHEADER)) {
    Log("the input device mode is not this driver's");
    return nullptr;
  }
  // The private part starts where dmSize says the public part ends, not at sizeof(DEVMODEW), so a
  // public part of another length is handled as well. The headers are copied out because this
  // address need not be aligned for them.
  const BYTE* priv = reinterpret_cast<const BYTE*>(dm) + dm->dmSize;
  UNIDRV_PRIVATE_HEADER header;
  std::memcpy(&header, priv, sizeof header);
  if (header.dwSignature != kUniDrvPrivSignature) {
    Log("the input device mode is not this driver's");
    return nullptr;
  }
  OEM_DMEXTRAHEADER block;
  std::memcpy(&block, priv + kUniDrvPrivHeader, sizeof block);
  // The block must have exactly the expected size and this plug-in's signature, and the private
  // part must contain it: for a size of 100 the header says 100 and dmDriverExtra is at least 112.
  if (block.dwSize != size || block.dwSignature != plugin.Signature() ||
      dm->dmDriverExtra < kUniDrvPrivHeader + size) {
    Log("the input plug-in block has a wrong header: defaulted");
    return nullptr;
  }
  return priv + kUniDrvPrivHeader;
}

// The size of the device mode the driver answers: its public part, its
// private header and the plug-in's block; 0 without the plug-in.
DWORD DevModeSize(HANDLE printer) {
  Plugin plugin(printer);
  if (!plugin.Ui()) return 0;
  OEMDMPARAM param{};
  param.cbSize = sizeof param;
  param.hPrinter = printer;
  param.hModule = plugin.Module();
  const HRESULT hr = plugin.Ui()->DevMode(OEMDM_SIZE, &param);
  Logged("DevMode(SIZE)", hr, ", " + std::to_string(param.cbBufSize) + " bytes");
  // dmDriverExtra is a 16-bit field and has to hold the private header too, so the block may take
  // at most 65535 - 12 = 65523 bytes. BuildDevMode keeps the same limits.
  if (FAILED(hr) || param.cbBufSize < sizeof(OEM_DMEXTRAHEADER) ||
      param.cbBufSize > 0xFFFF - kUniDrvPrivHeader)
    return 0;
  return static_cast<DWORD>(sizeof(DEVMODEW) + kUniDrvPrivHeader + param.cbBufSize);
}

// Builds the device mode the driver answers: SIZE, DEFAULT, then CONVERT
// or MERGE of the input's block when it has one. Empty when the plug-in
// cannot be had or refuses.
std::vector<BYTE> BuildDevMode(HANDLE printer, const std::u16string& device, const DEVMODEW* input,
                               bool convert) {
  Plugin plugin(printer);
  if (!plugin.Ui()) return {};
  OEMDMPARAM param{};
  param.cbSize = sizeof param;
  param.hPrinter = printer;
  param.hModule = plugin.Module();
  HRESULT hr = plugin.Ui()->DevMode(OEMDM_SIZE, &param);
  Logged("DevMode(SIZE)", hr, ", " + std::to_string(param.cbBufSize) + " bytes");
  const DWORD size = param.cbBufSize;
  if (FAILED(hr) || size < sizeof(OEM_DMEXTRAHEADER) || size > 0xFFFF - kUniDrvPrivHeader)
    return {};

  // The defaults lie underneath: an input with a shorter public part overwrites as many bytes as
  // its dmSize says, and the fields after that keep their default values.
  DEVMODEW publicIn = DefaultPublic(device);
  if (input && input->dmSize >= offsetof(DEVMODEW, dmFields))
    std::memcpy(&publicIn, input, std::min<size_t>(input->dmSize, sizeof publicIn));
  // Set after the copy, which may have brought in the input's own sizes. Both fields must describe
  // the buffer built here, not the one that came in.
  publicIn.dmSize = sizeof(DEVMODEW);
  publicIn.dmDriverExtra = static_cast<WORD>(kUniDrvPrivHeader + size);
  std::vector<BYTE> out(sizeof(DEVMODEW) + kUniDrvPrivHeader + size, 0);
  std::memcpy(out.data(), &publicIn, sizeof publicIn);
  const UNIDRV_PRIVATE_HEADER header{kUniDrvPrivSignature, kUniDrvPrivVersion, 0, size};
  std::memcpy(out.data() + sizeof(DEVMODEW), &header, sizeof header);
  std::vector<BYTE> block(size, 0);  // the plug-in's working copies, aligned
  // The plug-in reads the public part from publicIn and writes its changes straight into `out`.
  // Its private block goes to a buffer of its own and is copied in at the end.
  param.pPublicDMIn = &publicIn;
  param.pPublicDMOut = reinterpret_cast<DEVMODEW*>(out.data());
  param.pOEMDMOut = block.data();
  param.cbBufSize = size;
  // DEFAULT comes first in any case, so the block is filled before an input is converted or merged
  // over it, and it stands as the answer when the input has no usable block.
  hr = plugin.Ui()->DevMode(OEMDM_DEFAULT, &param);
  Logged("DevMode(DEFAULT)", hr);
  if (FAILED(hr)) return {};
  if (input) {
    if (const BYTE* in = PluginBlockOf(input, plugin, size)) {
      // A copy of the input's block, since its place behind the public part need not be aligned
      // for the plug-in's fields and the caller's buffer should not be written.
      std::vector<BYTE> inBlock(in, in + size);
      OEM_DMEXTRAHEADER inHeader;
      std::memcpy(&inHeader, inBlock.data(), sizeof inHeader);
      // MERGE is for a block whose version equals the plug-in's. With a block of version 1 and a
      // plug-in of version 2, or when the caller asks for a conversion, the mode is CONVERT.
      const DWORD mode =
          convert || inHeader.dwVersion != plugin.Version() ? OEMDM_CONVERT : OEMDM_MERGE;
      param.pOEMDMIn = inBlock.data();
      hr = plugin.Ui()->DevMode(mode, &param);
      Logged("DevMode(" + ModeName(mode) + ")", hr);
      if (FAILED(hr)) return {};
    }
  }
  // Done after the last plug-in call, since DEFAULT and then CONVERT or MERGE write to `block`;
  // copied any earlier, their results would be missing from the answer.
  std::memcpy(out.data() + sizeof(DEVMODEW) + kUniDrvPrivHeader, block.data(), size);
  return out;
}

BOOL ConvertDevMode(LPWSTR printerName, DEVMODEW* in, DEVMODEW* out, LONG* size, DWORD mode) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (mode != CDM_DRIVER_DEFAULT && mode != CDM_CONVERT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  OpenedPrinter printer(printerName);
  if (!printer.handle) return FALSE;
  // Without a buffer this is a question for the size: it goes out through `size`, and the call
  // still answers FALSE with ERROR_INSUFFICIENT_BUFFER.
  if (!out || *size <= 0) {
    const DWORD needed = DevModeSize(printer.handle);
    if (needed == 0) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    *size = static_cast<LONG>(needed);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // For CDM_DRIVER_DEFAULT the input is left out even if one was given. The last argument asks for
  // CONVERT also when the versions match.
  const std::vector<BYTE> dm =
      BuildDevMode(printer.handle, KvWide(printerName), mode == CDM_CONVERT ? in : nullptr, true);
  if (dm.empty()) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // A buffer that is too small is not written at all; the caller learns the needed size and can
  // call again.
  if (*size < static_cast<LONG>(dm.size())) {
    *size = static_cast<LONG>(dm.size());
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(out, dm.data(), dm.size());
  *size = static_cast<LONG>(dm.size());
  return TRUE;
}

bool RunHeadlessSheet(HANDLE printer, const std::u16string& device, DWORD mode,
                      std::vector<BYTE>* devmode);

LONG DrvDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) {
  if (info) return -1;  // the property sheets arrive with the pages
  auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lParam);
  if (!header || !header->hPrinter) return -1;
  const std::u16string device = header->pszPrinterName ? KvWide(header->pszPrinterName) : u"";
  // Without an output buffer the answer is the size in bytes. A size of 0 means the plug-in could
  // not be had or refused, and becomes -1.
  if (!(header->fMode & DM_OUT_BUFFER) || !header->pdmOut) {
    const DWORD size = DevModeSize(header->hPrinter);
    return size ? static_cast<LONG>(size) : -1;
  }
  // pdmIn counts when the mode flag names it; a pointer without the flag is ignored and the
  // defaults are used.
  const DEVMODEW* input = (header->fMode & DM_IN_BUFFER) ? header->pdmIn : nullptr;
  std::vector<BYTE> dm = BuildDevMode(header->hPrinter, device, input, false);
  if (dm.empty()) return -1;
  // No window here: a prompt runs the document sheet without one, and its
  // Apply gives the device mode.
  if ((header->fMode & DM_IN_PROMPT) &&
      !RunHeadlessSheet(header->hPrinter, device, OEMCUIP_DOCPROP, &dm))
    return -1;
  if (header->cbOut && header->cbOut < dm.size()) return -1;
  std::memcpy(header->pdmOut, dm.data(), dm.size());
  return kIdOk;
}

// Answers how many entries the list has and, with a buffer, writes them; the buffer must have room
// for that many. The lock is held during the copy so that a setter cannot change the list midway.
// An index it does not know gives -1 as a DWORD.
DWORD OwnCapability(WORD index, void* output) {
  DriverState& s = State();
  std::lock_guard lock(s.fMutex);
  const KvUniDriverList* list = nullptr;
  bool names = false;
  size_t chars = 0;
  switch (index) {
    case DC_BINS:
    case DC_BINNAMES:
      list = &s.fBins;
      names = index == DC_BINNAMES;
      chars = 24;
      break;
    case DC_PAPERSIZE:
      if (output)
        for (size_t i = 0; i < s.fPapers.fSizes.size(); ++i) {
          // A size goes out as two LONGs, so entry i starts at byte 8 * i.
          const LONG size[2] = {s.fPapers.fSizes[i].first, s.fPapers.fSizes[i].second};
          std::memcpy(static_cast<BYTE*>(output) + 8 * i, size, 8);
        }
      return static_cast<DWORD>(s.fPapers.fSizes.size());
    case DC_PAPERS:
    case DC_PAPERNAMES:
      list = &s.fPapers;
      names = index == DC_PAPERNAMES;
      chars = 64;
      break;
    case DC_MEDIATYPES:
    case DC_MEDIATYPENAMES:
      list = &s.fMedia;
      names = index == DC_MEDIATYPENAMES;
      chars = 64;
      break;
    default:
      return static_cast<DWORD>(-1);
  }
  const size_t n = names ? list->fNames.size() : list->fIds.size();
  if (output) {
    for (size_t i = 0; i < n; ++i) {
      if (names) {
        auto* entry = static_cast<WCHAR*>(output) + i * chars;
        // A name fills a field of fixed width, 24 characters for bins and 64 for the others. The
        // field is zeroed and the name cut one short, so a bin name of 30 characters ends after 23
        // with its terminator in place.
        std::memset(entry, 0, chars * sizeof(WCHAR));
        const std::u16string name = list->fNames[i].substr(0, chars - 1);
        std::memcpy(entry, name.c_str(), name.size() * sizeof(WCHAR));
      } else if (index == DC_MEDIATYPES) {
        // Media ids are stored as WORDs but go out as DWORDs, unlike bin and paper ids: the third
        // media type starts at byte 8, the third bin at byte 4.
        const DWORD id = list->fIds[i];
        std::memcpy(static_cast<BYTE*>(output) + 4 * i, &id, 4);
      } else {
        std::memcpy(static_cast<BYTE*>(output) + 2 * i, &list->fIds[i], 2);
      }
    }
  }
  return static_cast<DWORD>(n);
}

// The plug-in's block of a device mode of this driver, at the size its own
// header gives within the private part; null for any other device mode.
const BYTE* CapabilityBlockOf(const DEVMODEW* dm, const Plugin& plugin) {
  // Unlike PluginBlockOf this trusts no size from outside: the block's own header gives it, so
  // DevMode(SIZE) need not be called first. The log stays silent as well, because a device mode
  // without a block is acceptable here.
  if (!dm || dm->dmSize < offsetof(DEVMODEW, dmFields) ||
      dm->dmDriverExtra < kUniDrvPrivHeader + sizeof(OEM_DMEXTRAHEADER))
    return nullptr;
  const BYTE* priv = reinterpret_cast<const BYTE*>(dm) + dm->dmSize;
  UNIDRV_PRIVATE_HEADER header;
  std::memcpy(&header, priv, sizeof header);
  OEM_DMEXTRAHEADER block;
  std::memcpy(&block, priv + kUniDrvPrivHeader, sizeof block);
  // The subtraction cannot go below zero, since the test above asked for at least both headers.
  // With dmDriverExtra 112 the block may claim from 12 to 100 bytes.
  if (header.dwSignature != kUniDrvPrivSignature || block.dwSignature != plugin.Signature() ||
      block.dwSize < sizeof block || block.dwSize > dm->dmDriverExtra - kUniDrvPrivHeader)
    return nullptr;
  return priv + kUniDrvPrivHeader;
}

DWORD DrvDeviceCapabilities(HANDLE printer, LPWSTR device, WORD index, void* output,
                            DEVMODEW* devMode) {
  // The driver's lists are written to `output` first; the plug-in then gets that buffer and the
  // count and can change or extend both.
  const DWORD own = OwnCapability(index, output);
  Plugin plugin(printer);
  if (!plugin.Ui()) return own;
  DWORD result = own;
  // The application's device mode, or the printer's own when it gives none.
  std::vector<BYTE> stored;
  // `stored` is declared outside this block because pDevMode points into it and is still used by
  // the plug-in call below.
  if (!devMode) {
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    stored.resize(needed);
    if (needed >= sizeof(PRINTER_INFO_2W) &&
        GetPrinterW(printer, 2, stored.data(), needed, &needed))
      devMode = reinterpret_cast<PRINTER_INFO_2W*>(stored.data())->pDevMode;
  }
  void* block = const_cast<BYTE*>(CapabilityBlockOf(devMode, plugin));
  // The result code is logged and has no say in the answer: `result` starts as the driver's own
  // count, so a plug-in that leaves it alone keeps that count.
  const HRESULT hr = plugin.Ui()->DeviceCapabilities(nullptr, printer, device, index, output,
                                                     devMode, block, own, &result);
  Logged("DeviceCapabilities(" + std::to_string(index) + ")", hr,
         ", " + std::to_string(static_cast<LONG>(result)));
  return result;
}

int DrvDocumentEvent(HANDLE printer, HDC dc, int event, ULONG cbIn, void* in, ULONG cbOut,
                     void* out) {
  Plugin plugin(printer);
  if (!plugin.Ui()) return DOCUMENTEVENT_UNSUPPORTED;
  // The driver itself filters nothing: a filter the plug-in leaves is no filter.
  INT result =
      event == DOCUMENTEVENT_QUERYFILTER ? DOCUMENTEVENT_UNSUPPORTED : DOCUMENTEVENT_SUCCESS;
  const HRESULT hr = plugin.Ui()->DocumentEvent(printer, dc, event, cbIn, in, cbOut, out, &result);
  Logged("DocumentEvent(" + std::to_string(event) + ")", hr, ", result " + std::to_string(result));
  // For the filter query a failure overrides whatever was written to `result`. For other events
  // the value stands, even when the plug-in fails.
  if (FAILED(hr) && event == DOCUMENTEVENT_QUERYFILTER) return DOCUMENTEVENT_UNSUPPORTED;
  return result;
}

BOOL DrvPrinterEvent(LPWSTR printerName, int event, DWORD flags, LPARAM lParam) {
  OpenedPrinter printer(printerName);
  if (!printer.handle) return FALSE;
  Plugin plugin(printer.handle);
  if (!plugin.Ui()) return FALSE;
  const HRESULT hr = plugin.Ui()->PrinterEvent(printerName, event, flags, lParam);
  Logged("PrinterEvent(" + std::to_string(event) + ")", hr);
  // TRUE says that the plug-in was reached; what it answered is found in the log alone.
  return TRUE;
}

// The device sheet without a window, applied; the printer's settings of
// the device sheet are kept for its next sheets.
BOOL DrvPrinterProperties(HWND, HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  if (needed < sizeof(PRINTER_INFO_2W) || !GetPrinterW(printer, 2, info.data(), needed, &needed))
    return FALSE;
  const auto* i2 = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
  if (!i2->pPrinterName) return FALSE;
  const std::u16string device = KvWide(i2->pPrinterName);
  // The stored device mode goes through BuildDevMode first, because KvUniSheet::Open refuses one
  // without a valid plug-in block. This way a printer whose device mode has none still gets a
  // sheet, with defaults.
  std::vector<BYTE> dm = BuildDevMode(printer, device, i2->pDevMode, false);
  // The sheet's device mode stays local and is dropped here. What lasts are the settings that
  // RunHeadlessSheet writes to the printer's data.
  return !dm.empty() && RunHeadlessSheet(printer, device, OEMCUIP_PRNPROP, &dm);
}

BOOL DrvUpgradePrinter(DWORD level, LPBYTE info) {
  // Both levels begin with the printer's name.
  const auto* record = reinterpret_cast<const DRIVER_UPGRADE_INFO_1W*>(info);
  if (!record || !record->pPrinterName) return FALSE;
  OpenedPrinter printer(record->pPrinterName);
  if (!printer.handle) return FALSE;
  Plugin plugin(printer.handle);
  if (!plugin.Ui()) return FALSE;
  const HRESULT hr = plugin.Ui()->UpgradePrinter(level, info);
  Logged("UpgradePrinter(" + std::to_string(level) + ")", hr);
  return TRUE;
}

// The device sheet's settings the printer keeps: one text per feature
// keyword, the selected option's keyword.
constexpr char16_t kDeviceSettingsKey[] = u"KvUniDeviceSettings";

// Puts the printer's saved choices into the features as their selections, before the items are
// made from them. It changes the description it is given, so Open passes a copy and not the shared
// one.
void RestoreDeviceSettings(HANDLE printer, KvUniDescription* description) {
  for (KvUniFeature& f : description->fFeatures) {
    if (!(f.fSheets & OEMCUIP_PRNPROP) || f.fKeyword.empty()) continue;
    // Zeroed, and offered to the call two bytes short, 510 of 512, so the text ends with a
    // terminator even if the stored value has none.
    WCHAR text[256] = {};
    DWORD type = 0, needed = 0;
    const std::u16string keyword = KvFromUtf8(f.fKeyword);
    if (GetPrinterDataExW(printer, kDeviceSettingsKey, keyword.c_str(), &type,
                          reinterpret_cast<BYTE*>(text), sizeof text - 2, &needed) != ERROR_SUCCESS)
      continue;
    // The text is matched by keyword, not by position, so a changed order of options does no harm.
    // If no option has that keyword, the description's own selection stays.
    for (size_t o = 0; o < f.fOptions.size(); ++o)
      if (KvFromUtf8(f.fOptions[o].fKeyword) == KvWide(text)) f.fSelection = static_cast<LONG>(o);
  }
}

}  // namespace

// Holds what the plug-in is given pointers to: the public part, its block, its items and the
// device name. Their buffers must not be reallocated while the sheet is open. Moving the
// unique_ptr is fine, as the Impl itself stays in place. fPlugin is declared first and so
// destroyed last, which keeps the module loaded until the other members are gone.
struct KvUniSheet::Impl {
  explicit Impl(HANDLE printer) : fPlugin(printer), fHeap(HeapCreate(0, 0, 0)) {}
  // The driver's heap of the sheet goes with it, and whatever the plug-in
  // allocated from it.
  ~Impl() {
    // The page goes first, while fNotify, whose address it was given, still exists.
    kvwin::DestroyOptionItemPage(fPage);
    HeapDestroy(fHeap);
  }
  Plugin fPlugin;
  HWND fPage = nullptr;
  std::function<LONG(UINT)> fNotify;
  bool fEnded = false;
  bool fApplied = false;
  HANDLE fHeap;
  std::unique_ptr<KvUniItems> fItems;
  std::vector<OPTITEM> fPluginItems;
  DEVMODEW fPublic{};
  std::vector<BYTE> fBlock;
  std::u16string fDevice;
};

KvUniSheet::KvUniSheet(std::unique_ptr<Impl> impl) : fImpl(std::move(impl)) {}
KvUniSheet::~KvUniSheet() = default;
KvUniItems& KvUniSheet::Items() { return *fImpl->fItems; }
OEMCUIPPARAM& KvUniSheet::Param() { return *fImpl->fItems->Param(); }

HWND KvUniSheet::PageWindow() const { return fImpl->fPage; }
bool KvUniSheet::Ended() const { return fImpl->fEnded; }
bool KvUniSheet::Applied() const { return fImpl->fApplied; }

namespace {

// The plug-in's item callback as the common page calls it.
LONG CallItemCallback(OEMCUIPPARAM& p, HWND page, WORD reason, OPTITEM* item, LONG oldSelection) {
  // Without a callback the answer is -1, which Event passes on without running the page's loop.
  if (!p.OEMCUIPCallback) return -1;
  CPSUICBPARAM cb{};
  cb.cbSize = sizeof cb;
  cb.Reason = reason;
  // The record carries the driver's item list and not the plug-in's. `item` is the one concerned,
  // and null for events of the page as a whole.
  cb.pOptItem = p.pDrvOptItems;
  cb.cOptItem = static_cast<WORD>(p.cDrvOptItems);
  cb.pCurItem = item;
  cb.OldSel = oldSelection;
  cb.hDlg = page;
  return p.OEMCUIPCallback(&cb, &p);
}

}  // namespace

LONG KvUniSheet::Event(WORD reason, OPTITEM* item, LONG oldSelection) {
  const LONG action = CallItemCallback(Param(), fImpl->fPage, reason, item, oldSelection);
  if (action == -1) return action;
  // The page's loop runs after the callback, until the sheet has ended. A true answer marks the
  // end; later events still reach the callback but do not enter the loop again.
  if (!fImpl->fEnded && fImpl->fPage && kvwin::RunOptionItemPageLoop(fImpl->fPage)) {
    fImpl->fEnded = true;
    HWND window = GetParent(fImpl->fPage);
    Log(std::string("the sheet's loop took WM_QUIT: the sheet ends ") +
        (fImpl->fApplied ? "applied" : "without applying") +
        (window && !IsWindowVisible(window) ? ", its window hidden" : ""));
  }
  return action;
}

// The page's notifications from the sheet reach the plug-in's callback
// with the reasons the common page gives them.
LONG KvUniSheet::PageNotified(UINT code) {
  static const struct {
    UINT fCode;
    WORD fReason;
    const char* fName;
  } kReasons[] = {{PSN_SETACTIVE, CPSUICB_REASON_SETACTIVE, "PSN_SETACTIVE"},
                  {PSN_KILLACTIVE, CPSUICB_REASON_KILLACTIVE, "PSN_KILLACTIVE"},
                  {PSN_APPLY, CPSUICB_REASON_APPLYNOW, "PSN_APPLY"}};
  const auto* entry = std::find_if(std::begin(kReasons), std::end(kReasons),
                                   [code](const auto& r) { return r.fCode == code; });
  // Codes outside the table are accepted without telling the plug-in.
  if (entry == std::end(kReasons)) return 0;
  // Set before the callback runs and whatever it answers, so that Event, when the loop ends the
  // sheet, can already say whether it was applied.
  if (code == PSN_APPLY) fImpl->fApplied = true;
  const LONG action = CallItemCallback(Param(), fImpl->fPage, entry->fReason, nullptr, 0);
  if (action != -1)
    Log(std::string("the page takes ") + entry->fName + ": callback action " +
        std::to_string(action));
  return 0;
}

LONG KvUniSheet::FontInstaller(HWND__* parent, DWORD flags) {
  IPrintOemUI2* ui = fImpl->fPlugin.Ui();
  if (!ui) return E_FAIL;
  OEMCUIPPARAM& p = Param();
  // The record lives on this stack, so it is good for the length of the call. It passes on the
  // sheet's heap, so what the plug-in allocates there is freed with the sheet.
  OEMFONTINSTPARAM param{sizeof param, p.hPrinter, p.hModule, fImpl->fHeap, flags, nullptr};
  const HRESULT hr = ui->FontInstallerDlgProc(parent, 0, 0, reinterpret_cast<LPARAM>(&param));
  Logged("FontInstallerDlgProc", hr);
  return hr;
}

// Builds the same layout as BuildDevMode from the sheet's present state. fBlock was cut in Open to
// the input's dmDriverExtra less 12, so the extra size copied with the public part still fits the
// block appended here.
std::vector<BYTE> KvUniSheet::DevMode() const {
  std::vector<BYTE> out(sizeof(DEVMODEW) + kUniDrvPrivHeader + fImpl->fBlock.size(), 0);
  std::memcpy(out.data(), &fImpl->fPublic, sizeof(DEVMODEW));
  const UNIDRV_PRIVATE_HEADER header{kUniDrvPrivSignature, kUniDrvPrivVersion, 0,
                                     static_cast<DWORD>(fImpl->fBlock.size())};
  std::memcpy(out.data() + sizeof(DEVMODEW), &header, sizeof header);
  std::memcpy(out.data() + sizeof(DEVMODEW) + kUniDrvPrivHeader, fImpl->fBlock.data(),
              fImpl->fBlock.size());
  return out;
}

namespace {

// The sheet whose pages run now, for the sheet's function.
struct PagesRun {
  IPrintOemUI2* ui;
  DWORD mode;
  OEMUIPSPARAM param;
};
// PagesFunction is a plain function started with a zero parameter, so the run reaches it this way.
// Being thread-local, it lets different threads run pages at once without seeing each other's
// record.
thread_local PagesRun* gPagesRun = nullptr;

LONG PagesFunction(PROPSHEETUI_INFO* info, LPARAM lParam) {
  PagesRun* run = gPagesRun;
  if (!run || !info) return -1;
  // The driver's record goes with INIT; later reasons bring back what
  // the function answered then.
  const LPARAM param =
      info->Reason == PROPSHEETUI_REASON_INIT ? reinterpret_cast<LPARAM>(&run->param) : lParam;
  const HRESULT hr = run->mode == OEMCUIP_DOCPROP ? run->ui->DocumentPropertySheets(info, param)
                                                  : run->ui->DevicePropertySheets(info, param);
  // A failed call gives -1; otherwise the plug-in's answer is taken from info->Result, not from
  // its HRESULT.
  return SUCCEEDED(hr) ? static_cast<LONG>(info->Result) : -1;
}

}  // namespace

LONG KvUniSheet::RunPages(DWORD mode) {
  IPrintOemUI2* ui = fImpl->fPlugin.Ui();
  // One run at a time on a thread: a nested one would replace the record that the outer run's
  // later calls still need.
  if (!ui || gPagesRun) return -1;
  OEMCUIPPARAM& p = Param();
  PagesRun run{ui, mode, {}};
  run.param.cbSize = sizeof run.param;
  run.param.poemuiobj = p.poemuiobj;
  run.param.hPrinter = p.hPrinter;
  run.param.pPrinterName = p.pPrinterName;
  run.param.hModule = fImpl->fPlugin.Module();
  run.param.hOEMHeap = p.hOEMHeap;
  run.param.pPublicDM = p.pPublicDM;
  run.param.pOEMDM = p.pOEMDM;
  run.param.pOEMUserData = p.pOEMUserData;
  gPagesRun = &run;
  DWORD result = 0;
  const LONG ran = CommonPropertySheetUIW(nullptr, &PagesFunction, 0, &result);
  // Cleared as soon as the pages return, because `run` is a local. Left set, it would point to a
  // dead record and make the next RunPages on this thread answer -1.
  gPagesRun = nullptr;
  return ran > 0 ? static_cast<LONG>(result) : -1;
}

std::unique_ptr<KvUniSheet> KvUniSheet::Open(HANDLE printer, const std::u16string& device,
                                             DWORD mode, const std::vector<BYTE>& devmode) {
  auto impl = std::make_unique<Impl>(printer);
  {
    DriverState& s = State();
    std::lock_guard lock(s.fMutex);
    if (!s.fDescription) {
      // Pushed directly and not through Log, which would try to take the mutex that this block
      // already holds.
      s.fLog.push_back("the driver has no printer description");
      return nullptr;
    }
    // The saved settings change this copy, so one printer's choices do not show in another's
    // sheet, and a description set later leaves an open sheet alone.
    KvUniDescription description = *s.fDescription;
    RestoreDeviceSettings(printer, &description);
    impl->fItems = description.MakeItems(mode);
  }
  IPrintOemUI2* ui = impl->fPlugin.Ui();
  if (!ui) return nullptr;
  const DEVMODEW* input = devmode.size() >= sizeof(DEVMODEW)
                              ? reinterpret_cast<const DEVMODEW*>(devmode.data())
                              : nullptr;
  impl->fDevice = device;
  impl->fPublic = DefaultPublic(device);
  if (input) std::memcpy(&impl->fPublic, input, sizeof(DEVMODEW));
  const BYTE* block = nullptr;
  DWORD size = 0;
  // The vector must really contain the private part that dmDriverExtra claims before PluginBlockOf
  // looks into it. With 112 extra bytes the size is 100 and the block's header must say 100 too,
  // so the block has to fill the private part exactly.
  if (input && input->dmDriverExtra >= kUniDrvPrivHeader + sizeof(OEM_DMEXTRAHEADER) &&
      devmode.size() >= sizeof(DEVMODEW) + input->dmDriverExtra) {
    size = input->dmDriverExtra - kUniDrvPrivHeader;
    block = PluginBlockOf(input, impl->fPlugin, size);
  }
  // Unlike BuildDevMode, Open does not fall back to defaults; the headless callers get theirs from
  // BuildDevMode before they come here.
  if (!block) {
    Log("the sheet needs a device mode of this driver");
    return nullptr;
  }
  impl->fBlock.assign(block, block + size);

  // The pointers set below lead into the Impl, so the plug-in may use them as long as the sheet
  // exists. What it writes to the public part or its block is what DevMode() later returns.
  OEMCUIPPARAM& p = *impl->fItems->Param();
  p.hPrinter = printer;
  p.pPrinterName = impl->fDevice.data();
  p.hModule = impl->fPlugin.Module();
  p.pPublicDM = &impl->fPublic;
  p.pOEMDM = impl->fBlock.data();
  p.hOEMHeap = impl->fHeap;
  p.dwFlags = 0;
  const char* name = mode == OEMCUIP_DOCPROP ? "document" : "device";
  // First of two calls: the plug-in says in cOEMOptItems how many items it wants, and the driver
  // provides room for them before the second call.
  HRESULT hr = ui->CommonUIProp(mode, &p);
  Logged(std::string("CommonUIProp(") + name + ", count)", hr,
         ", " + std::to_string(p.cOEMOptItems) + " items");
  if (FAILED(hr)) return nullptr;
  // The fill call always carries a buffer, also for no items: its presence
  // tells the plug-in which call this is.
  impl->fPluginItems.assign(std::max<DWORD>(p.cOEMOptItems, 1), OPTITEM{});
  for (OPTITEM& item : impl->fPluginItems) item.cbSize = sizeof item;
  p.pOEMOptItems = impl->fPluginItems.data();
  hr = ui->CommonUIProp(mode, &p);
  Logged(std::string("CommonUIProp(") + name + ", fill)", hr);
  if (FAILED(hr)) return nullptr;
  std::unique_ptr<KvUniSheet> sheet(new KvUniSheet(std::move(impl)));
  // The sheet's window with its option-item page, made once the plug-in
  // has filled the items.
  Impl& made = *sheet->fImpl;
  // The raw pointer is good because the function belongs to the Impl that the sheet owns, and the
  // page it serves is destroyed with that Impl.
  made.fNotify = [raw = sheet.get()](UINT code) { return raw->PageNotified(code); };
  made.fPage = kvwin::CreateOptionItemPage(
      device + (mode == OEMCUIP_DOCPROP ? u" Document Properties" : u" Properties"), &made.fNotify);
  return sheet;
}

// Also replaces the three lists, so bins, papers or media set separately have to be set again
// afterwards. Sheets already open keep the copy they were made from.
void KvUniDriverSetDescription(const KvUniDescription& description) {
  std::lock_guard lock(State().fMutex);
  State().fDescription = std::make_unique<KvUniDescription>(description);
  State().fBins = description.fBins;
  State().fPapers = description.fPapers;
  State().fMedia = description.fMedia;
}

void KvRegisterUniversalDriverUI(std::u16string_view configFile) {
  // The casts drop the parameter lists, so a changed entry point is not checked against its
  // callers and both sides must be altered together.
  KvRegisterModule(
      configFile,
      {{"DrvConvertDevMode", reinterpret_cast<FARPROC>(&ConvertDevMode)},
       {"DrvDocumentPropertySheets", reinterpret_cast<FARPROC>(&DrvDocumentPropertySheets)},
       {"DrvDeviceCapabilities", reinterpret_cast<FARPROC>(&DrvDeviceCapabilities)},
       {"DrvDocumentEvent", reinterpret_cast<FARPROC>(&DrvDocumentEvent)},
       {"DrvPrinterEvent", reinterpret_cast<FARPROC>(&DrvPrinterEvent)},
       {"DrvUpgradePrinter", reinterpret_cast<FARPROC>(&DrvUpgradePrinter)},
       {"PrinterProperties", reinterpret_cast<FARPROC>(&DrvPrinterProperties)}});
}

void KvInstallUniversalPrinter(const std::u16string& printer, const std::u16string& port,
                               const std::u16string& driverDirectory,
                               const std::u16string& plugin) {
  KvInstallUniversalPrinterWith(printer, port, driverDirectory, plugin, {});
}

void KvInstallUniversalPrinterWith(const std::u16string& printer, const std::u16string& port,
                                   const std::u16string& driverDirectory,
                                   const std::u16string& plugin,
                                   const std::vector<std::u16string>& moreFiles,
                                   const std::u16string& monitor) {
  KvPrinterSetup setup;
  setup.fName = printer;
  setup.fPort = port;
  KvInstallUniversalPrinterOn(setup, driverDirectory, plugin, moreFiles, monitor);
}

void KvInstallUniversalPrinterOn(const KvPrinterSetup& printer,
                                 const std::u16string& driverDirectory,
                                 const std::u16string& plugin,
                                 const std::vector<std::u16string>& moreFiles,
                                 const std::u16string& monitor) {
  const std::u16string configFile = driverDirectory + u"\\unidrvui.dll";
  // Registered under the very path that the driver record names below as its configuration file,
  // before the driver and the printer are added.
  KvRegisterUniversalDriverUI(configFile);
  KvDriverSetup driver;
  driver.fName = u"Kelvane Universal";
  driver.fDriverPath = driverDirectory + u"\\unidrv.dll";
  driver.fDataFile = driverDirectory + u"\\kvuni.gpd";
  driver.fConfigFile = configFile;
  KvDriverExtra extra;
  // PluginPath later searches this list for a name that begins with "kvoemui.", so `plugin` must
  // be a plain file name of that form. It comes first and therefore wins over a similar name among
  // the further files.
  extra.fDependentFiles = {plugin, u"kvsvctab.dll", u"kvpsalign.dll"};
  extra.fDependentFiles.insert(extra.fDependentFiles.end(), moreFiles.begin(), moreFiles.end());
  extra.fMonitor = monitor;
  KvAddPrinterDriver(driver, extra);
  // A copy, because the driver's name is filled in here; one that the caller set is replaced.
  KvPrinterSetup setup = printer;
  setup.fDriver = driver.fName;
  KvAddPrinter(setup);
}

// Replaces the whole list until the next call or the next description; nothing is merged.
void KvUniDriverSetBins(const KvUniDriverList& bins) {
  std::lock_guard lock(State().fMutex);
  State().fBins = bins;
}

void KvUniDriverSetPapers(const KvUniDriverList& papers) {
  std::lock_guard lock(State().fMutex);
  State().fPapers = papers;
}

void KvUniDriverSetMedia(const KvUniDriverList& media) {
  std::lock_guard lock(State().fMutex);
  State().fMedia = media;
}

std::vector<std::string> KvUniDriverTakeLog() {
  std::lock_guard lock(State().fMutex);
  std::vector<std::string> log;
  // The swap empties the shared log under the lock, so a line is handed out once and the next call
  // starts with what came after.
  log.swap(State().fLog);
  return log;
}

namespace {

// The sheet of `mode` on `devmode` without a window: the plug-in fills it,
// the sheet applies, and the device mode becomes what the sheet holds, its
// public part following the public items. The device sheet's settings are
// kept for the printer.
bool RunHeadlessSheet(HANDLE printer, const std::u16string& device, DWORD mode,
                      std::vector<BYTE>* devmode) {
  // The device mode passed in must already carry this plug-in's block, or Open refuses it and
  // `devmode` stays as it was.
  std::unique_ptr<KvUniSheet> sheet = KvUniSheet::Open(printer, device, mode, *devmode);
  if (!sheet) return false;
  // The page becomes active; during the install pass the plug-in applies
  // it there and ends the sheet itself.
  sheet->Event(CPSUICB_REASON_SETACTIVE, nullptr);
  // Apply is left out when the plug-in has both applied and ended the sheet by itself. A sheet
  // that ended without applying still gets it.
  if (!sheet->Ended() || !sheet->Applied()) sheet->Event(CPSUICB_REASON_APPLYNOW, nullptr);
  OEMCUIPPARAM& p = sheet->Param();
  for (DWORD i = 0; i < p.cDrvOptItems && p.pPublicDM; ++i) {
    const OPTITEM& item = p.pDrvOptItems[i];
    // Selections count from 0 and these device mode fields from 1: the second option, Sel 1,
    // becomes dmOrientation 2. The duplex item below follows the same rule.
    if (item.DMPubID == DMPUB_ORIENTATION)
      p.pPublicDM->dmOrientation = static_cast<SHORT>(item.Sel + 1);
    if (item.DMPubID == DMPUB_DUPLEX) p.pPublicDM->dmDuplex = static_cast<SHORT>(item.Sel + 1);
    if (mode != OEMCUIP_PRNPROP || !item.UserData) continue;
    const char* keyword = nullptr;
    // The option's keyword is looked up by the feature keyword whose pointer stands 8 bytes into
    // the item's user data. This offset has to follow any change to the layout of that record.
    std::memcpy(&keyword, reinterpret_cast<const BYTE*>(item.UserData) + 8, sizeof keyword);
    if (!keyword || !*keyword) continue;
    const std::u16string option = KvFromUtf8(sheet->Items().Current(keyword));
    // Written under the key and name that RestoreDeviceSettings reads, so the next sheet starts
    // with this choice. The size counts the terminator: INSTALLED has 9 characters and takes (9 +
    // 1) * 2 = 20 bytes.
    SetPrinterDataExW(printer, kDeviceSettingsKey, KvFromUtf8(keyword).c_str(), REG_SZ,
                      reinterpret_cast<const BYTE*>(option.c_str()),
                      static_cast<DWORD>((option.size() + 1) * sizeof(WCHAR)));
  }
  *devmode = sheet->DevMode();
  return true;
}

}  // namespace
