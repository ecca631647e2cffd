// The library's entry point and its exports: every export marks activity,
// builds the printer key, takes the per-printer object from the driver
// server, calls its operation and hands the object back.
#include "driverui/ui/nt40qddi.h"

#include <array>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "driverui/devmode/devmode.h"
#include "driverui/ext/nraprovider.h"
#include "driverui/os/osfactry.h"
#include "driverui/os/prtkey.h"
#include "driverui/pages/pageentry.h"
#include "driverui/pages/uiutil.h"
#include "driverui/server/drvrsrvr.h"
#include "driverui/server/uiregistry.h"
#include "driverui/ui/gdxvosui.h"
#include "framework/object/os/newhndlr.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/module.h"
#include "platform/win32/session/session.h"
#include "platform/win32/system/ansiinfo.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/thread/synch.h"
#include "support/lebytes.h"

namespace {

void* sModule = nullptr;
uint32_t sApplicationFlags = 0;
unsigned sCodePage = 0;
int sFailingStep = 0;
GLibraryKeeper sKeeper;

// The device contexts that hold a per-printer object, with its id: 16
// buckets by the handle's value.
class DeviceContextTable {
 public:
  // Enters the context; answers the id it held before (0: none).
  uint32_t Enter(HDC dc, uint32_t id) {
    std::lock_guard<std::mutex> lock(fMutex);
    for (Entry& e : Bucket(dc))
      if (e.dc == dc) return std::exchange(e.id, id);
    Bucket(dc).push_back({dc, id});
    ++fCount;
    return 0;
  }
  bool Find(HDC dc, uint32_t* id) {
    std::lock_guard<std::mutex> lock(fMutex);
    for (const Entry& e : Bucket(dc))
      if (e.dc == dc) return *id = e.id, true;
    return false;
  }
  bool Remove(HDC dc, uint32_t* id) {
    std::lock_guard<std::mutex> lock(fMutex);
    auto& bucket = Bucket(dc);
    for (auto it = bucket.begin(); it != bucket.end(); ++it)
      if (it->dc == dc) {
        *id = it->id;
        bucket.erase(it);
        --fCount;
        return true;
      }
    return false;
  }
  bool Empty() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fCount == 0;
  }
  // The ids of every entry, the table left empty.
  std::vector<uint32_t> Clear() {
    std::lock_guard<std::mutex> lock(fMutex);
    std::vector<uint32_t> ids;
    for (auto& bucket : fBuckets) {
      for (const Entry& e : bucket) ids.push_back(e.id);
      bucket.clear();
    }
    fCount = 0;
    return ids;
  }

 private:
  struct Entry {
    HDC dc;
    uint32_t id;
  };
  std::vector<Entry>& Bucket(HDC dc) { return fBuckets[reinterpret_cast<uintptr_t>(dc) % 16]; }
  std::mutex fMutex;
  std::array<std::vector<Entry>, 16> fBuckets;
  size_t fCount = 0;
};
DeviceContextTable sContexts;

constexpr size_t kNewHandlerReserve = 1024;

// The factory of this library: the user-interface build's, making the
// per-printer objects.
class GUIOSFactory : public GNTOSFactory {
 public:
  static GOSFactory* Create() {
    if (!Instance()) SetInstance(new GUIOSFactory());
    return Instance();
  }
  GUISettingsStore* CreatePrinterUI(GPrinterKey* key) override {
    if (!key) return nullptr;
    return new GDXVOSUI(key->GetHandle(), key->GetPrinterName(), key->GetDriverName(),
                        key->GetPortName());
  }
};

// A device mode from outside is read within its declared sizes.
size_t DevModeBytes(const void* dm) {
  if (!dm) return 0;
  const auto* p = static_cast<const uint8_t*>(dm);
  return size_t(LoadU16(p + devmode::kSize)) + LoadU16(p + devmode::kExtra);
}

// A device mode whose declared sizes do not even reach its size fields is
// no device mode.
bool Unreadable(const void* dm) { return dm && DevModeBytes(dm) < devmode::kExtra + 2; }

RWWString Name(const char16_t* text) { return RWWString(text ? text : u""); }

// The per-printer object of one export call.
class Call {
 public:
  explicit Call(GPrinterKey* key) {
    sKeeper.MarkActivity();
    GDriverServer* server = GDriverServer::Instance();
    if (!server) {
      delete key;
      return;
    }
    GUISettingsStore* ui = server->AcquirePrinterObject(key, &fId);
    fObject = dynamic_cast<GDXVOSUI*>(ui);
    if (ui && !fObject) server->ReleasePrinterObject(fId);
  }
  ~Call() {
    if (fObject && fKeep == false)
      if (GDriverServer* server = GDriverServer::Instance()) server->ReleasePrinterObject(fId);
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  GDXVOSUI* operator->() const { return fObject; }
  explicit operator bool() const { return fObject != nullptr; }
  GDXVOSUI* Get() const { return fObject; }
  uint32_t Id() const { return fId; }
  void Keep() { fKeep = true; }

 private:
  GDXVOSUI* fObject = nullptr;
  uint32_t fId = 0;
  bool fKeep = false;
};

GPrinterKey* KeyFromHandle(HANDLE printer, const char16_t* name) {
  return new GPrinterKey(printer, Name(name), 0);
}

// The sheets keep their object from INIT to DESTROY in the record.
LONG SheetCall(PROPSHEETUI_INFO* info, LPARAM param, HANDLE printer,
               int32_t (GDXVOSUI::*operation)(PROPSHEETUI_INFO*, LPARAM)) {
  sKeeper.MarkActivity();
  if (info->Reason == PROPSHEETUI_REASON_INIT) {
    Call call(KeyFromHandle(printer, u""));
    if (!call) return 0;
    call->SetTicket(call.Id());
    call.Keep();
    info->UserData = reinterpret_cast<ULONG_PTR>(call.Get());
    const LONG answer = ((*call.Get()).*operation)(info, param);
    return answer;
  }
  auto* object = reinterpret_cast<GDXVOSUI*>(info->UserData);
  if (!object) return 0;
  const LONG answer = (object->*operation)(info, param);
  if (info->Reason == PROPSHEETUI_REASON_DESTROY) {
    info->UserData = 0;
    if (GDriverServer* server = GDriverServer::Instance())
      server->ReleasePrinterObject(object->GetTicket());
  }
  return answer;
}

void DetachProcess() {
  const std::vector<uint32_t> held = sContexts.Clear();
  if (GDriverServer* server = GDriverServer::Instance()) {
    for (uint32_t id : held) server->ReleasePrinterObject(id);
    server->DropCachedObjects();
    server->Clear();
  }
  GDriverServer::Destroy();
  UnregisterAgentProvider();
  DestroyOSFactory();
  sModule = nullptr;
  sApplicationFlags = 0;
  RemoveReserveNewHandler();
}

bool Step(int step) { return sFailingStep != step; }

}  // namespace

// --- Process-wide values and the keeper -----------------------------------

void* UiModuleHandle() { return sModule; }
uint32_t UiApplicationFlags() { return sApplicationFlags; }
unsigned UiConversionCodePage() { return sCodePage ? sCodePage : GetACP(); }
GOSFactory* UiFactory() { return GOSFactory::Instance(); }
void KvFailAttachStepForTest(int step) { sFailingStep = step; }

void GLibraryKeeper::MarkActivity() {
  std::lock_guard<std::mutex> lock(fMutex);
  fActivity = 1;
}

void GLibraryKeeper::Start(void* module) {
  WCHAR path[260] = {0};
  const DWORD n = GetModuleFileNameW(static_cast<HMODULE>(module), path, 260);
  if (n > 0 && n < 260) StartPath(std::u16string(path, n));
}

void GLibraryKeeper::StartPath(const std::u16string& path) {
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fPath = path;
  }
  TakeAgain();
}

// Takes the reference when none is held, after the keeper that last held
// one has ended (it gave its reference back before it ends, so waiting for
// it needs nothing this thread holds).
void GLibraryKeeper::TakeAgain() {
  HANDLE ended = nullptr;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    if (fHeld) return;
    ended = std::exchange(fThread, nullptr);
  }
  if (ended) {
    WaitForSingleObject(ended, INFINITE);
    CloseHandle(ended);
  }
  std::lock_guard<std::mutex> lock(fMutex);
  if (!fHeld) AcquireLocked();
}

bool GLibraryKeeper::AcquireLocked() {
  if (fPath.empty() || fThread) return false;
  HMODULE held = LoadLibraryW(fPath.c_str());
  if (!held) return false;
  if (!fStop) fStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (fStop) ResetEvent(fStop);
  fHeld = held;
  if (fOwner) CloseHandle(std::exchange(fOwner, nullptr));
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &fOwner, 0,
                       FALSE, DUPLICATE_SAME_ACCESS))
    fOwner = nullptr;
  fThread = fStop ? CreateThread(nullptr, 4096, &GLibraryKeeper::Run, this, 0, nullptr) : nullptr;
  if (!fThread) {
    fHeld = nullptr;
    if (fOwner) CloseHandle(std::exchange(fOwner, nullptr));
    FreeLibrary(held);
    return false;
  }
  return true;
}

DWORD GLibraryKeeper::Run(void* parameter) {
  auto* keeper = static_cast<GLibraryKeeper*>(parameter);
  for (bool leave = false; !leave;) {
    HANDLE owner;
    {
      std::lock_guard<std::mutex> lock(keeper->fMutex);
      owner = keeper->fOwner;
    }
    const HANDLE waits[] = {keeper->fStop, owner};
    const DWORD woke = WaitForMultipleObjects(owner ? 2 : 1, waits, FALSE, kInterval);
    std::lock_guard<std::mutex> lock(keeper->fMutex);
    if (woke == WAIT_OBJECT_0) break;  // stopped
    if (woke != WAIT_TIMEOUT) {
      // The owner has ended: the reference goes at once, unless a document
      // is open, which keeps it as long as it stays open.
      if (!keeper->fDocumentOpen) break;
      if (keeper->fOwner) CloseHandle(std::exchange(keeper->fOwner, nullptr));
      continue;
    }
    // The counter does not go below 0, so that an export after a long
    // document still keeps the library one interval.
    const int32_t v = keeper->fActivity;
    keeper->fActivity = v > 0 ? v - 1 : 0;
    leave = v == 0 && !keeper->fDocumentOpen;
  }
  HMODULE held;
  HANDLE owner;
  {
    std::lock_guard<std::mutex> lock(keeper->fMutex);
    held = std::exchange(keeper->fHeld, nullptr);
    owner = std::exchange(keeper->fOwner, nullptr);
  }
  if (owner) CloseHandle(owner);
  // The last reference may be this one: the thread ends without returning
  // into the library it lets go of.
  if (held) FreeLibraryAndExitThread(held, 0);
  return 0;
}

void GLibraryKeeper::Stop() {
  HANDLE thread;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    thread = fThread;
    if (thread && fStop) SetEvent(fStop);
  }
  if (thread) {
    WaitForSingleObject(thread, INFINITE);
    std::lock_guard<std::mutex> lock(fMutex);
    CloseHandle(fThread);
    fThread = nullptr;
  }
}

void GLibraryKeeper::SetDocumentOpen(bool open) {
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fDocumentOpen = open;
    if (!open) return;
  }
  TakeAgain();
}

int32_t GLibraryKeeper::Activity() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fActivity;
}

bool GLibraryKeeper::Holding() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fHeld != nullptr;
}

GLibraryKeeper& UiLibraryKeeper() { return sKeeper; }

// --- The entry point ------------------------------------------------------

extern "C" BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) {
    DetachProcess();
    return TRUE;
  }
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  sModule = module;
  RegisterDriverUILibraryClasses();
  // 1-4: the factory, the new handler's reserve, the module, the server.
  if (!Step(1) || !GUIOSFactory::Create()) return FALSE;
  if (!Step(2)) return FALSE;
  InstallReserveNewHandler(kNewHandlerReserve);
  GOSFactory::Instance()->SetModuleHandle(module);
  if (!Step(4) || !GDriverServer::Create()) return FALSE;
  // 7: texts are converted in the system's ANSI code page; the host's
  // runtime locale is left as it is.
  sCodePage = GetACP();
  // 8: the keeper learns the library's file.
  sKeeper.Start(module);
  // 9: the calling application's flags, from the library beside this one.
  sApplicationFlags = 0;
  WCHAR own[260] = {0};
  const DWORD n = GetModuleFileNameW(module, own, 260);
  std::u16string path(own, n < 260 ? n : 0);
  const size_t cut = path.find_last_of(u'\\');
  path = (cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1)) +
         u"kvappflags.DLL";
  if (HMODULE flags = LoadLibraryW(path.c_str())) {
    using GetAppFlagsProc = uint32_t (*)();
    if (auto get = reinterpret_cast<GetAppFlagsProc>(GetProcAddress(flags, "GetAppFlags")))
      sApplicationFlags = get();
    FreeLibrary(flags);
  }
  // The network registry agent's provider, for the printer update.
  RegisterAgentProvider();
  return TRUE;
}

// --- The exports ----------------------------------------------------------

extern "C" DWORD DrvDeviceCapabilities(HANDLE printer, LPWSTR device, WORD index, void* output,
                                       DEVMODEW* devMode) {
  if (Unreadable(devMode)) return static_cast<DWORD>(-1);
  Call call(KeyFromHandle(printer, device));
  if (!call) return 0;
  return static_cast<DWORD>(call->DeviceCapabilities(
      printer, device, index, output, reinterpret_cast<uint8_t*>(devMode), DevModeBytes(devMode)));
}

extern "C" LONG DrvDocumentProperties(HWND window, HANDLE printer, LPWSTR device, DEVMODEW* output,
                                      DEVMODEW* input, DWORD mode) {
  if (Unreadable(input)) return -1;
  Call call(KeyFromHandle(printer, device));
  if (!call) return 0;
  return call->DocumentProperties(window, printer, device, reinterpret_cast<uint8_t*>(output),
                                  reinterpret_cast<uint8_t*>(input), DevModeBytes(input), mode);
}

extern "C" LONG DrvAdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR device,
                                              DEVMODEW* output, DEVMODEW* input) {
  if (Unreadable(input)) return 0;
  Call call(KeyFromHandle(printer, device));
  if (!call) return 0;
  return call->AdvancedDocumentProperties(window, printer, device,
                                          reinterpret_cast<uint8_t*>(output),
                                          reinterpret_cast<uint8_t*>(input), DevModeBytes(input));
}

extern "C" BOOL UiPrinterProperties(HWND window, HANDLE printer) {
  Call call(KeyFromHandle(printer, u""));
  if (!call) return 0;
  return call->PrinterProperties(window, printer);
}

extern "C" LONG DrvDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM param) {
  auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info ? info->lParamInit : param);
  if (!header) return -1;
  if (header->cbSize < kDocumentPropertyHeaderSize) return -1;
  if (Unreadable(header->pdmIn)) return -1;
  if (info) return SheetCall(info, param, header->hPrinter, &GDXVOSUI::DocumentPropertySheets);
  Call call(KeyFromHandle(header->hPrinter, u""));
  if (!call) return 0;
  return call->DocumentPropertySheets(nullptr, param);
}

extern "C" LONG DrvDevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM param) {
  if (!info || !info->lParamInit) return -1;
  auto* header = reinterpret_cast<DEVICEPROPERTYHEADER*>(info->lParamInit);
  if (header->cbSize < kDevicePropertyHeaderSize) return -1;
  return SheetCall(info, param, header->hPrinter, &GDXVOSUI::DevicePropertySheets);
}

extern "C" BOOL DrvConvertDevMode(LPWSTR printer, DEVMODEW* input, DEVMODEW* output, LONG* size,
                                  DWORD mode) {
  if (mode == CDM_CONVERT && (Unreadable(input) || Unreadable(output))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Only the conversions set the last error; building the key must not.
  const DWORD before = GetLastError();
  Call call(new GPrinterKey(nullptr, Name(printer), 0));
  SetLastError(before);
  if (!call) return 0;
  return call->ConvertDevMode(printer, reinterpret_cast<uint8_t*>(input), DevModeBytes(input),
                              reinterpret_cast<uint8_t*>(output), size, mode);
}

extern "C" BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* info) {
  if (!info) return 0;
  if (info->cbSize != kDevQueryPrintInfoSize || Unreadable(info->pDevMode)) return 0;
  Call call(KeyFromHandle(info->hPrinter, u""));
  if (!call) return 0;
  return call->DevQueryPrintEx(info);
}

extern "C" BOOL DrvUpgradePrinter(DWORD level, LPBYTE data) {
  const auto* info = reinterpret_cast<const DRIVER_UPGRADE_INFO_1W*>(data);
  if (level != 1 || !info || !info->pPrinterName || !info->pOldDriverDirectory) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Call call(new GPrinterKey(nullptr, Name(info->pPrinterName), 0));
  if (!call) return FALSE;
  return call->UpgradePrinter(level, data);
}

extern "C" BOOL DrvPrinterEvent(LPWSTR printer, int event, DWORD flags, LPARAM param) {
  Call call(new GPrinterKey(nullptr, Name(printer), 0));
  if (!call) return 0;
  return call->PrinterEvent(printer, event, flags, param);
}

extern "C" int DrvDocumentEvent(HANDLE printer, HDC dc, int event, ULONG inSize, void* in,
                                ULONG outSize, void* out) {
  sKeeper.MarkActivity();
  GDriverServer* server = GDriverServer::Instance();
  if (!server) return -1;
  const int which = event & 0xFFFF;
  GDXVOSUI* object = nullptr;
  uint32_t id = 0;
  if (which == 1) {  // DOCUMENTEVENT_CREATEDCPRE
    GUISettingsStore* ui = server->AcquirePrinterObject(KeyFromHandle(printer, u""), &id);
    object = dynamic_cast<GDXVOSUI*>(ui);
    if (!object) {
      if (ui) server->ReleasePrinterObject(id);
      return -1;
    }
    // A context created again gives up the object it held.
    const uint32_t previous = sContexts.Enter(dc, id);
    if (previous != 0) server->ReleasePrinterObject(previous);
    sKeeper.SetDocumentOpen(true);
  } else {
    if (!sContexts.Find(dc, &id)) return -1;
    object = dynamic_cast<GDXVOSUI*>(server->FindPrinterObject(id));
    if (!object) return -1;
  }
  const int answer = object->DocumentEvent(printer, dc, event, inSize, in, outSize, out);
  // A refused or failed creation gets no DELETEDC from GDI: its entry and
  // object go now, as at DELETEDC.
  if ((which == 1 && answer <= 0) || which == 10) {
    if (sContexts.Remove(dc, &id)) server->ReleasePrinterObject(id);
    if (sContexts.Empty()) sKeeper.SetDocumentOpen(false);
  }
  return answer;
}

extern "C" uint32_t KVDrv_RegisterExtension(const char* printer, const char* extension,
                                            int32_t flag) {
  const std::u16string wide =
      KvFromCodePage(UiConversionCodePage(), printer ? std::string_view(printer) : "");
  const std::u16string name =
      KvFromCodePage(UiConversionCodePage(), extension ? std::string_view(extension) : "");
  Call call(new GPrinterKey(nullptr, RWWString(wide.c_str()), 0));
  if (!call) return 1;
  return static_cast<uint16_t>(call->RegisterExtension(RWWString(name.c_str()), flag));
}

extern "C" INT_PTR DlgProcHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                               PageExtensionRecord* record) {
  return GDXVOSUI::DlgProcHook(window, message, wParam, lParam, record);
}

extern "C" UINT PropPageCallback(HWND window, UINT message, PROPSHEETPAGEW* page) {
  return GDXVOSUI::PropPageCallback(window, message, page);
}

extern "C" LONG_PTR NonPropPageSheet(HANDLE, UINT, LPARAM first, LPARAM) { return first; }

// --- The driver's own pages as a page extension -----------------------------

extern "C" uint16_t UI_INTERFACEVERSION() { return UiInterfaceVersion(); }

extern "C" uint16_t UI_INITIALIZE(PageExtensionRecord* record, uint32_t mode) {
  // The pages find their resource module beside this library.
  if (!UIOwnModule()) SetUIOwnModule(static_cast<HMODULE>(sModule));
  return UiInitialize(record, mode);
}

extern "C" uint16_t UI_DESTROY(PageExtensionRecord* record) { return UiDestroy(record); }

extern "C" uint16_t UI_CONFIGTOSETTINGS(PageExtensionRecord* record) {
  return UiConfigToSettings(record);
}

extern "C" uint16_t UI_SETTINGSTOCONFIG(PageExtensionRecord* record) {
  return UiSettingsToConfig(record);
}

// The five entries are also reached by ordinal.
extern "C" {
extern const KvOrdinalEntry KvOrdinalTable[];
const KvOrdinalEntry KvOrdinalTable[] = {{97, "UI_INTERFACEVERSION"},  {98, "UI_INITIALIZE"},
                                         {99, "UI_DESTROY"},           {100, "UI_CONFIGTOSETTINGS"},
                                         {101, "UI_SETTINGSTOCONFIG"}, {0, nullptr}};
}
