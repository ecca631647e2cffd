// The page-extension managers, the extensions' page source and the
// user-interface entries of the extension interface.
#include "driverui/ui/extuimgr.h"

#include <algorithm>
#include <cstring>

#include "driverui/ui/gdxvosui.h"
#include "driverui/ui/nt40qddi.h"
#include "framework/object/settings/attribute.h"
#include "framework/pipeline/chain/dynamiclibrary.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/rw/wstring.h"
#include "platform/win32/base/module.h"
#include "platform/win32/window/compstui.h"

namespace {

// Builds the property-sheet pages that page-extension libraries and registered extensions add to a
// driver's sheet, and answers the extensions' calls back into the driver. The list binds managers
// from the library names in the current settings, asks them for a page count, makes one table of
// that size and has them fill it from a running start slot. A manager forwards to the page source,
// to this library's own entries or to a loaded library. The page source is also the context
// pointer the extensions hand back, which is how the entries at the end reach the served record
// and the shared settings.
constexpr uint32_t kPageLibraries = 63;  // the page-extension libraries' names
constexpr uint32_t kSettingsNode = 367;
constexpr uint32_t kSettingsList = 997;
constexpr uint32_t kIndexKey = 995;
constexpr uint32_t kStoredKey = 998;
constexpr DWORD kFirstPageSize = 40;  // the first version of the page record

// Asks the library for its user-interface table through its query entry. Without that entry the
// table is left untouched.
uint16_t QueryUITable(GDynamicLibrary& library, KVExtUITable* table) {
  auto query = reinterpret_cast<KVExtQueryInterfaceFn>(library.FindEntry("KVExt_QueryInterface"));
  if (!query) return kExtNothing;
  const uint16_t code = query(kExtUITable, table);
  // A library may have filled part of the table before failing, so it is reset and no half-set
  // entries remain.
  if (code != kExtOk) *table = KVExtUITable{};
  return code;
}

}  // namespace

// Declared ahead because Initialize hands its address to the extensions before the definition
// further down.
extern "C" uint16_t KVDrv_QueryInterface(uint32_t version, KVDrvTable* table);

// --- The extensions' page source ---------------------------------------------

GExtensionPageSource::GExtensionPageSource() = default;

// Covers a source that is dropped without Destroy: the libraries go and the context is withdrawn,
// so a later call with this pointer is not taken for a live source.
GExtensionPageSource::~GExtensionPageSource() {
  Unload();
  KvLeaveExtensionContext(this, kExtUIContext);
}

int GExtensionPageSource::IndexOf(const char* identifier) const {
  if (!identifier) return -1;
  // The identifier must fit the record's field including its terminator, otherwise it matches
  // nothing. The comparison is exact in case, and the first match wins.
  for (size_t i = 0; i < kExtMaxExtensions; ++i)
    if (const KVExtRecord* r = fRecords.records[i].get();
        r && ::strnlen(identifier, sizeof r->identifier) < sizeof r->identifier &&
        std::strcmp(r->identifier, identifier) == 0)
      return static_cast<int>(i);
  return -1;
}

void GExtensionPageSource::Load(PageExtensionRecord* record) {
  // A repeated Load starts from empty slots, so tables of an earlier run cannot outlive their
  // libraries.
  Unload();
  // The source is the extensions' context from now until Destroy.
  KvLeaveExtensionContext(this, kExtUIContext);
  // Leaving just before entering keeps one entry per source when Load runs again without a Destroy
  // between.
  KvEnterExtensionContext(this, kExtUIContext);
  fRecords.Read(record->currentSettings);
  fRecords.Share(fBlock);
  // Two sets are read from the same settings. fRecords serves the calls back, for lookup and
  // sharing, while this one is first reduced against the printer's store and alone decides which
  // libraries are loaded.
  GExtensionRecords loadable;
  loadable.Read(record->currentSettings);
  loadable.KeepStored(record->printer);
  for (size_t i = 0; i < kExtMaxExtensions; ++i) {
    const KVExtRecord* r = loadable.records[i].get();
    if (!r || !(r->flags & kExtHasPages)) continue;
    auto library = std::make_unique<GDynamicLibrary>(KvExtensionFileName(r->uiLibrary));
    if (QueryUITable(*library, &fTables[i]) != kExtOk || !library->IsLoaded()) {
      // Keeps the rule that a slot with a filled table also has a library. Initialize relies on it
      // when it takes the module handle without a test.
      fTables[i] = KVExtUITable{};
      continue;
    }
    fLibraries[i] = std::move(library);
  }
  fLoaded = true;
}

void GExtensionPageSource::Unload() {
  for (size_t i = 0; i < kExtMaxExtensions; ++i) {
    // The table's pointers lead into the library's code, so they are cleared before the library is
    // released.
    fTables[i] = KVExtUITable{};
    fLibraries[i].reset();
  }
  fLoaded = false;
}

int32_t GExtensionPageSource::Initialize(PageExtensionRecord* record, uint32_t mode) {
  // Document requests alone are served; a request that also carries the device flag answers 0 and
  // leaves the served record as it was.
  if (!record || (record->requestFlags & kPageRequestDevice) ||
      !(record->requestFlags & kPageRequestDocument))
    return 0;
  // Set before any extension is called, since getPages may call back for values and those are read
  // from this record.
  fServed = record;
  // A missing page table selects the counting pass, which loads the libraries anew and asks with a
  // null descriptor array for the number of pages.
  if (!record->pages) {
    Load(record);
    int32_t total = 0;
    for (size_t i = 0; i < kExtMaxExtensions; ++i) {
      if (!fTables[i].getPages) continue;
      uint16_t count = 0;
      if (fTables[i].getPages(&count, nullptr, nullptr, this) == kExtOk) total += count;
    }
    return std::min<int32_t>(total, 0xFFFF);
  }
  // Normally the counting pass has loaded the libraries. A stand-alone dialog comes with a table
  // at once and loads them here.
  if (!fLoaded) Load(record);
  // The low half is the first free slot; the high half, where the list puts the total, is not used
  // here.
  uint32_t start = mode & 0xFFFF;
  int32_t filled = 0;
  for (size_t i = 0; i < kExtMaxExtensions; ++i) {
    if (!fTables[i].getPages) continue;
    uint16_t count = 0;
    if (fTables[i].getPages(&count, nullptr, nullptr, this) != kExtOk || count == 0) continue;
    std::vector<KVExtPageDescriptor> pages(count, KVExtPageDescriptor{});
    uint16_t answered = count;
    // The extension gets the driver's query entry and this source as context, which it passes back
    // in its calls.
    if (fTables[i].getPages(&answered, pages.data(), &KVDrv_QueryInterface, this) != kExtOk)
      continue;
    // More pages than the descriptors asked for are dropped.
    const uint16_t n = std::min(answered, count);
    // With 3 descriptors asked for and 5 answered, n is 3, so the loop stays inside the vector.
    for (uint16_t k = 0; k < n; ++k) {
      // n - k + start keeps its value while pages are placed, so an extension's pages go in
      // together or not at all. With 5 slots, start 3 and n 3, the sum is 6 and all three are
      // skipped.
      if (n - k + start > record->pageCount || start >= record->pageCount) continue;
      // The size and lParam set by MakeTable are left alone; lParam holds the page record that
      // FreeTable deletes.
      PROPSHEETPAGEW& page = record->pages[start];
      page.dwFlags = pages[k].flags;
      page.hInstance = static_cast<HINSTANCE>(fLibraries[i]->GetModule());
      page.pszTemplate = static_cast<LPCWSTR>(pages[k].pageTemplate);
      page.pfnDlgProc = reinterpret_cast<DLGPROC>(pages[k].dialogProcedure);
      ++start;
      ++filled;
    }
  }
  return filled;
}

// The extensions' destroy entries run while the libraries are loaded and the context is still
// entered, so they can call back. Only afterwards are the libraries released, the context left and
// the served record forgotten.
int32_t GExtensionPageSource::Destroy(PageExtensionRecord*) {
  int32_t result = kExtNothing;
  for (size_t i = 0; i < kExtMaxExtensions; ++i)
    if (fLibraries[i] && fTables[i].destroy) result = fTables[i].destroy(this);
  Unload();
  KvLeaveExtensionContext(this, kExtUIContext);
  fServed = nullptr;
  return result;
}

// --- One page-extension library ----------------------------------------------

namespace {

// A library's name without its folder, in capitals, and as the host names
// a shared object ("libkvdrvui.so") the same as "kvdrvui.dll".
std::u16string LibraryStem(std::u16string name) {
  if (const size_t cut = name.find_last_of(u"\\/"); cut != std::u16string::npos)
    name.erase(0, cut + 1);
  for (char16_t& c : name)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  auto ends = [&](std::u16string_view tail) {
    return name.size() > tail.size() &&
           name.compare(name.size() - tail.size(), tail.size(), tail.data(), tail.size()) == 0;
  };
  if (ends(u".DLL")) {
    // Both forms reduce to the same stem: "kvdrvui.dll" loses 4 characters, and "libkvdrvui.so",
    // 13 long, keeps 13 - 6 = 7 characters from position 3, giving KVDRVUI.
    name.resize(name.size() - 4);
  } else if (ends(u".SO") && name.rfind(u"LIB", 0) == 0) {
    name = name.substr(3, name.size() - 6);
  }
  return name;
}

}  // namespace

bool GExtensionUIManager::IsOwnLibrary(const std::u16string& name) {
  HMODULE own = static_cast<HMODULE>(UiModuleHandle());
  // A name with a folder or drive part is refused here, although LibraryStem would strip a folder;
  // the stripping is for the module's own full path.
  if (!own || name.empty() || name.find_first_of(u"\\/:") != std::u16string::npos) return false;
  WCHAR path[260] = {0};
  const DWORD n = GetModuleFileNameW(own, path, 260);
  // A truncated path reports the full 260, so the length is capped at 259 to leave out the
  // terminator. A failed call gives 0, hence an empty stem, which matches nothing.
  const std::u16string stem = LibraryStem(std::u16string(path, std::min<DWORD>(n, 259)));
  return !stem.empty() && stem == LibraryStem(name);
}

// Binds in one of three ways: the special name makes a page source, this library's own name takes
// the entries directly, and other names are loaded. A failed binding ends in Clear, so IsBound is
// false and the list drops the manager.
GExtensionUIManager::GExtensionUIManager(const std::u16string& name) : fName(name) {
  if (name == kExtensionPages) {
    fSource = std::make_unique<GExtensionPageSource>();
    return;
  }
  // This library itself is served by direct calls.
  if (IsOwnLibrary(name)) {
    fVersion = UI_INTERFACEVERSION();
    fInitialize = &UI_INITIALIZE;
    fDestroy = &UI_DESTROY;
    fConfigToSettings = &UI_CONFIGTOSETTINGS;
    fSettingsToConfig = &UI_SETTINGSTOCONFIG;
    return;
  }
  // A plain file name in the driver's folder; nothing else is looked for.
  fLibrary = std::make_unique<GDynamicLibrary>(RWWString(name.c_str()));
  auto version = reinterpret_cast<UIInterfaceVersionFn>(fLibrary->FindEntry("UI_INTERFACEVERSION"));
  if (version) fVersion = version();
  // The version is checked before the other entries are looked up, and all four must be present; a
  // partly matching library is not kept.
  if (version && fVersion == kPageExtensionVersion) {
    fInitialize = reinterpret_cast<UIInitializeFn>(fLibrary->FindEntry("UI_INITIALIZE"));
    fDestroy = reinterpret_cast<UIRecordFn>(fLibrary->FindEntry("UI_DESTROY"));
    fConfigToSettings = reinterpret_cast<UIRecordFn>(fLibrary->FindEntry("UI_CONFIGTOSETTINGS"));
    fSettingsToConfig = reinterpret_cast<UIRecordFn>(fLibrary->FindEntry("UI_SETTINGSTOCONFIG"));
    if (fInitialize && fDestroy && fConfigToSettings && fSettingsToConfig) return;
  }
  Clear();
}

// Defined here because the header only declares GDynamicLibrary, and its unique_ptr needs the full
// type to delete it.
GExtensionUIManager::~GExtensionUIManager() = default;

void GExtensionUIManager::Clear() {
  fLibrary.reset();
  fSource.reset();
  fVersion = 0;
  fInitialize = nullptr;
  fDestroy = nullptr;
  fConfigToSettings = nullptr;
  fSettingsToConfig = nullptr;
}

int32_t GExtensionUIManager::Initialize(PageExtensionRecord* record, uint32_t mode) {
  if (fSource) return fSource->Initialize(record, mode);
  // The library's answer is read as a signed 16-bit number, so 0xFFFF becomes -1 and the list's
  // filling pass skips it as no pages.
  return fInitialize ? static_cast<int16_t>(fInitialize(record, mode)) : 0;
}

int32_t GExtensionUIManager::Destroy(PageExtensionRecord* record) {
  if (fSource) return fSource->Destroy(record);
  return fDestroy ? fDestroy(record) : 0;
}

int32_t GExtensionUIManager::ConfigToSettings(PageExtensionRecord* record) {
  // The page source has no conversion step; extensions change settings through
  // KVDrv_UISetExtSettings instead.
  if (fSource) return 0;
  return fConfigToSettings ? fConfigToSettings(record) : 0;
}

int32_t GExtensionUIManager::SettingsToConfig(PageExtensionRecord* record) {
  if (fSource) return 0;
  return fSettingsToConfig ? fSettingsToConfig(record) : 0;
}

// --- The list --------------------------------------------------------------------

GExtensionUIManagerList::GExtensionUIManagerList() = default;

GExtensionUIManagerList::~GExtensionUIManagerList() = default;

bool GExtensionUIManagerList::Build(PageExtensionRecord* record) {
  // A built list is kept until DestroyPages, so changes to the library names in the settings take
  // effect after that.
  if (!fManagers.empty()) return true;
  if (!record) return false;
  MPersistentObject* names = StoreFind(record->currentSettings, kPageLibraries);
  if (!names) return false;
  std::unique_ptr<GIterator> it = names->CreateIterator();
  while (it->Next()) {
    auto* text = dynamic_cast<GStringAttribute*>(it->Current());
    if (!text) continue;
    auto manager =
        std::make_unique<GExtensionUIManager>(KvExtensionFileName(text->GetString().data()).str());
    if (manager->IsBound()) fManagers.push_back(std::move(manager));
  }
  return !fManagers.empty();
}

// Overwrites the record's table pointer, so callers run FreeTable first. Each page gets its own
// page record in lParam, pointing back to the shared record.
void GExtensionUIManagerList::MakeTable(PageExtensionRecord* record, uint16_t count) {
  record->pageCount = count;
  record->pages = new PROPSHEETPAGEW[count];
  for (uint16_t i = 0; i < count; ++i) {
    record->pages[i] = PROPSHEETPAGEW{};
    record->pages[i].dwSize = kFirstPageSize;
    auto* page = new PageExtensionPageRecord();
    page->record = record;
    record->pages[i].lParam = reinterpret_cast<LPARAM>(page);
  }
}

// Frees the table and the page records the list made; the page titles are
// the libraries' and stay theirs.
void GExtensionUIManagerList::FreeTable(PageExtensionRecord* record) {
  if (!record->pages) return;
  for (uint16_t i = 0; i < record->pageCount; ++i)
    delete reinterpret_cast<PageExtensionPageRecord*>(record->pages[i].lParam);
  delete[] record->pages;
  // The null pointer matters beyond ownership: it tells the page source to count on its next
  // Initialize instead of filling.
  record->pages = nullptr;
  record->pageCount = 0;
}

// Works in two passes over the managers: the first adds up the page counts, the second fills the
// table made for that sum.
int32_t GExtensionUIManagerList::InitializePages(PageExtensionRecord* record) {
  if (!Build(record)) return 0;
  int32_t sum = 0;
  for (auto& manager : fManagers) sum += manager->Initialize(record, 0);
  // The total must fit a signed 16-bit number: 40000 turns into -25536, and the call ends with 0
  // before a table is made.
  sum = static_cast<int16_t>(sum);
  if (sum <= 0) return 0;
  FreeTable(record);
  MakeTable(record, static_cast<uint16_t>(sum));
  int32_t start = 0;
  for (auto& manager : fManagers) {
    // The mode packs the total above the start slot: 5 pages with 2 already placed give
    // 0x00050002.
    const int32_t d = manager->Initialize(
        record, (static_cast<uint32_t>(sum) << 16) | static_cast<uint32_t>(start));
    if (d <= 0) continue;
    if (start + d > sum) {
      // More than the table holds: the manager's pages are dropped.
      manager->Destroy(record);
      // The slots from start on are blanked, but lParam is kept so FreeTable can still delete the
      // page records. As start does not move, the next manager fills the same slots.
      for (int32_t i = start; i < sum; ++i) {
        PROPSHEETPAGEW& page = record->pages[i];
        const LPARAM keep = page.lParam;
        page = PROPSHEETPAGEW{};
        page.dwSize = kFirstPageSize;
        page.lParam = keep;
      }
      continue;
    }
    start += d;
  }
  // The number placed can be below the sum when a manager was dropped or gave fewer pages;
  // pageCount stays at the sum, which FreeTable needs to reach each page record.
  return start;
}

int32_t GExtensionUIManagerList::InitializeStandAlone(PageExtensionRecord* record, uint32_t mode) {
  if (!Build(record)) return 0;
  FreeTable(record);
  MakeTable(record, 1);
  // Build answers true only with at least one manager, so front() is valid.
  fManagers.front()->Initialize(record, mode & 0xFFFF);
  return 1;
}

int32_t GExtensionUIManagerList::DestroyPages(PageExtensionRecord* record) {
  if (!record) return 0;
  // The managers are destroyed while the table still exists, then the table is freed, and clearing
  // the list last releases the managers and their libraries.
  for (auto& manager : fManagers) manager->Destroy(record);
  FreeTable(record);
  fManagers.clear();
  return 0;
}

int32_t GExtensionUIManagerList::ConfigToSettings(PageExtensionRecord* record) {
  if (!Build(record)) return 0;
  int32_t result = 0;
  for (auto& manager : fManagers)
    if (const int32_t r = manager->ConfigToSettings(record); r != 0) result = r;
  return result;
}

int32_t GExtensionUIManagerList::SettingsToConfig(PageExtensionRecord* record) {
  if (!Build(record)) return 0;
  int32_t result = 0;
  for (auto& manager : fManagers)
    if (const int32_t r = manager->SettingsToConfig(record); r != 0) result = r;
  return result;
}

// --- The user-interface entries ------------------------------------------------

namespace {

// The context comes from an extension as a bare pointer, so it is cast only if it is currently
// entered as a user-interface context.
GExtensionPageSource* SourceOf(void* context) {
  return KvIsExtensionContext(context, kExtUIContext) ? static_cast<GExtensionPageSource*>(context)
                                                      : nullptr;
}

}  // namespace

// Answers from the served record, so it gives kExtNothing before the source's first accepted
// Initialize and after Destroy.
extern "C" uint16_t KVDrv_UIGetValue(uint16_t code, uint16_t* out, void* context) {
  GExtensionPageSource* source = SourceOf(context);
  PageExtensionRecord* record = source ? source->ServedRecord() : nullptr;
  if (!out || !record || !record->currentSettings || !record->printer) return kExtNothing;
  GSettingsStore* store = record->printer;
  GExtensionManager* manager = store->GetExtensionManager();
  if (!manager) return kExtNothing;
  GExtensionSharedBlock* block = manager->SharedBlock();
  // The block belongs to the printer's extension manager; its device is set on each call before
  // the value is looked up.
  block->device = store->GetPDLNode();
  return ProvideExtensionValue(code, out, record->currentSettings, block);
}

extern "C" uint16_t KVDrv_UIGetExtSettings(char* buffer, uint16_t length, const char* identifier,
                                           void* context) {
  GExtensionPageSource* source = SourceOf(context);
  if (!source) return kExtNothing;
  return CollectExtensionSettings(source->Block(), buffer, length, identifier);
}

extern "C" uint16_t KVDrv_UISetExtSettings(const char* data, uint16_t length,
                                           const char* identifier, void* context) {
  GExtensionPageSource* source = SourceOf(context);
  if (!source) return kExtNothing;
  if (length > kExtMaxSettings) return kExtTooLong;
  // Settings are written only for an extension that is registered.
  const int index = source->IndexOf(identifier);
  if (index < 0) return kExtNotRegistered;
  // Null data is accepted with length 0, which stores empty settings.
  if (!data && length > 0) return kExtNothing;
  PageExtensionRecord* record = source->ServedRecord();
  MPersistentObject* list = StoreChild(
      StoreFind(record ? record->currentSettings : nullptr, kSettingsNode), kSettingsList);
  // Built from the explicit length, so the data needs no terminator.
  const RWCString text(data ? data : "", length);
  bool changed = false;
  if (list) {
    std::unique_ptr<GIterator> it = list->CreateIterator();
    while (it->Next()) {
      MPersistentObject* entry = it->Current();
      auto* at = dynamic_cast<GValueAttribute*>(StoreChild(entry, kIndexKey));
      // Entries in the stored list are matched by their index attribute, not by position, and the
      // loop goes on after a match, so duplicates are updated too.
      if (!at || at->GetValue() != index) continue;
      if (auto* stored = dynamic_cast<GStringAttribute*>(StoreChild(entry, kStoredKey))) {
        stored->SetString(text);
      } else {
        uint32_t key = kStoredKey;
        entry->AddChild(new GStringAttribute(text, &key));
      }
      changed = true;
    }
  }
  // The source's own copy changes even when the list holds no entry for the index, in which case
  // the answer is kExtNothing. Sharing again afterwards refreshes the block that
  // KVDrv_UIGetExtSettings reads.
  source->Records().settings[index].assign(data ? data : "", length);
  source->Records().Share(source->Block());
  return changed ? kExtOk : kExtNothing;
}

extern "C" uint16_t KVDrv_QueryInterface(uint32_t version, KVDrvTable* table) {
  // Only the low 16 bits of the version are compared; on a mismatch the table is left untouched.
  if ((version & 0xFFFF) != kExtInterfaceVersion || !table) return kExtNotSupported;
  table->getValue = &KVDrv_UIGetValue;
  table->getExtSettings = &KVDrv_UIGetExtSettings;
  table->setExtSettings = &KVDrv_UISetExtSettings;
  return kExtOk;
}
