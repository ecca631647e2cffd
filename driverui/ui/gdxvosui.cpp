// The per-printer object: construction, printer handles, rights, the
// spooler's printer record, sheet records, forms and default watermarks.
#include "driverui/ui/gdxvosui.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "driverui/devmode/devmode.h"
#include "driverui/os/prtkey.h"
#include "framework/object/paper/custommediasize.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/provider.h"
#include "framework/object/settings/resourcemapping.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/resource/loadstring.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/system/verinfo.h"
#include "support/lebytes.h"

namespace {

// Ids below this base are looked up by FormIdToIndex; ids from it upward are mapped by arithmetic
// alone, without asking the spooler.
constexpr int16_t kCustomFormBase = 0x4000;
constexpr uint32_t kAgentCapability = 0x10000;
constexpr uint32_t kAgentAvailable = 313;
constexpr uint32_t kWatermarkClass = 380;
constexpr uint32_t kWatermarkShade = 924;

std::u16string Wide(const RWWString& s) { return std::u16string(s.data(), s.length()); }

// A resource module loaded for its resources only (no entry point runs).
class ResourceModule {
 public:
  // An empty path leaves the handle null. Callers must test Get() before relying on any string.
  explicit ResourceModule(const RWWString& path) {
    if (path.length() > 0) fModule = LoadLibraryExW(path.data(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  }
  ~ResourceModule() { Free(); }
  ResourceModule(const ResourceModule&) = delete;
  ResourceModule& operator=(const ResourceModule&) = delete;
  HMODULE Get() const { return fModule; }
  // Clearing the handle here makes a later call, including the destructor's, do nothing. The
  // answer is 1 only if a module was loaded and has now been freed.
  int32_t Free() {
    if (!fModule) return 0;
    const BOOL freed = FreeLibrary(fModule);
    fModule = nullptr;
    return freed ? 1 : 0;
  }
  // The capacity counts the terminator, so 64 gives at most 63 characters; longer text is cut. A
  // missing string and an unloaded module both give an empty result.
  std::u16string String(UINT id, int capacity = 256) const {
    if (!fModule) return {};
    std::vector<WCHAR> buffer(static_cast<size_t>(capacity), 0);
    const int n = LoadStringW(fModule, id, buffer.data(), capacity);
    return std::u16string(buffer.data(), static_cast<size_t>(std::max(n, 0)));
  }

 private:
  HMODULE fModule = nullptr;
};

}  // namespace

// Integer division drops the fraction, so half the denominator is first added in the direction of
// the product's sign. For 4960 dots at 600 per inch, 4960 x 25400 = 125984000, plus 300, over 600
// gives 209973 thousandths of a millimetre. The product needs 64 bits because large sizes times
// 25400 overflow 32. The rounding expects a positive denominator.
int32_t ScaleRounded(int32_t value, int32_t numerator, int32_t denominator) {
  if (denominator == 0) return -1;
  const int64_t product = int64_t(value) * numerator;
  const int64_t half = denominator / 2;
  return static_cast<int32_t>(product >= 0 ? (product + half) / denominator
                                           : (product - half) / denominator);
}

namespace {
GExtensionUIManagerList* sManagers = nullptr;
}  // namespace

// Only the pointer is kept, so the list must outlive its use here. Null brings back the default
// list.
void GDXVOSUI::SetExtensionManagers(GExtensionUIManagerList* managers) { sManagers = managers; }

GExtensionUIManagerList* GDXVOSUI::ExtensionManagers() {
  // Made once, on the first call, and never deleted, so pointers to it stay valid until the
  // process ends.
  static GExtensionUIManagerList* list = new GExtensionUIManagerList();
  return sManagers ? sManagers : list;
}

// --- Construction and handles ---------------------------------------------

GDXVOSUI::GDXVOSUI(void* printerHandle, const RWWString& printer, const RWWString& driver,
                   const RWWString& port)
    : fKeyHandle(printerHandle) {
  fPrinterName = printer;
  fDriverName = driver;
  fPortName = port;
  // fHostPath is still empty here, so this first check records the host and applies its
  // application flags.
  CheckHostProcess();
}

// Only the handle opened by OpenOwnHandle is closed. The handle passed to the constructor stays
// the caller's to close.
GDXVOSUI::~GDXVOSUI() {
  if (fSheetData) FreeUIData(fSheetData);
  fBuilder.reset();
  CloseOwnHandle();
}

// The flag can be 1 only while an own handle is open: UseOwnHandle refuses it otherwise and
// CloseOwnHandle resets it. Keep both rules, or this could return null in place of a usable key
// handle.
void* GDXVOSUI::GetPrinterHandle() { return fUseOwnHandle == 1 ? fOwnHandle : fKeyHandle; }

// Each output is optional. The handle reported is the key handle even while the own handle is in
// use.
void GDXVOSUI::GetPrinterNameAndHandle(RWWString* name, void** handle, uint32_t* third) {
  if (name) *name = fPrinterName;
  if (handle) *handle = fKeyHandle;
  if (third) *third = 0;
}

// Opens a second handle with full access but does not select it; GetPrinterHandle returns it only
// after UseOwnHandle(1).
int32_t GDXVOSUI::OpenOwnHandle() {
  // Closing first avoids leaking the earlier handle. It also resets the use flag, so if the open
  // below fails the object is back on its key handle.
  if (fOwnHandle) CloseOwnHandle();
  std::u16string name = Wide(fPrinterName);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE handle = nullptr;
  if (!OpenPrinterW(name.data(), &handle, &defaults)) return 0;
  fOwnHandle = handle;
  return 1;
}

int32_t GDXVOSUI::CloseOwnHandle() {
  if (fOwnHandle) ClosePrinter(fOwnHandle);
  fOwnHandle = nullptr;
  fUseOwnHandle = 0;
  return 1;
}

// Any flag other than 1 selects the key handle again but leaves the own handle open.
void GDXVOSUI::UseOwnHandle(int32_t flag) {
  if (flag == 1 && !fOwnHandle) return;
  fUseOwnHandle = flag == 1 ? 1 : 0;
}

// Ends what CanWritePrinterData may have started; without an own handle it does nothing.
void GDXVOSUI::ReleaseOwnHandleAfterCall() {
  if (!fOwnHandle) return;
  UseOwnHandle(0);
  CloseOwnHandle();
}

// Tests the right to write by really writing a small value, first with the handle in use and then
// with a full-access handle. When the second try succeeds, the own handle stays open and selected
// so that the caller's later writes use it. The caller must then finish with
// ReleaseOwnHandleAfterCall.
int32_t GDXVOSUI::CanWritePrinterData() {
  GOSFactory* factory = UiFactory();
  if (!factory) return 0;
  if (factory->WritePrinterString(this, u"RegWriteTestStr", u"RegWriteTestStr")) return 1;
  // An own handle that is already open is not replaced, so in that case the failed first write is
  // the final answer.
  if (fOwnHandle || !OpenOwnHandle()) return 0;
  UseOwnHandle(1);
  if (factory->WritePrinterString(this, u"RegWriteTestStr", u"RegWriteTestStr")) return 1;
  UseOwnHandle(0);
  CloseOwnHandle();
  return 0;
}

// Reads the spooler's level 2 record, swaps in this object's device mode and writes the record
// back, so its other settings go back as they were read.
int32_t GDXVOSUI::UpdatePrinterInfo() {
  void* handle = GetPrinterHandle();
  if (!fDevMode || !handle) return 0;
  DWORD needed = 0;
  // This call only asks for the size; it is expected to fail and fill in needed.
  GetPrinterW(handle, 2, nullptr, 0, &needed);
  if (needed == 0) return 0;
  std::vector<uint8_t> buffer(needed);
  if (!GetPrinterW(handle, 2, buffer.data(), needed, &needed)) return 0;
  std::vector<uint8_t> dm(devmode::kTotalSize);
  if (fDevMode->CopyOut(dm.data(), dm.size()) == 0) return 0;
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  // The record now points into dm, and its strings point into buffer, so both vectors must live
  // until SetPrinterW returns.
  info->pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
  // A null descriptor makes SetPrinterW leave the printer's security unchanged.
  info->pSecurityDescriptor = nullptr;
  SetLastError(ERROR_SUCCESS);
  return SetPrinterW(handle, 2, buffer.data(), 0) ? 1 : 0;
}

// --- The host process, the key and rebinding ------------------------------

void GDXVOSUI::CheckHostProcess() {
  WCHAR path[260] = {0};
  const DWORD n = GetModuleFileNameW(nullptr, path, 260);
  // A path that is too long is cut and reported as 260 characters; the limit of 259 leaves out the
  // terminator.
  std::u16string host(path, std::min<DWORD>(n, 259));
  if (host == fHostPath) return;
  fHostPath = host;
  // The base version is called by name because this class's override would come back into
  // CheckHostProcess.
  GPrinterBase::UpdateApplicationFlags(UiApplicationFlags());
}

void GDXVOSUI::UpdateApplicationFlags(uint32_t flags) {
  CheckHostProcess();
  GPrinterBase::UpdateApplicationFlags(flags);
}

// Each call allocates a new key. It carries the key handle, not the own one, whichever is in use.
GPrinterKey* GDXVOSUI::GetPrinterKey() {
  return new GPrinterKey(fKeyHandle, fPrinterName, fDriverName, fPortName, 0);
}

void GDXVOSUI::InvalidateMediaCache(const GPrinterKey* key) {
  GSettingsStore::InvalidateMediaCache(key);
  // A null key only clears the store's cache; a real key also moves this object to that key's
  // handle and names.
  if (key) Rebind(*key);
}

void GDXVOSUI::Rebind(const GPrinterKey& key) {
  fKeyHandle = key.GetHandle();
  // The device mode belongs to one printer, so it is dropped only when the name changes. A new
  // handle, driver or port for the same printer keeps it.
  if (!(key.GetPrinterName() == fPrinterName)) {
    fPrinterName = key.GetPrinterName();
    fDevMode.reset();
  }
  fDriverName = key.GetDriverName();
  fPortName = key.GetPortName();
  // The new driver or port may offer other papers, so the paper list is marked as not built.
  fPaperListBuilt = 0;
  CheckHostProcess();
}

// --- Resources ------------------------------------------------------------

RWWString GDXVOSUI::GetResourceModulePath() {
  // The configuration names the module by a plain file name in the
  // library's own folder: a name with a folder, a drive or a parent step in
  // it names no module.
  const std::u16string name = Wide(GSettingsStore::GetResourceModuleName());
  // With an empty result ResourceModule loads nothing, and InstallForms and
  // CreateDefaultWatermarks then stop with 0.
  if (name.empty() || name == u"." || name == u".." ||
      name.find_first_of(u"\\/:") != std::u16string::npos)
    return RWWString();
  WCHAR path[260] = {0};
  const DWORD n = GetModuleFileNameW(static_cast<HMODULE>(UiModuleHandle()), path, 260);
  std::u16string own(path, std::min<DWORD>(n, 259));
  const size_t cut = own.find_last_of(u'\\');
  std::u16string full = cut == std::u16string::npos ? name : own.substr(0, cut + 1) + name;
  return RWWString(full.c_str());
}

// --- Sheet records --------------------------------------------------------

GUIData* GDXVOSUI::CreateUIData() {
  auto data = std::make_unique<GUIData>();
  MPersistentObject* tree = CreateCurrentSettings();
  GOSFactory* factory = UiFactory();
  auto version = std::make_unique<OsVersionRecord>();
  // Any missing part cancels the whole record. The tree is a raw pointer and must be released by
  // hand, while the two unique pointers clean up after themselves.
  if (!tree || !factory || !factory->GetOsVersion(version.get())) {
    StoreRelease(tree);
    return nullptr;
  }
  const uint32_t key = kAgentAvailable;
  const int16_t agent = GProviderRegistry::Instance().CountProviders(kAgentCapability) > 0 ? 1 : 0;
  // An existing value is overwritten rather than joined by a second child, so the tree holds one
  // entry for this key.
  if (auto* present = dynamic_cast<GValueAttribute*>(tree->FindByKey(&key)))
    present->SetValue(agent);
  else
    tree->AddChild(new GValueAttribute(agent, &key));
  data->fInterface = this;
  // From here the record owns the version copy and the sheet tree; FreeUIData gives back both. The
  // stored tree is only borrowed and is not released there.
  data->fVersion = version.release();
  data->fSheetTree = tree;
  data->fStoredTree = GetSettingsTree();
  data->fModule = factory->GetModuleHandle();
  return data.release();
}

void GDXVOSUI::FreeUIData(GUIData* data) {
  if (!data) return;
  // Forgetting the pointer keeps the destructor from freeing the same record again.
  if (data == fSheetData) fSheetData = nullptr;
  delete data->fVersion;
  StoreRelease(data->fSheetTree);
  delete data;
}

// --- Forms ----------------------------------------------------------------

int32_t GDXVOSUI::FormMatches(const FORM_INFO_1W& form, GMedia* medium, int32_t xTolerance,
                              int32_t yTolerance, HMODULE resources) {
  if (!medium) return 0;
  // Converts dots to thousandths of a millimetre, the unit of spooler forms, with 25400 of them to
  // the inch.
  int32_t w = ScaleRounded(medium->GetPaperSize().cx, 25400, medium->GetXResolution());
  int32_t h = ScaleRounded(medium->GetPaperSize().cy, 25400, medium->GetYResolution());
  // The sizes are swapped for a medium turned by 90 or 270 degrees, so that it is compared with
  // the form in the other orientation.
  if (medium->GetOrientation() == 90 || medium->GetOrientation() == 270) std::swap(w, h);
  // With a tolerance of 100, a computed width of 209973 matches a form of 210000, since they
  // differ by 27. Both sides must fit.
  if (std::abs(w - form.Size.cx) <= xTolerance && std::abs(h - form.Size.cy) <= yTolerance)
    return 1;
  // The name comparison is a second chance, open only to callers that pass a resource module.
  // FormIdToIndex passes null and so matches by size alone.
  if (!resources || !form.pName) return 0;
  GResourceMappingList* mappings = GetResourceMappingList();
  GResourceMapping* mapping = mappings ? mappings->FindByDriverId(medium->GetPaperId()) : nullptr;
  if (!mapping || mapping->GetStringId() == 0) return 0;
  WCHAR text[256] = {0};
  const int n = LoadStringW(resources, mapping->GetStringId(), text, 256);
  return n > 0 && std::u16string(text, static_cast<size_t>(n)) == std::u16string(form.pName) ? 1
                                                                                             : 0;
}

int32_t GDXVOSUI::FormIdToIndex(int16_t formId, int16_t* index) {
  int16_t found = 0;
  if (formId == kCustomFormBase) {
    // The base id itself has a fixed index; the subtraction below would give 1 for it.
    found = 256;
  } else if (formId > kCustomFormBase) {
    // For example 0x4001 gives 2 and 0x4005 gives 6.
    found = static_cast<int16_t>(formId - 0x3FFF);
  } else {
    int16_t system = 0;
    // A positive system id is taken as the index directly, which spares the search through the
    // spooler's forms.
    if (GSettingsStore::DriverIdToSystemId(formId, &system) && system > 0) {
      found = system;
    } else if (void* handle = GetPrinterHandle()) {
      auto* pool = dynamic_cast<GMediaPool*>(GetMediaSizes());
      GMedia* medium = pool ? pool->FindMedium(formId, 0, 600, 600) : nullptr;
      DWORD needed = 0, count = 0;
      EnumFormsW(handle, 1, nullptr, 0, &needed, &count);
      std::vector<uint8_t> buffer(needed);
      if (medium && needed && EnumFormsW(handle, 1, buffer.data(), needed, &needed, &count)) {
        const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
        // The first form that fits wins, and its position counts from 1, so forms[0] gives 1 and 0
        // can mean not found.
        for (DWORD i = 0; i < count && !found; ++i)
          if (FormMatches(forms[i], medium, 100, 100, nullptr)) found = static_cast<int16_t>(i + 1);
      }
    }
  }
  if (index) *index = found;
  return found != 0 ? 1 : 0;
}

// Turns the found flag and index into one value, with 0 for a form that is not found.
int16_t GDXVOSUI::DriverIdToFormId(int16_t formId) {
  int16_t index = 0;
  return FormIdToIndex(formId, &index) ? index : 0;
}

namespace {

// The state that EnumerateMedia hands through to InstallOneForm. The form list grows with each
// form added, so later media are checked against the new ones too; added is a flag, not a count.
struct FormInstall {
  GDXVOSUI* self;
  HANDLE printer;
  const ResourceModule* resources;
  std::vector<GSpoolerForm>* forms;
  int32_t added;
};

// Called for the media of the enumeration. It answers 1 on every path, so a skipped medium or a
// refused form is not reported as an error.
int32_t InstallOneForm(GMedia* medium, GResourceMapping* mapping, int32_t, void* user,
                       int32_t* found) {
  auto* install = static_cast<FormInstall*>(user);
  if (found) *found = 1;
  if (!medium || !mapping || mapping->GetStringId() == 0) return 1;
  const uint16_t system = mapping->GetSystemId();
  const std::u16string name = install->resources->String(mapping->GetStringId(), 64);
  if (name.empty()) return 1;
  // Skips a medium whose form is already there, by position or by name. The system id is a
  // position counted from 1: id 9 is present as soon as the list has 9 forms, and id 0 never
  // matches by position.
  for (size_t i = 0; i < install->forms->size(); ++i)
    if (i + 1 == system || (*install->forms)[i].fName == name) return 1;
  int32_t w = ScaleRounded(medium->GetPaperSize().cx, 25400, medium->GetXResolution());
  int32_t h = ScaleRounded(medium->GetPaperSize().cy, 25400, medium->GetYResolution());
  // Also catches the -1 that ScaleRounded gives for a zero resolution.
  if (w <= 0 || h <= 0) return 1;
  // The form structure wants a writable string, so it gets a copy that lives until AddFormW
  // returns.
  std::u16string text = name;
  FORM_INFO_1W form{};
  form.Flags = FORM_USER;
  form.pName = text.data();
  form.Size = {w, h};
  form.ImageableArea = {0, 0, w, h};
  if (AddFormW(install->printer, 1, reinterpret_cast<LPBYTE>(&form))) {
    install->forms->push_back({FORM_USER, name, w, h});
    install->added = 1;
  }
  return 1;
}

}  // namespace

// Adds the forms the spooler lacks, first for the driver's media and then for the configured
// custom sizes. An answer of 0 can also mean that nothing needed adding.
int32_t GDXVOSUI::InstallForms() {
  void* handle = GetPrinterHandle();
  if (!handle) return 0;
  std::vector<GSpoolerForm> forms = GetForms();
  ResourceModule resources(GetResourceModulePath());
  if (!resources.Get()) return 0;
  // An orientation word of 1 in the device mode selects 0; other values, or no device mode, select
  // 90.
  const int32_t orientation = fDevMode && fDevMode->GetBuffer() &&
                                      LoadU16(fDevMode->GetBuffer() + devmode::kOrientation) == 1
                                  ? 0
                                  : 90;
  FormInstall install{this, handle, &resources, &forms, 0};
  const uint16_t resolution[2] = {600, 600};
  int32_t count = 0;
  EnumerateMedia(InstallOneForm, &install, orientation, resolution, 1, 0, &count);
  // The configuration's own custom sizes that the spooler has no form for,
  // by name or within 0.1 mm.
  const uint32_t defaults = kvkeys::kDefaultSettings, sizes = kvkeys::kCustomMediaSizes;
  MPersistentObject* node = GetConfiguration() ? GetConfiguration()->FindByKey(&defaults) : nullptr;
  MPersistentObject* custom = node ? node->FindByKey(&sizes) : nullptr;
  std::unique_ptr<GIterator> it = custom ? custom->CreateIterator() : nullptr;
  while (it && it->Next()) {
    auto* size = dynamic_cast<GCustomMediaSize*>(it->Current());
    if (!size || size->GetName().length() == 0) continue;
    // The result is used directly as thousandths of a millimetre, both in the comparison and in
    // the new form.
    const GSize32 microns = size->GetSizeInUnit(3);
    const std::u16string name(size->GetName().data(),
                              size->GetName().data() + size->GetName().length());
    bool listed = false;
    // Width and length are compared as they stand, so 210000 x 297000 and 297000 x 210000 count as
    // different forms.
    for (const GSpoolerForm& form : forms)
      listed = listed || form.fName == name ||
               (std::abs(form.fWidth - int32_t(microns.cx)) <= 100 &&
                std::abs(form.fLength - int32_t(microns.cy)) <= 100);
    if (listed || microns.cx <= 0 || microns.cy <= 0) continue;
    std::u16string text = name;
    FORM_INFO_2W form{};
    form.Flags = FORM_USER;
    form.pName = text.data();
    form.Size = {static_cast<LONG>(microns.cx), static_cast<LONG>(microns.cy)};
    form.ImageableArea = {0, 0, form.Size.cx, form.Size.cy};
    if (AddFormW(handle, 2, reinterpret_cast<LPBYTE>(&form))) {
      // Recording the new form makes a later custom size with the same name or nearly the same
      // size count as listed.
      forms.push_back({FORM_USER, name, form.Size.cx, form.Size.cy});
      install.added = 1;
    }
  }
  return install.added;
}

// --- Default watermarks ---------------------------------------------------

namespace {

struct WatermarkFont {
  std::u16string face;
  int16_t charset;
};

// An entry without a face uses Arial with its own character set: 1250 gives Arial and 238. A code
// page not in the table, including the -1 of ResourceCodePage, gives Arial and 255.
WatermarkFont FontForCodePage(int codePage) {
  struct Entry {
    int codePage;
    int16_t charset;
    const char16_t* face;
  };
  static const Entry kTable[] = {
      {874, 222, nullptr},  {932, 128, u"ＭＳ Ｐ明朝"}, {936, 134, u"宋体"},
      {949, 129, u"바탕"},  {950, 136, u"新細明體"},    {1200, 0, nullptr},
      {1252, 0, nullptr},   {1250, 238, nullptr},       {1251, 204, nullptr},
      {1253, 161, nullptr}, {1254, 162, nullptr},       {1255, 177, nullptr},
      {1256, 178, nullptr}, {1257, 186, nullptr},       {1361, 130, nullptr},
  };
  for (const Entry& e : kTable)
    if (e.codePage == codePage) return {e.face ? e.face : u"Arial", e.charset};
  return {u"Arial", 255};
}

// The code page of the module's first version translation, or -1.
int ResourceCodePage(const RWWString& path) {
  // The version calls used here are the ANSI ones, so the path is converted first.
  const std::string narrow = KvToCodePage(CP_ACP, Wide(path));
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(narrow.c_str(), &handle);
  if (size == 0) return -1;
  std::vector<uint8_t> block(size);
  if (!GetFileVersionInfoA(narrow.c_str(), handle, size, block.data())) return -1;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4 ||
      !value)
    return -1;
  // Each translation entry is a 16-bit language followed by a 16-bit code page, low byte first,
  // hence the offset of 2 and the minimum length of 4. Bytes 09 04 E4 04 give 0x04E4, which is
  // 1252.
  return LoadU16(static_cast<const uint8_t*>(value) + 2);
}

}  // namespace

int16_t WatermarkFontForCodePage(int codePage, std::u16string* face) {
  const WatermarkFont font = FontForCodePage(codePage);
  if (face) *face = font.face;
  return font.charset;
}

// Fills the shared settings' watermark list from the resource module's strings, but only when the
// list is absent or empty, so existing watermarks are never replaced or doubled.
int32_t GDXVOSUI::CreateDefaultWatermarks() {
  const uint32_t shared = kvkeys::kSharedSettings, list = kvkeys::kWatermarks;
  MPersistentObject* tree = GetCurrentSettings();
  MPersistentObject* node = tree ? tree->FindByKey(&shared) : nullptr;
  if (!node) return 0;
  MPersistentObject* watermarks = node->FindByKey(&list);
  if (watermarks && watermarks->Count() > 0) return 0;
  const RWWString path = GetResourceModulePath();
  ResourceModule resources(path);
  if (!resources.Get()) return 0;
  const WatermarkFont font = FontForCodePage(ResourceCodePage(path));
  // Without a usable code page the texts are converted with the system's ANSI code page, while the
  // font has already fallen back to Arial.
  const int codePage = ResourceCodePage(path) > 0 ? ResourceCodePage(path) : int(CP_ACP);
  const RWCString face(KvToCodePage(static_cast<UINT>(codePage), font.face).c_str());
  const int16_t shade = static_cast<int16_t>(ConfigValue(kWatermarkShade, 224));
  struct Mark {
    UINT text;
    UINT size;
    int16_t id;
  };
  // Each row holds the string id of the text, the string id of the size, and the id stored under
  // key 1112. The list keeps the row order, so the stored ids run 0, 1, 3, 2.
  static const Mark kMarks[] = {
      {11060, 11077, 0}, {11074, 11078, 1}, {11076, 11079, 3}, {11075, 11080, 2}};
  bool first = true;
  for (const Mark& mark : kMarks) {
    const std::u16string text = resources.String(mark.text);
    const std::u16string sizeText = resources.String(mark.size);
    int16_t points = 100;
    // A missing size string leaves 100; one that does not start with a number gives 0.
    if (!sizeText.empty()) points = static_cast<int16_t>(std::atoi(KvToUtf8(sizeText).c_str()));
    const RWCString narrow(KvToCodePage(static_cast<UINT>(codePage), text).c_str());
    const uint32_t markKey = kWatermarkClass;
    auto* composite = new GAttributeComposite(&markKey);
    auto str = [&](uint32_t key, const RWCString& value) {
      composite->AddChild(new GStringAttribute(value, &key));
    };
    auto num = [&](uint32_t key, int16_t value) {
      composite->AddChild(new GValueAttribute(value, &key));
    };
    // Only the first mark gets an empty string under this key and 0 under 388; the later ones get
    // their text and 1. The flag must therefore change at the end of each pass.
    str(384, first ? RWCString("") : narrow);
    str(385, narrow);
    str(386, face);
    num(387, font.charset);
    num(388, first ? 0 : 1);
    num(389, 0);
    num(390, points);
    num(392, 0);
    num(393, 1);
    num(394, 0);
    num(396, 0);
    num(397, 0);
    for (uint32_t key : {398u, 399u, 400u, 403u}) num(key, shade);
    num(1112, mark.id);
    // The list is created with the first mark and reused for the rest, so a printer whose
    // resources cannot be loaded does not gain an empty list.
    if (!watermarks) {
      watermarks = new GAttributeComposite(&list);
      node->AddChild(watermarks);
    }
    watermarks->AddChild(composite);
    first = false;
  }
  // Freeing explicitly makes the result part of the answer; the destructor then finds nothing to
  // free.
  return resources.Free();
}

// --- Extensions -----------------------------------------------------------

int16_t GDXVOSUI::RegisterExtension(const RWWString& name, int32_t registerFlag) {
  // The answer is ignored: the call matters for the full-access handle it may leave selected for
  // the writes below. Remote printers skip it.
  if (!IsRemotePrinter()) CanWritePrinterData();
  SelectDevMode(nullptr, 0);
  // The registration and the commit below work on freshly created current settings.
  SetCurrentSettings(CreateCurrentSettings());
  const int16_t answer = GSettingsStore::RegisterExtension(name, registerFlag);
  // The spooler's record is updated only after a named extension got the answer 0 and its settings
  // were committed. A failed commit does not change the returned answer.
  if (name.length() > 0 && answer == 0 && CommitSettingsTree(GetCurrentSettings(), 1))
    UpdatePrinterInfo();
  ReleaseOwnHandleAfterCall();
  return answer;
}

// Reads a value from the configuration; if the store reports failure, the fallback is returned
// whatever value then holds.
int32_t GDXVOSUI::ConfigValue(uint32_t key, int16_t fallback) {
  int16_t value = fallback;
  return StoreValue(GetConfiguration(), key, &value) ? value : fallback;
}
