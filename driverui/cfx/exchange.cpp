/*
 * Copies printer settings between kvcfx and the settings tree, one translator per listed feature.
 * An import must parse the printer name first, because the staleness check then picks the form of
 * it that opens the library session. Each context's feature list is walked, and two flags note
 * whether anything changed. Those flags decide whether the resolution rules run, whether a date or
 * ERROR is recorded, and whether the destructor stores the Quick Set. An export walks the factory
 * contexts in the same way, with no staleness check.
 */
#include "driverui/cfx/exchange.h"

#include <cstdio>

#include "driverui/cfx/physical.h"
#include "framework/object/os/gosfactory.h"
#include "framework/object/persist/persist.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/pipeline/store/setstore.h"

namespace {
constexpr const char16_t* kPrinters = u"System\\CurrentControlSet\\Control\\Print\\Printers\\";
constexpr const char16_t* kConnections = u"Printers\\Connections\\";
constexpr uint32_t kPlatformNT = 2;

std::u16string Str(const RWWString& s) { return std::u16string(s.data(), s.length()); }

// A user key holds the flag itself, a machine key holds it in its PrinterDriverData subkey. A
// missing value reads as FALSE, so a key without the flag counts as current.
bool StaleIn(GOSFactory* f, const std::u16string& key, bool user) {
  RWWString stale = user ? f->ReadUserString(key.c_str(), u"Stale", RWWString(u"FALSE"))
                         : f->ReadMachineString((key + u"\\PrinterDriverData").c_str(), u"Stale",
                                                RWWString(u"FALSE"));
  return stale == RWWString(u"TRUE");
}
}  // namespace

GCfxExchange::GCfxExchange(MPersistentObject* tree, GSettingsStore* store)
    : fTree(tree), fStore(store) {
  uint32_t key = cfxnode::kQuickSet;
  fQuickSet = std::make_unique<GAttributeComposite>(&key);
}

GCfxExchange::GCfxExchange(MPersistentObject* tree, GSettingsStore* store, const RWWString& folder)
    : fTree(tree), fLibrary(folder), fStore(store) {
  uint32_t key = cfxnode::kQuickSet;
  fQuickSet = std::make_unique<GAttributeComposite>(&key);
}

// The Quick Set is stored only here, so its effect shows once the exchange is gone, and the store
// must outlive it. In a destructor the virtual call reaches this class's SaveQuickSet, not an
// override further down.
GCfxExchange::~GCfxExchange() {
  if (fPrintingChanged) SaveQuickSet(fQuickSet.get());
}

std::unique_ptr<GSettingsTranslator> GCfxExchange::CreateTranslator(const RWWString& name) {
  return ::CreateTranslator(name, &fLibrary, fStore);
}

void GCfxExchange::WritePrinterString(const char16_t* name, const RWWString& text) {
  if (GOSFactory* f = GOSFactory::Instance()) f->WritePrinterString(fStore, name, text.data());
}

// Cuts at the last comma only, then derives the forms under which the OS keys may list the
// printer. "\\server\Corvid" gives the short name "Corvid" and the connection name
// ",,server,Corvid", as a key name cannot hold a backslash.
void GCfxExchange::ParseName(const RWWString& printer) {
  std::u16string name = Str(printer);
  size_t comma = name.rfind(u',');
  if (comma != std::u16string::npos) name.resize(comma);
  fLibraryName = RWWString(name.c_str());
  std::u16string shortName = name;
  size_t slash = shortName.rfind(u'\\');
  if (slash != std::u16string::npos) shortName = shortName.substr(slash + 1);
  std::u16string connection = name;
  for (char16_t& c : connection) {
    if (c == u'\\') c = u',';
  }
  fConnection = RWWString(connection.c_str());
  fFull = RWWString(name.c_str());
  fShort = RWWString(shortName.c_str());
  fShortCopy = fShort;
}

// Besides answering, this replaces fLibraryName with the form whose key was found. In modes 0 and
// 1 a local key decides alone, even if a shared one exists too. No key counts as stale; other
// modes are never stale and keep the parsed name.
int32_t GCfxExchange::IsStale() {
  GOSFactory* f = GOSFactory::Instance();
  if (!f) return 1;
  if (fMode == 0 || fMode == 1) {
    std::u16string local = kPrinters + Str(fShort);
    if (f->MachineKeyExists(local.c_str())) {
      fLibraryName = fShortCopy;
      return StaleIn(f, local, false) ? 1 : 0;
    }
    std::u16string shared = kPrinters + Str(fConnection);
    if (f->MachineKeyExists(shared.c_str())) {
      fLibraryName = fFull;
      return StaleIn(f, shared, false) ? 1 : 0;
    }
    return 1;
  }
  if (fMode == 2) {
    std::u16string key = kConnections + Str(fConnection);
    if (!f->UserKeyExists(key.c_str())) return 1;
    fLibraryName = fFull;
    return StaleIn(f, key, true) ? 1 : 0;
  }
  return 0;
}

// A missing store, node or attribute answers 0, so the physical pass is then not skipped.
int32_t GCfxExchange::IsAutoConfigured() {
  GConfiguration* c = fStore ? fStore->GetConfiguration() : nullptr;
  uint32_t node = 228, id = 313;
  MPersistentObject* n = c ? c->FindByKey(&node) : nullptr;
  auto* a = n ? dynamic_cast<GValueAttribute*>(n->FindByKey(&id)) : nullptr;
  return a && a->GetValue() == 2 ? 1 : 0;
}

// With exactlyOne the library must answer 1 to the listing; otherwise any answer but 0 will do.
// The result says that the list was walked, while `changed` says whether a translator altered
// something; it is set but never cleared here.
int32_t GCfxExchange::ImportContext(const char16_t* context, int32_t& changed, bool exactlyOne) {
  GCfxBuffer list(GCfxBuffer::kList);
  int32_t listed = fLibrary.CFXEnumFeatures(context, list.data());
  if (exactlyOne ? listed != 1 : listed == 0) return 0;
  if (exactlyOne) {
    GBundlesTranslator bundles(&fLibrary, fStore);
    if (bundles.SettingsToConfig(fTree, fQuickSet.get())) changed = 1;
  }
  for (;;) {
    GCfxBuffer token(GCfxBuffer::kValue);
    if (!fLibrary.CFXEnumListToken(token.data(), list.data())) break;
    RWWString name;
    // An unterminated token is dropped and the walk goes on, as it does for a name that no
    // translator serves.
    if (!token.Text(GCfxBuffer::kValue, name)) continue;
    if (auto t = CreateTranslator(name)) {
      if (t->SettingsToConfig(fTree, fQuickSet.get())) changed = 1;
    }
  }
  return 1;
}

int32_t GCfxExchange::ImportPhysical() {
  if (!fLibrary.IsLoaded()) return 0;
  if (!ImportContext(u"physical", fPhysicalChanged, true)) return 0;
  if (fPhysicalChanged) WritePrinterString(u"LastUpdateType", RWWString(u"Admin"));
  return 1;
}

int32_t GCfxExchange::ImportPrinting() {
  if (!ImportContext(u"printing", fPrintingChanged, false)) return 0;
  if (fPrintingChanged) ApplyResolutionRules();
  return 1;
}

// The first page or quality 1 forces 600 before quality -1 can ask for 300; the media decides the
// rest. Quality -1 with a first page of 1 therefore gives 600. If quality, media or either
// resolution value is missing, nothing is touched.
void GCfxExchange::ApplyResolutionRules() {
  uint32_t printingKey = cfxnode::kPrinting, documentKey = cfxnode::kDocument;
  uint32_t qualityKey = 901, resolutionKey = 249, mediaKey = 261;
  MPersistentObject* printing = fTree ? fTree->FindByKey(&printingKey) : nullptr;
  auto* quality =
      printing ? dynamic_cast<GValueAttribute*>(printing->FindByKey(&qualityKey)) : nullptr;
  MPersistentObject* document = fTree ? fTree->FindByKey(&documentKey) : nullptr;
  auto* media =
      document ? dynamic_cast<GStringAttribute*>(document->FindByKey(&mediaKey)) : nullptr;
  if (!quality || !media) return;
  MPersistentObject* node = printing->FindByKey(&resolutionKey);
  uint32_t xKey = 323, yKey = 324, firstKey = 264, glossKey = 1029;
  auto* x = node ? dynamic_cast<GValueAttribute*>(node->FindByKey(&xKey)) : nullptr;
  auto* y = node ? dynamic_cast<GValueAttribute*>(node->FindByKey(&yKey)) : nullptr;
  if (!x || !y) return;
  auto* first = dynamic_cast<GValueAttribute*>(document->FindByKey(&firstKey));
  int16_t resolution;
  if ((first && first->GetValue() == 1) || quality->GetValue() == 1) {
    resolution = 600;
  } else if (quality->GetValue() == -1) {
    resolution = 300;
  } else {
    resolution = media->GetString() == RWCString("Plain") ? 300 : 600;
  }
  // This is independent of the resolution: PhotoGloss at quality -1 keeps 300 and still sets 1029,
  // provided the tree has that setting.
  for (const char* gloss :
       {"PhotoGloss", "AurPhotoGloss", "APLPhotGlos", "APLPhotMatte", "DyeLocPhotoGloss"}) {
    if (media->GetString() != RWCString(gloss)) continue;
    if (auto* a = dynamic_cast<GValueAttribute*>(printing->FindByKey(&glossKey))) {
      a->SetValue(1);
      fQuickSet->AddChild(new GValueAttribute(*a));
    }
    break;
  }
  x->SetValue(resolution);
  y->SetValue(resolution);
  // Copied after SetValue, since the Quick Set keeps separate objects with the values of this
  // moment.
  fQuickSet->AddChild(new GValueAttribute(*x));
  fQuickSet->AddChild(new GValueAttribute(*y));
}

// A failed import leaves the previous date standing. One that ran through without changing
// anything is recorded as ERROR.
void GCfxExchange::WriteLastUpdate(int32_t result) {
  if (!result) return;
  if (!fPrintingChanged && !fPhysicalChanged) {
    WritePrinterString(u"CFXLastUpdate", RWWString(u"ERROR"));
    return;
  }
  OsDateTime local{}, shifted{};
  int32_t bias = 0;
  GOSFactory* f = GOSFactory::Instance();
  if (!f || !f->GetTimes(&local, &shifted, &bias)) {
    WritePrinterString(u"CFXLastUpdate", RWWString(u"ERROR"));
    return;
  }
  char text[32];
  // 7 March 2026 becomes "03/ 07/ 2026", with a space after each slash.
  std::snprintf(text, sizeof text, "%2.2d%s%2.2d%s%4.4d", local.month, "/ ", local.day, "/ ",
                local.year);
  std::u16string wide;
  for (const char* p = text; *p; ++p) wide += static_cast<char16_t>(*p);
  WritePrinterString(u"CFXLastUpdate", RWWString(wide.c_str()));
}

int32_t GCfxExchange::SaveQuickSet(GAttributeComposite* quickSet) {
  if (!quickSet) return 1;
  GOSFactory* f = GOSFactory::Instance();
  return f && f->SaveObjectByName(fStore, u"CFXQuickset", quickSet) ? 1 : 0;
}

// Translator results are ignored: 1 means only that the list was answered with exactly 1 and
// walked.
int32_t GCfxExchange::ExportContext(const char16_t* context) {
  if (!fLibrary.IsLoaded()) return 0;
  GCfxBuffer list(GCfxBuffer::kList);
  if (fLibrary.CFXEnumFeatures(context, list.data()) != 1) return 0;
  if (RWWString(context) == RWWString(u"factory/physical")) {
    GBundlesTranslator bundles(&fLibrary, fStore);
    bundles.ConfigToSettings(fTree);
  }
  for (;;) {
    GCfxBuffer token(GCfxBuffer::kValue);
    if (!fLibrary.CFXEnumListToken(token.data(), list.data())) break;
    RWWString name;
    if (!token.Text(GCfxBuffer::kValue, name)) continue;
    if (auto t = CreateTranslator(name)) t->ConfigToSettings(fTree);
  }
  return 1;
}

int32_t GCfxPrinterExchange::Import(const RWWString& printer, int32_t mode) {
  fMode = mode;
  if (!fLibrary.IsLoaded()) {
    WritePrinterString(u"CFXLastUpdate", RWWString(u"ERROR"));
    return 0;
  }
  ParseName(printer);
  if (IsStale()) {
    WritePrinterString(u"CFXLastUpdate", RWWString(u"ERROR"));
    return 0;
  }
  if (!fLibrary.CFXStartConfig(fLibraryName.data(), fMode)) return 0;
  OsVersionRecord version{};
  GOSFactory* f = GOSFactory::Instance();
  if (f) f->GetOsVersion(&version);
  int32_t result = 0;
  if (fMode == 0) {
    if (IsAutoConfigured()) {
      // An auto-configured printer skips the physical context and succeeds whatever the printing
      // pass answers. Otherwise a refused physical list also keeps the printing context from being
      // read.
      ImportPrinting();
      result = 1;
    } else if (ImportPhysical()) {
      result = ImportPrinting() ? 1 : 0;
    }
  } else if (fMode == 2 && version.platform != kPlatformNT) {
    result = ImportPrinting() ? 1 : 0;
  }
  WriteLastUpdate(result);
  fLibrary.CFXEndConfig();
  return result;
}

// The name goes to the library unparsed. Once started, the session is closed even if a context is
// refused, so physical settings already written are kept when the printing list fails.
int32_t GCfxPrinterExchange::Export(const RWWString& printer) {
  if (!fLibrary.CFXStartExport(printer.data())) return 0;
  int32_t result = ExportContext(u"factory/physical");
  if (result == 1) result = ExportContext(u"factory/printing");
  fLibrary.CFXEndExport();
  return result;
}
