// Device contexts of the stand-in GDI: printer contexts through the engine
// into the driver, recording printer contexts, memory contexts.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/ddi/ddistate.h"
#include "platform/spool/spooljobs.h"
#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/gdiobjects.h"
#include "platform/win32/gdi/printerdc.h"
#include "platform/win32/gdi/realfont.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/system/codepage.h"
#include "support/lebytes.h"

namespace kvwin {

namespace {

// Guards what State() returns. The mutex is not recursive, so code that holds it must not call
// Record, LoadDriver or PrinterCallRecords, which lock it themselves.
std::mutex& StateMutex() {
  static std::mutex m;
  return m;
}

// What all contexts of the process share: the call lines by upper-cased printer name, the loaded
// drivers by host path, and the job counter.
struct GdiState {
  std::map<std::u16string, std::vector<std::string>> fRecords;
  // Drivers stay loaded for the process, as the engine keeps them.
  std::map<std::string, std::unique_ptr<kvgdi::PrinterDriver>> fDrivers;
  // Starts at 1, so a job number returned by StartDoc is distinct from 0 and from the failure
  // value -1.
  DWORD fNextJob = 1;
};

// Allocated once and never deleted, so no static destructor tears down the loaded drivers at exit.
// Callers hold StateMutex while they use it.
GdiState& State() {
  static GdiState* state = new GdiState();
  return *state;
}

// Folds ASCII letters only: 'a' (97) becomes 'A' (65), while a letter such as u'ä' stays as it is.
// Record and PrinterCallRecords both build their key with it, so they must go on sharing it.
std::u16string Upper(std::u16string s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

std::string Quoted(std::u16string_view text) {
  std::string quoted = "\"";
  quoted += KvToUtf8(text);
  quoted += '"';
  return quoted;
}

// The printer as the spooler spells it, with its handle; false when unknown.
bool OpenNamedPrinter(std::u16string name, std::u16string* spelling, HANDLE* handle) {
  // The name is taken by value because OpenPrinterW wants a writable string.
  if (name.empty() || !OpenPrinterW(name.data(), handle, nullptr)) return false;
  DWORD needed = 0;
  // The first call has no buffer and just yields the size; the second fills it. If either gives
  // nothing, the caller's own spelling is kept, as the printer is open all the same.
  GetPrinterW(*handle, 2, nullptr, 0, &needed);
  std::vector<uint8_t> buffer(needed);
  if (needed && GetPrinterW(*handle, 2, buffer.data(), needed, &needed)) {
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    *spelling = KvWide(info->pPrinterName);
  } else {
    *spelling = name;
  }
  return true;
}

// The printer's default device mode, when it has one.
std::vector<uint8_t> DefaultDevMode(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<uint8_t> buffer(needed);
  if (!needed || !GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return {};
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  // The record's pointers lead into the local buffer, so the mode is copied out before the
  // function returns.
  if (!info->pDevMode) return {};
  const auto* dm = reinterpret_cast<const uint8_t*>(info->pDevMode);
  // The driver's private data follows the public part: a dmSize of 220 with a dmDriverExtra of 100
  // makes 320 bytes to copy.
  const size_t size = static_cast<size_t>(info->pDevMode->dmSize) + info->pDevMode->dmDriverExtra;
  // A mode whose stated size runs past the buffer counts as none, so that the copy does not read
  // beyond the end.
  if (dm + size > buffer.data() + buffer.size()) return {};
  return std::vector<uint8_t>(dm, dm + size);
}

// Loads (once) the driver module named by the installed driver's file.
const kvgdi::PrinterDriver* LoadDriver(const std::u16string& driverPath) {
  std::string path = KvHostPath(driverPath);
  // Held until the driver is stored, so two threads asking for the same path cannot both load and
  // enable it.
  std::lock_guard<std::mutex> lock(StateMutex());
  GdiState& s = State();
  auto it = s.fDrivers.find(path);
  // The raw pointer stays valid because no entry is ever taken out of the map.
  if (it != s.fDrivers.end()) return it->second.get();
  // Tries the installed path first, then the driver folder: for a file foo.dll that means
  // libfoo.so and then foo.dll itself.
  std::vector<std::string> candidates{path};
  const std::string name = std::filesystem::path(path).filename().string();
  const std::string stem = std::filesystem::path(name).stem().string();
  for (const std::string& file : {"lib" + stem + ".so", name})
    candidates.push_back(DriverFolder() + "/" + file);
  HMODULE module = nullptr;
  for (const std::string& c : candidates) {
    const std::u16string wide = KvFromUtf8(c);
    // The first module that loads ends the search, even if it turns out to lack DrvEnableDriver.
    if ((module = LoadLibraryW(wide.c_str()))) break;
  }
  std::unique_ptr<kvgdi::PrinterDriver> driver;
  if (module) {
    auto enable =
        reinterpret_cast<kvgdi::EnableDriverFunction>(GetProcAddress(module, "DrvEnableDriver"));
    auto disable =
        reinterpret_cast<kvgdi::DisableDriverFunction>(GetProcAddress(module, "DrvDisableDriver"));
    if (enable) driver = kvgdi::PrinterDriver::Enable(enable, disable);
  }
  // A failure is not stored, so the next CreateDCW for this path tries again.
  if (!driver) return nullptr;
  return (s.fDrivers[path] = std::move(driver)).get();
}

// A recording context's job: its lines, spooled whole at the document's end.
bool SpoolLines(DcObject& dc, DWORD job, const std::string& lines) {
  // The context's address stands as the job's key here, where driver contexts use the printer
  // handle: a connection's context has no such handle.
  if (!kvspool::StartSpoolJob(&dc, job, dc.fPrinter, dc.fDocument)) return false;
  // Any result but kWritten drops the whole job, so no partly written one is left under this key.
  if (kvspool::WriteSpoolJob(&dc, lines.data(), lines.size()) != kvspool::SpoolWrite::kWritten) {
    kvspool::CancelSpoolJob(&dc);
    return false;
  }
  return kvspool::EndSpoolJob(&dc);
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

// Lets a recording printer be set to fail at one named call, such as "EndPage"; contexts of the
// other kinds never fail here.
bool Fails(const DcObject& dc, const char* call) {
  return dc.fKind == DcKind::kRecording && dc.fCaps.failAt == call;
}

// The handle table takes over the caller's reference; DeleteDC gives it up again.
HDC NewDc(std::shared_ptr<DcObject> dc) { return static_cast<HDC>(KvAddHandle(std::move(dc))); }

// The device values of a recording printer, kept with the machine under
// HKEY_LOCAL_MACHINE\KvMachine\PrinterCaps\<printer> (a DWORD a field,
// "FailAt" as UTF-16LE); the defaults of PrinterCaps where none are set.
constexpr char16_t kCapsKey[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\PrinterCaps";

// Ties a registry value name to its member. StoredCaps and SetRecordingPrinterCaps both walk the
// table below, so a new int field needs just one more row to be both read and written.
struct CapsField {
  const char16_t* fName;
  int PrinterCaps::*fField;
};
constexpr CapsField kCapsFields[] = {
    {u"LogPixelsX", &PrinterCaps::logPixelsX},
    {u"LogPixelsY", &PrinterCaps::logPixelsY},
    {u"PhysicalWidth", &PrinterCaps::physicalWidth},
    {u"PhysicalHeight", &PrinterCaps::physicalHeight},
    {u"PhysicalOffsetX", &PrinterCaps::physicalOffsetX},
    {u"PhysicalOffsetY", &PrinterCaps::physicalOffsetY},
    {u"HorzRes", &PrinterCaps::horzRes},
    {u"VertRes", &PrinterCaps::vertRes},
};

PrinterCaps StoredCaps(const std::u16string& printer) {
  PrinterCaps caps;
  KvMachine::Get().Read([&](const KvRegKey& root) {
    KvRegKey* all = KvMachine::Find(root, KvSplitKeyPath(kCapsKey));
    KvRegKey* key = all ? all->FindSubkey(printer) : nullptr;
    if (!key) return;
    // A value that is missing or not exactly 4 bytes long leaves that field's default in place.
    for (const CapsField& f : kCapsFields)
      if (KvRegValue* v = key->FindValue(f.fName); v && v->fData.size() == 4)
        caps.*f.fField = static_cast<int>(LoadU32(v->fData.data()));
    // Two bytes make a character, so an odd last byte is dropped: 9 bytes give 4 characters.
    if (KvRegValue* v = key->FindValue(u"FailAt"))
      caps.failAt = KvToUtf8(LoadUtf16(v->fData.data(), v->fData.size() / 2));
  });
  return caps;
}

// fPrinter must be set before this, as the values are looked up by it. They are read once, so a
// later SetRecordingPrinterCaps does not reach contexts that already exist.
HDC NewRecording(std::shared_ptr<DcObject> dc) {
  dc->fKind = DcKind::kRecording;
  dc->fCaps = StoredCaps(dc->fPrinter);
  return NewDc(std::move(dc));
}

// The user's connection of that name (compared without case), as listed.
bool FindConnection(const std::u16string& name, std::u16string* spelling) {
  if (name.empty()) return false;
  DWORD needed = 0, count = 0;
  // With no buffer the call is expected to fail and report a size. Success, or a size of 0, means
  // there is nothing to list.
  if (EnumPrintersW(PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed, &count) ||
      needed == 0)
    return false;
  std::vector<uint8_t> buffer(needed);
  if (!EnumPrintersW(PRINTER_ENUM_CONNECTIONS, nullptr, 2, buffer.data(), needed, &needed, &count))
    return false;
  // The fixed-size records stand in a row at the buffer's start, and their string pointers are
  // good only while the buffer lives.
  const auto* records = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    if (KvNameEquals(KvWide(records[i].pPrinterName), name)) {
      *spelling = KvWide(records[i].pPrinterName);
      return true;
    }
  }
  return false;
}

}  // namespace

// Ends what is still open, from the user to the used. A driver document left open is aborted and
// its job cancelled while the printer handle, the job's key, is still valid; that handle is closed
// last. A recording document needs no such step, since its job is not started before EndDoc.
DcObject::~DcObject() {
  if (fDriverDc && fInDoc) {
    fDriverDc->EndDoc(true);
    kvspool::CancelSpoolJob(fPrinterHandle);
  }
  fText.reset();  // the text's fonts go before the driver's context
  fDriverDc.reset();
  if (fPrinterHandle) ClosePrinter(fPrinterHandle);
}

std::shared_ptr<DcObject> FindDc(HDC dc) { return KvFindHandleOf<DcObject>(dc); }

// Keeps the line twice: in fLines for the current document, which EndDoc spools, and in the shared
// records, which outlast the context until ResetGdi.
void Record(DcObject& dc, const std::string& line) {
  if (dc.fKind == DcKind::kMemory) return;
  dc.fLines.push_back(line);
  std::lock_guard<std::mutex> lock(StateMutex());
  State().fRecords[Upper(dc.fPrinter)].push_back(line);
}

// Writes each field in the 4-byte form that StoredCaps accepts. FailAt is written on every call
// too, so an earlier setting does not linger.
void SetRecordingPrinterCaps(const std::u16string& printer, const PrinterCaps& caps) {
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvRegPath path = KvSplitKeyPath(kCapsKey);
    path.push_back(printer);
    KvRegKey* key = KvMachine::Create(root, path);
    for (const CapsField& f : kCapsFields) {
      uint8_t b[4];
      StoreU32(b, static_cast<uint32_t>(caps.*f.fField));
      key->SetValue(f.fName, REG_DWORD, b, 4);
    }
    std::vector<uint8_t> fail;
    AppendUtf16(fail, KvFromUtf8(caps.failAt));
    key->SetValue(u"FailAt", REG_BINARY, fail.data(), fail.size());
    return true;
  });
}

// The reference is to a copy owned by the calling thread. It stays readable without the lock, but
// the thread's next call overwrites it, so copy the result to compare two printers.
const std::vector<std::string>& PrinterCallRecords(const std::u16string& printer) {
  static thread_local std::vector<std::string> copy;
  std::lock_guard<std::mutex> lock(StateMutex());
  copy = State().fRecords[Upper(printer)];
  return copy;
}

// Drops the records and the spool jobs. Loaded drivers stay, and so does the job counter, so
// numbers go on rising after a reset.
void ResetGdi() {
  std::lock_guard<std::mutex> lock(StateMutex());
  GdiState& s = State();
  s.fRecords.clear();
  kvspool::ResetSpoolJobs();
}

// A non-empty KV_DRIVER_DIR wins; otherwise it is the folder of the running executable, or the
// current folder when that link cannot be read.
std::string DriverFolder() {
  if (const char* dir = std::getenv("KV_DRIVER_DIR"); dir && *dir) return dir;
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

}  // namespace kvwin

using kvwin::DcKind;
using kvwin::DcObject;

// Ends in one of three ways: a recording context for a connection or a printer without a driver, a
// driver context, or null. Printer handle and name go straight into the context, so on each early
// return its destructor closes the printer.
HDC CreateDCW(LPCWSTR, LPCWSTR device, LPCWSTR, const DEVMODEW* devMode) {
  auto dc = std::make_shared<DcObject>();
  if (!kvwin::OpenNamedPrinter(KvWide(device), &dc->fPrinter, &dc->fPrinterHandle)) {
    // A connection's printer lives on its server: its jobs are recorded.
    if (!kvwin::FindConnection(KvWide(device), &dc->fPrinter)) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return nullptr;
    }
    return kvwin::NewRecording(std::move(dc));
  }
  DWORD needed = 0;
  GetPrinterDriverW(dc->fPrinterHandle, nullptr, 2, nullptr, 0, &needed);
  std::vector<uint8_t> buffer(needed);
  if (!needed ||
      !GetPrinterDriverW(dc->fPrinterHandle, nullptr, 2, buffer.data(), needed, &needed)) {
    // No driver installed: a context that records what it is asked.
    return kvwin::NewRecording(std::move(dc));
  }
  const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
  // A driver that is installed but cannot be loaded is an error; falling back to recording is kept
  // for printers that have none.
  const kvgdi::PrinterDriver* driver = kvwin::LoadDriver(KvWide(info->pDriverPath));
  if (!driver) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::vector<uint8_t> dm;
  // The caller's mode is copied with its private driver data, so it need not outlive the call.
  // Without one the printer's default is used, which may be empty.
  if (devMode)
    dm.assign(reinterpret_cast<const uint8_t*>(devMode),
              reinterpret_cast<const uint8_t*>(devMode) + devMode->dmSize + devMode->dmDriverExtra);
  else
    dm = kvwin::DefaultDevMode(dc->fPrinterHandle);
  // The context has its handle before the driver's user interface hears of
  // it, so that every document event names it.
  DcObject& object = *dc;
  HDC handle = kvwin::NewDc(std::move(dc));
  // The local pointer was moved into the handle table, hence the reference. On failure, removing
  // the handle releases the context and with it the printer.
  if (!kvwin::OpenDriverContext(object, handle, *driver, dm)) {
    KvRemoveHandle(handle);
    return nullptr;
  }
  return handle;
}

HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* devMode) {
  (void)driver;
  (void)output;
  // A null device becomes an empty name, which CreateDCW refuses with ERROR_INVALID_PRINTER_NAME.
  const std::u16string name = device ? KvFromCodePage(CP_ACP, device) : std::u16string();
  // The ANSI device mode's layout differs; none is converted here.
  (void)devMode;
  return CreateDCW(nullptr, name.c_str(), nullptr, nullptr);
}

// The given context is not consulted: every memory context starts out alike, with no printer, and
// Record ignores it.
HDC CreateCompatibleDC(HDC) {
  auto dc = std::make_shared<DcObject>();
  dc->fKind = DcKind::kMemory;
  return kvwin::NewDc(std::move(dc));
}

BOOL DeleteDC(HDC handle) {
  // This reference keeps the context alive past KvRemoveHandle, so its destructor cannot run
  // before the function is done with it.
  std::shared_ptr<DcObject> dc = kvwin::FindDc(handle);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Sent first, while the handle still leads to the context.
  if (dc->fKind == DcKind::kDriver)
    kvwin::SendDocumentEvent(*dc, handle, DOCUMENTEVENT_DELETEDC, 0, nullptr);
  kvwin::ForgetContextState(handle);
  // Takes back the selection this context counted on its font and bitmap; an object whose handle
  // no longer resolves is passed over.
  for (HGDIOBJ* selected : {&dc->fFont, &dc->fBitmap}) {
    if (auto o = KvFindHandleOf<kvwin::GdiObject>(*selected)) --o->fSelections;
    *selected = nullptr;
  }
  KvRemoveHandle(handle);
  return TRUE;
}

// Answers from the driver's GDIINFO, from fixed screen values or from the stored PrinterCaps, by
// the context's kind. An unknown handle or index gives 0.
int GetDeviceCaps(HDC handle, int index) {
  std::shared_ptr<DcObject> dc = kvwin::FindDc(handle);
  if (!dc) return 0;
  if (dc->fKind == DcKind::kDriver) {
    const GDIINFO& g = dc->fDriverDc->Info();
    switch (index) {
      case TECHNOLOGY:
        return static_cast<int>(DT_RASPRINTER);
      case HORZSIZE:
        return static_cast<int>(g.ulHorzSize);
      case VERTSIZE:
        return static_cast<int>(g.ulVertSize);
      case HORZRES:
        return static_cast<int>(g.ulHorzRes);
      case VERTRES:
        return static_cast<int>(g.ulVertRes);
      case BITSPIXEL:
        return static_cast<int>(g.cBitsPixel);
      case PLANES:
        return static_cast<int>(g.cPlanes);
      case LOGPIXELSX:
        return static_cast<int>(g.ulLogPixelsX);
      case LOGPIXELSY:
        return static_cast<int>(g.ulLogPixelsY);
      case PHYSICALWIDTH:
        return g.szlPhysSize.cx;
      case PHYSICALHEIGHT:
        return g.szlPhysSize.cy;
      case PHYSICALOFFSETX:
        return g.ptlPhysOffset.x;
      case PHYSICALOFFSETY:
        return g.ptlPhysOffset.y;
      default:
        return 0;
    }
  }
  if (dc->fKind == DcKind::kMemory) {
    switch (index) {
      case TECHNOLOGY:
        return DT_RASDISPLAY;
      case LOGPIXELSX:
      case LOGPIXELSY:
        return 96;
      case BITSPIXEL:
        return kvwin::ScreenBitsPerPixel();
      case PLANES:
        return 1;
      default:
        return 0;
    }
  }
  const kvwin::PrinterCaps& c = dc->fCaps;
  switch (index) {
    case TECHNOLOGY:
      return static_cast<int>(DT_RASPRINTER);
    case HORZSIZE:
      // Pixels to millimetres at 25.4 to the inch, in whole numbers: 4800 pixels at 600 per inch
      // give 1219200 / 6000 = 203, the fraction cut off. A resolution of 0 gives 0 instead of a
      // division by zero.
      return c.logPixelsX ? c.horzRes * 254 / (c.logPixelsX * 10) : 0;
    case VERTSIZE:
      return c.logPixelsY ? c.vertRes * 254 / (c.logPixelsY * 10) : 0;
    case HORZRES:
      return c.horzRes;
    case VERTRES:
      return c.vertRes;
    case BITSPIXEL:
      return 24;
    case PLANES:
      return 1;
    case LOGPIXELSX:
      return c.logPixelsX;
    case LOGPIXELSY:
      return c.logPixelsY;
    case PHYSICALWIDTH:
      return c.physicalWidth;
    case PHYSICALHEIGHT:
      return c.physicalHeight;
    case PHYSICALOFFSETX:
      return c.physicalOffsetX;
    case PHYSICALOFFSETY:
      return c.physicalOffsetY;
    default:
      return 0;
  }
}

namespace {

// The document start of both forms: the driver's user interface hears of it
// before the driver (and may send its escapes), and again after it. The job
// is spooled as the data type named (as a print processor that plays the
// job back from its spool file has it recorded), else as RAW.
int StartDocument(HDC handle, int size, const std::u16string* name, const std::u16string* datatype,
                  DWORD type) {
  std::shared_ptr<DcObject> dc = kvwin::FindDc(handle);
  // Either form may pass any of the accepted structure sizes; a memory context cannot hold a
  // document.
  if (!dc || dc->fKind == DcKind::kMemory ||
      (size != kDocInfoSize && size != static_cast<int>(sizeof(DOCINFOA)) &&
       size != static_cast<int>(sizeof(DOCINFOW)))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // One document at a time; these refusals return -1 without setting a last error here.
  if (dc->fInDoc || dc->fInformation || kvwin::Fails(*dc, "StartDoc")) return -1;
  dc->fDocument = name ? *name : u"";
  DWORD job;
  {
    std::lock_guard<std::mutex> lock(kvwin::StateMutex());
    // Taken before the steps that can fail, so a failed start leaves a gap: if job 5 is refused,
    // the next is 6.
    job = kvwin::State().fNextJob++;
  }
  if (dc->fKind == DcKind::kDriver) {
    const DOCINFOW info{static_cast<int>(sizeof(DOCINFOW)), name ? dc->fDocument.c_str() : nullptr,
                        nullptr, nullptr, type};
    // Comes before the spool job exists, so a refusal here has nothing to cancel.
    if (kvwin::SendDocumentEvent(*dc, handle, DOCUMENTEVENT_STARTDOCPRE, sizeof info, &info) ==
        DOCUMENTEVENT_FAILURE)
      return -1;
    // The driver's writes on the printer handle go to the job's spool file.
    if (!kvspool::StartSpoolJob(dc->fPrinterHandle, job, dc->fPrinter, dc->fDocument)) return -1;
    // The type is set by job number, so the job has to be started first, and the driver has not
    // yet written to it.
    if (datatype) kvspool::SetSpoolJobDatatype(job, *datatype);
    // From here on a job is open under the printer handle, so a refusal by the driver must cancel
    // it.
    if (!dc->fDriverDc->StartDoc(dc->fDocument, job)) {
      kvspool::CancelSpoolJob(dc->fPrinterHandle);
      return -1;
    }
    kvwin::SendDocumentEvent(*dc, handle, DOCUMENTEVENT_STARTDOCPOST, sizeof job, &job);
  }
  // The context changes to "in a document" after everything has succeeded, so a failed start can
  // be tried again.
  dc->fJob = job;
  dc->fInDoc = true;
  // Clears the lines of an earlier document, which would otherwise be spooled again with this one.
  dc->fLines.clear();
  kvwin::Record(*dc, "StartDoc " + kvwin::Quoted(dc->fDocument));
  return static_cast<int>(job);
}

}  // namespace

int StartDocA(HDC handle, const DOCINFOA* info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // The text is converted to a string either way, but a null pointer is passed on as null, so
  // StartDocument can tell a missing name or data type from an empty one.
  const std::u16string name =
      info->lpszDocName ? KvFromCodePage(CP_ACP, info->lpszDocName) : std::u16string();
  const std::u16string datatype =
      info->lpszDatatype ? KvFromCodePage(CP_ACP, info->lpszDatatype) : std::u16string();
  return StartDocument(handle, info->cbSize, info->lpszDocName ? &name : nullptr,
                       info->lpszDatatype ? &datatype : nullptr, info->fwType);
}

int StartDocW(HDC handle, const DOCINFOW* info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  const std::u16string name = KvWide(info->lpszDocName), datatype = KvWide(info->lpszDatatype);
  return StartDocument(handle, info->cbSize, info->lpszDocName ? &name : nullptr,
                       info->lpszDatatype ? &datatype : nullptr, info->fwType);
}

int StartPage(HDC handle) {
  std::shared_ptr<DcObject> dc = kvwin::FindDc(handle);
  // Needs an open document and no open page; a second StartPage in a row gives 0.
  if (!dc || !dc->fInDoc || dc->fInPage || kvwin::Fails(*dc, "StartPage")) return 0;
  kvwin::SendDocumentEvent(*dc, handle, DOCUMENTEVENT_STARTPAGE, 0, nullptr);
  if (dc->fKind == DcKind::kDriver && !dc->fDriverDc->StartPage()) return 0;
  // Set once the driver has accepted the page, so EndPage is not sent for one that never began.
  dc->fInPage = true;
  kvwin::Record(*dc, "StartPage");
  return 1;
}

int EndPage(HDC handle) {
  std::shared_ptr<DcObject> dc = kvwin::FindDc(handle);
  if (!dc || !dc->fInPage) return 0;
  // What the user interface draws on every page (a watermark) goes on the
  // page before the driver sends it.
  kvwin::SendDocumentEvent(*dc, handle, DOCUMENTEVENT_ENDPAGE, 0, nullptr);
  // Cleared before the steps that may fail: a page whose end fails is closed all the same, and
  // EndDoc will not end it twice.
  dc->fInPage = false;
  if (kvwin::Fails(*dc, "EndPage")) return 0;
  if (dc->fKind == DcKind::kDriver && !dc->fDriverDc->EndPage()) return 0;
  kvwin::Record(*dc, "EndPage");
  return 1;
}

int EndDoc(HDC handle) {
  std::shared_ptr<DcObject> dc = kvwin::FindDc(handle);
  if (!dc || !dc->fInDoc) return 0;
  // Closes a page left open; its result does not stop the document from ending.
  if (dc->fInPage) EndPage(handle);
  // This failure leaves the document open, so AbortDoc can still end it.
  if (kvwin::Fails(*dc, "EndDoc")) return 0;
  // Cleared before the driver is called, so the destructor will not abort a document that has been
  // ended here.
  dc->fInDoc = false;
  if (dc->fKind == DcKind::kDriver) {
    kvwin::SendDocumentEvent(*dc, handle, DOCUMENTEVENT_ENDDOCPRE, 0, nullptr);
    bool ended = dc->fDriverDc->EndDoc();
    // The job goes on to the spooler only if the driver ended the document well; otherwise it is
    // cancelled.
    if (ended)
      ended = kvspool::EndSpoolJob(dc->fPrinterHandle);
    else
      kvspool::CancelSpoolJob(dc->fPrinterHandle);
    kvwin::SendDocumentEvent(*dc, handle, DOCUMENTEVENT_ENDDOCPOST, 0, nullptr);
    return ended ? 1 : 0;
  }
  // Recorded before the lines are joined, so it closes the spooled text: StartDoc "x", StartPage,
  // EndPage, EndDoc, each on its own line.
  kvwin::Record(*dc, "EndDoc");
  return kvwin::SpoolLines(*dc, dc->fJob, kvwin::Joined(dc->fLines)) ? 1 : 0;
}

int AbortDoc(HDC handle) {
  std::shared_ptr<DcObject> dc = kvwin::FindDc(handle);
  if (!dc || !dc->fInDoc) return 0;
  // Both flags go first, so the context is ready for a new document whatever the driver answers. A
  // recording context has no spool job yet, and its lines are cleared by the next StartDoc.
  dc->fInDoc = false;
  dc->fInPage = false;
  if (dc->fKind == DcKind::kDriver) {
    kvwin::SendDocumentEvent(*dc, handle, DOCUMENTEVENT_ABORTDOC, 0, nullptr);
    dc->fDriverDc->EndDoc(true);
    kvspool::CancelSpoolJob(dc->fPrinterHandle);
  }
  kvwin::Record(*dc, "AbortDoc");
  return 1;
}
