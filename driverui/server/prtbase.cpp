// The printer object base: device-mode selection, commits, named parts
// and the spooler's forms.
#include "driverui/server/prtbase.h"

#include <cstdlib>
#include <cstring>

#include "driverui/devmode/devmode.h"
#include "framework/object/os/gosfactory.h"
#include "framework/object/os/unicode.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/resourcemapping.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/registry/registry.h"
#include "support/lebytes.h"

using namespace kvkeys;

namespace {

// Keeps a printer's settings as attribute trees and moves them between the configuration, the
// device mode and the named stored parts. SelectDevMode makes a fresh device mode, fills it from
// stored or default settings and merges the application's on top. CommitSettingsTree saves three
// parts by name and packs the rest into the device mode; CreateCurrentSettings joins them again,
// or falls back to CreateDefaultSettings. The form methods translate between 1-based spooler
// positions and driver ids.
const uint32_t kStoredParts[] = {kConstraints, kExtensionSettings, kSharedSettings,
                                 kDeviceSettings};

std::u16string Decimal(uint32_t id) {
  std::string text = std::to_string(id);
  return std::u16string(text.begin(), text.end());
}

}  // namespace

GPrinterBase::GPrinterBase() = default;
GPrinterBase::~GPrinterBase() = default;

int32_t GPrinterBase::IsDevModeAppFlagEnabled() {
  GOSFactory* factory = GOSFactory::Instance();
  if (!factory) return 1;
  const uint32_t kMissing = 0xFFFFFFFF;
  uint32_t v = factory->ReadUserDword(kDriverKey, u"EnableDevmodeAppflag", kMissing);
  if (v == kMissing) v = factory->ReadMachineDword(kDriverKey, u"EnableDevmodeAppflag", kMissing);
  return v == kMissing ? 1 : (v != 0 ? 1 : 0);
}

// fFlags later decides in GetDevModeSize whether the application gets the short size. The renderer
// starts from 0 here, and SelectDevMode fills the word from the device mode.
void GPrinterBase::UpdateApplicationFlags(uint32_t flags) {
  // The renderer takes the word from the job's device mode alone.
  if (PrinterServices().IsRenderer()) {
    fFlags = 0;
    return;
  }
  if ((flags & devmode::kShortDevModeFlags) && !IsDevModeAppFlagEnabled())
    flags &= ~devmode::kShortDevModeFlags;
  fFlags = flags;
}

// Trimming is a side effect on the user's stored copy: when the key cannot be opened or the value
// cannot be read, the returned size is still the public one.
uint32_t GPrinterBase::GetDevModeSize(int32_t trim) {
  if (!(fFlags & devmode::kShortDevModeFlags) || PrinterServices().IsRenderer())
    return devmode::kTotalSize;
  HKEY key = nullptr;
  if (trim && RegOpenKeyExW(HKEY_CURRENT_USER, u"Printers\\DevModes2", 0, KEY_READ | KEY_WRITE,
                            &key) == ERROR_SUCCESS) {
    // A full device mode the user's key kept for this printer is cut to the
    // public part that flagged applications understand.
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, fPrinterName.data(), nullptr, &type, nullptr, &size) ==
            ERROR_SUCCESS &&
        type == REG_BINARY && size > devmode::kPublicSize) {
      std::vector<uint8_t> stored(size);
      // The first query fetched only type and size, this one reads the bytes. The size is tested
      // again because the value may have changed in between.
      if (RegQueryValueExW(key, fPrinterName.data(), nullptr, &type, stored.data(), &size) ==
              ERROR_SUCCESS &&
          size > devmode::kPublicSize) {
        // The header has to agree with the shortened value: the extra field becomes 0, so that a
        // reader does not look for private bytes that were cut off.
        StoreU16(stored.data() + devmode::kSize, devmode::kPublicSize);
        StoreU16(stored.data() + devmode::kExtra, 0);
        RegSetValueExW(key, fPrinterName.data(), 0, REG_BINARY, stored.data(),
                       devmode::kPublicSize);
      }
    }
    RegCloseKey(key);
  }
  return devmode::kPublicSize;
}

RWWString GPrinterBase::GetResourceModuleName() {
  RWWString name = GSettingsStore::GetResourceModuleName();
  GOSFactory* factory = GOSFactory::Instance();
  if (!factory || name.length() == 0 || PrinterServices().IsRenderer()) return name;
  RWWString folder = factory->GetModuleDirectory();
  if (folder.length() == 0) return name;
  char16_t separator = factory->GetPathSeparator();
  if (folder.data()[folder.length() - 1] != separator) folder.append(&separator, 1);
  return folder + name;
}

// Works in layers, the baseline first and the application's device mode after it. A device mode
// equal to the one held returns early, and a repeated request for the default only replaces the
// object.
int32_t GPrinterBase::SelectDevMode(const uint8_t* dm, size_t size) {
  if (fDevMode) {
    if (dm && fDevMode->IsSame(dm, size)) return 1;
    if (dm) {
      fDefaultSelected = 0;
    } else if (fDefaultSelected) {
      fDevMode = std::make_unique<GDevMode>(this, GetPrinterHandle());
      return 1;
    } else {
      fDefaultSelected = 1;
    }
  } else if (!dm) {
    fDefaultSelected = 1;
  }
  fFormCache = -1;
  // Must be in place before the commit below, since CommitSettingsTree answers 0 without fDevMode
  // and packs into it.
  fDevMode = std::make_unique<GDevMode>(this, GetPrinterHandle());
  // A taken-over device mode needs only the stored device part 365 applied. Otherwise a default
  // tree is committed with store 1, which also saves the named parts outside the renderer.
  if (fDevMode->IsTakenOver()) {
    MPersistentObject* device = LoadNamedTree(365);
    ApplyDeviceSettings(device);
    StoreRelease(device);
    fDevMode->AdjustCollate();
  } else {
    MPersistentObject* tree = CreateDefaultSettings();
    if (tree) CommitSettingsTree(tree, 1);
    StoreRelease(tree);
  }
  // Merged after the baseline, so that the application's values are not overwritten by it.
  if (dm) fDevMode->Merge(dm, size);
  if (PrinterServices().IsRenderer()) fFlags = fDevMode->GetPrivateValue256();
  if (GOSFactory* factory = GOSFactory::Instance())
    factory->SetTimeZoneBias(fDevMode->GetPrivateValue260());
  if (fDevMode->IsTakenOver() && dm) fEmf = fDevMode->GetEmfFlag();
  return 1;
}

// Packs the tree without its four separate parts and puts them back afterwards, so the caller gets
// them back in the tree, though its custom sizes are emptied. A failed save or pack gives 0 but
// does not stop the remaining steps.
int32_t GPrinterBase::CommitSettingsTree(MPersistentObject* tree, int32_t store) {
  if (!tree || !fDevMode) return 0;
  if (MPersistentObject* sizes = StoreFind(tree, kCustomMediaSizes)) sizes->RemoveAllChildren();
  ApplyDeviceSettings(tree);
  MPersistentObject* parts[4] = {};
  for (int i = 0; i < 4; ++i) {
    uint32_t key = kStoredParts[i];
    parts[i] = tree->RemoveDescendantByKey(&key);
    // An empty composite for a missing part lets the save loop and the final AddChild run without
    // null checks.
    if (!parts[i]) parts[i] = new GAttributeComposite(&key);
  }
  int32_t ok = 1;
  // The renderer stores nothing by name: device-mode changes live in the
  // job's device mode only.
  if (store == 1 && !PrinterServices().IsRenderer()) {
    // Starts at 1 because index 0, the constraints, is not saved by name. Index 2 is the shared
    // part, so the order of kStoredParts matters here.
    for (int i = 1; i < 4; ++i) {
      std::vector<MPersistentObject*> local;
      if (i == 2 && fLocalWatermarks) local = ExtractLocalWatermarks(parts[i]);
      if (!SaveNamedTree(parts[i])) ok = 0;
      // The local watermarks are detached only for the save, which keeps them out of the printer's
      // shared part; they must be back before the tree is returned.
      RestoreLocalWatermarks(parts[i], local);
    }
  }
  if (!fDevMode->Pack(tree)) ok = 0;
  for (MPersistentObject* part : parts) tree->AddChild(part);
  return ok;
}

// The decimal id is the stored name, so 365 is read from "365"; SaveNamedTree derives the name
// from the tree's key in the same way.
MPersistentObject* GPrinterBase::LoadNamedTree(uint32_t id) {
  MPersistentObject* object = LoadNamedObject(Decimal(id).c_str());
  if (object && object->IsA() != kGAttributeCompositeID) {
    StoreRelease(object);
    return nullptr;
  }
  return object;
}

int32_t GPrinterBase::SaveNamedTree(MPersistentObject* tree) {
  return tree ? SaveNamedObject(Decimal(tree->GetKey()).c_str(), tree) : 0;
}

void GPrinterBase::ApplyPrinterDataSettings(MPersistentObject* tree) {
  if (PrinterServices().IsRenderer()) return;
  GOSFactory* factory = GOSFactory::Instance();
  MPersistentObject* list = StoreFind(GetConfiguration(), kFormNames);
  MPersistentObject* device = StoreFind(tree, kDeviceSettings);
  // The job option tells the job state and the PostScript device that the
  // system's OEM code page is a double-byte one.
  if (auto* option =
          dynamic_cast<GValueAttribute*>(StoreFind(GetConfiguration(), kMultiByteCodePage))) {
    // Done before the null checks below, so the option is refreshed even when the tree has no
    // device part.
    const UINT cp = GetOEMCP();
    option->SetValue(cp == 932 || cp == 936 || cp == 949 || cp == 950 || cp == 1361 ? 1 : 0);
  }
  if (!factory || !list || !device) return;
  std::unique_ptr<GIterator> it = list->CreateIterator();
  // Each entry links an attribute of the device part to a printer-data name, and the target's type
  // decides how the data is read. Missing data leaves the default, and a range also refuses a
  // number it does not contain.
  while (it->Next()) {
    MPersistentObject* entry = it->Current();
    std::unique_ptr<GIterator> fields = entry ? entry->CreateIterator() : nullptr;
    if (!fields) continue;
    // Each entry: an attribute id (a value) and a printer-data value name.
    int16_t key = 0;
    const GStringAttribute* name = nullptr;
    while (fields->Next()) {
      if (auto* v = dynamic_cast<GValueAttribute*>(fields->Current())) key = v->GetValue();
      if (auto* s = dynamic_cast<GStringAttribute*>(fields->Current())) name = s;
    }
    // Both are reset for each entry, so an incomplete one is passed over instead of using its
    // predecessor's id or name.
    if (!name || !key) continue;
    std::u16string value(name->GetString().data(),
                         name->GetString().data() + name->GetString().length());
    MPersistentObject* target = StoreFind(device, static_cast<uint32_t>(key));
    if (auto* v = dynamic_cast<GValueAttribute*>(target)) {
      uint32_t stored = factory->ReadPrinterDword(this, value.c_str(), 0xFFFFFFFF);
      if (stored != 0xFFFFFFFF) v->SetValue(static_cast<int16_t>(stored));
    } else if (auto* s = dynamic_cast<GStringAttribute*>(target)) {
      RWWString text = factory->ReadPrinterString(this, value.c_str(), RWWString(u"<none>"));
      if (!(text == RWWString(u"<none>"))) {
        RWCString narrow;
        ToNarrowString(text, narrow);
        s->SetText(narrow.data());
      }
    } else if (auto* r = dynamic_cast<GRangeAttribute*>(target)) {
      uint32_t stored = factory->ReadPrinterDword(this, value.c_str(), 0xFFFFFFFF);
      if (stored != 0xFFFFFFFF && r->Contains(static_cast<int16_t>(stored)))
        r->SetValue(static_cast<int16_t>(stored));
    }
  }
}

// Later steps go over earlier ones: copied defaults, document and page groups, the base entry,
// then printer data. Custom sizes come last, built from the finished tree. The caller owns the
// result; null means there is no default node.
MPersistentObject* GPrinterBase::CreateDefaultSettings() {
  MPersistentObject* configuration = GetConfiguration();
  MPersistentObject* node = StoreFind(configuration, kDefaultSettings);
  if (!node) return nullptr;
  MPersistentObject* tree = node->DeepCopy();
  tree->SetKey(kPreset);
  AddDocumentDefaults(tree);
  ApplyBaseEntry(tree);
  ApplyPrinterDataSettings(tree);
  RebuildCustomSizes(tree);
  return tree;
}

// Copies the configuration's groups under the keys of a settings tree. An older group of the same
// key is removed first, so that the new one replaces it.
void GPrinterBase::AddDocumentDefaults(MPersistentObject* tree) {
  MPersistentObject* configuration = GetConfiguration();
  if (MPersistentObject* document = StoreFind(configuration, kDocumentGroup)) {
    MPersistentObject* copy = document->DeepCopy();
    uint32_t paperKey = kMedium;
    MPersistentObject* medium = copy->RemoveDescendantByKey(&paperKey);
    int16_t paper = 0;
    if (auto* m = dynamic_cast<GMedia*>(medium)) paper = m->GetPaperId();
    StoreRelease(medium);
    uint32_t key = kPaperSize;
    auto* value = new GValueAttribute(paper, &key);
    value->SetValue(GetLocaleSizeClass());
    copy->AddChild(value);
    copy->SetKey(kDocumentSettings);
    uint32_t old = kDocumentSettings;
    StoreRelease(tree->RemoveDescendantByKey(&old));
    tree->AddChild(copy);
  }
  if (MPersistentObject* page = StoreFind(configuration, kPageGroup)) {
    MPersistentObject* copy = page->DeepCopy();
    copy->SetKey(kPageSettings);
    uint32_t old = kPageSettings;
    StoreRelease(tree->RemoveDescendantByKey(&old));
    tree->AddChild(copy);
  }
}

// A stored Base value decides alone, whether or not an entry matches it. Otherwise the name is
// derived from the driver name, and only if the configuration's derive value is 1.
void GPrinterBase::ApplyBaseEntry(MPersistentObject* tree) {
  GOSFactory* factory = GOSFactory::Instance();
  if (!factory) return;
  RWWString base = factory->ReadPrinterString(this, u"Base", RWWString(u"<none>"));
  auto* target = dynamic_cast<GAttribute*>(tree);
  if (!(base == RWWString(u"<none>"))) {
    if (target) FindNamedEntry(base, target);
    return;
  }
  int16_t derive = 0;
  if (!StoreValue(GetConfiguration(), kDeriveSettings, &derive) || derive != 1) return;
  std::u16string driver(fDriverName.data(), fDriverName.length());
  std::u16string lower(driver);
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  // Lower case serves only the search; the model is cut from the original text. In "Corvid 4400
  // PCL6" the match is at 12, and the first 11 characters give "Corvid 4400".
  size_t at = lower.find(u"series");
  if (at == std::u16string::npos) at = lower.find(u"pcl");
  if (at == std::u16string::npos) return;
  // The model is what stands before the separator in front of the match.
  std::u16string model = driver.substr(0, at > 0 ? at - 1 : 0);
  if (target) FindNamedEntry(RWWString(model.c_str()), target);
}

// Needs the held tree and all three stored parts; if one is missing the defaults are used. The
// held tree stays with fDevMode, so the result starts from a copy.
MPersistentObject* GPrinterBase::CreateCurrentSettings() {
  MPersistentObject* device = LoadNamedTree(365);
  if (device) ApplyDeviceSettings(device);
  MPersistentObject* held = fDevMode ? fDevMode->GetTree() : nullptr;
  MPersistentObject* shared = LoadNamedTree(366);
  MPersistentObject* extension = LoadNamedTree(368);
  MPersistentObject* result = nullptr;
  if (held && device && shared && extension) {
    if (fLocalWatermarks) MergeLocalWatermarks(shared);
    result = held->DeepCopy();
    // Each loaded part replaces the copy's part of the same key and passes to the result, so it is
    // not released here.
    for (MPersistentObject* part : {device, shared, extension}) {
      uint32_t key = part->GetKey();
      StoreRelease(result->RemoveDescendantByKey(&key));
      result->AddChild(part);
    }
    RebuildCustomSizes(result);
  } else {
    StoreRelease(device);
    StoreRelease(shared);
    StoreRelease(extension);
    result = CreateDefaultSettings();
  }
  return result;
}

int32_t GPrinterBase::IsRemotePrinter() { return PrinterServices().IsRemote(GetPrinterHandle()); }

std::vector<GSpoolerForm> GPrinterBase::GetForms() {
  return PrinterServices().EnumForms(GetPrinterHandle());
}

// A user form's id comes from its position: 12 gives 0x3FFF + 12 = 0x400B. Built-in forms and
// positions outside the list go to the base mapping, and 256 has the fixed id 0x4000.
int32_t GPrinterBase::SystemIdToDriverId(int16_t position, int16_t* driverId) {
  if (position == 256) {
    if (driverId) *driverId = 0x4000;
    return 1;
  }
  std::vector<GSpoolerForm> forms = GetForms();
  if (position <= 0 || static_cast<size_t>(position) > forms.size())
    return GSettingsStore::SystemIdToDriverId(position, driverId);
  if (forms[position - 1].fFlags == FORM_BUILTIN)
    return GSettingsStore::SystemIdToDriverId(position, driverId);
  if (driverId) *driverId = static_cast<int16_t>(0x3FFF + position);
  return 1;
}

// Ids above 0x4000 are turned back by arithmetic, without consulting the forms list. Lower ids try
// the base mapping first and then a user form of matching size.
int32_t GPrinterBase::DriverIdToSystemId(int16_t driverId, int16_t* position) {
  uint16_t id = static_cast<uint16_t>(driverId);
  if (id == 0x4000) {
    if (position) *position = 256;
    return 1;
  }
  if (id > 0x4000) {
    if (position) *position = static_cast<int16_t>(id - 0x3FFF);
    return 1;
  }
  int16_t mapped = 0;
  if (GSettingsStore::DriverIdToSystemId(driverId, &mapped) && mapped != 0) {
    if (position) *position = mapped;
    return 1;
  }
  // A driver size without a system number may stand for a user form of the
  // same size (within 100 micrometres each way).
  auto* pool = dynamic_cast<GMediaPool*>(GetMediaList());
  GMedia* medium = pool ? pool->FindMedium(driverId, 0, 600, 600) : nullptr;
  if (!medium) return 0;
  // Converts 600 dpi pixels to micrometres: 4960 x 7016 gives 209973 x 297010, so a user form of
  // 210000 x 297000 matches.
  int32_t w = medium->GetPaperSize().cx * 25400 / 600, l = medium->GetPaperSize().cy * 25400 / 600;
  std::vector<GSpoolerForm> forms = GetForms();
  for (size_t i = 0; i < forms.size(); ++i)
    if (forms[i].fFlags != FORM_BUILTIN && std::abs(forms[i].fWidth - w) <= 100 &&
        std::abs(forms[i].fLength - l) <= 100) {
      if (position) *position = static_cast<int16_t>(i + 1);
      return 1;
    }
  return 0;
}

int32_t GPrinterBase::IsFormInDatabase(const RWWString& name) {
  for (const GSpoolerForm& form : GetForms())
    if (form.fName == std::u16string(name.data(), name.length()))
      return form.fFlags == FORM_BUILTIN ? 1 : 0;
  return 0;
}

// The callback gets a running number among the built-in forms, not the spooler position. An answer
// of 0 ends the walk, and the form it stopped at is still counted.
int32_t GPrinterBase::EnumerateFormDatabase(GFormCallback callback, void* context) {
  int32_t count = 0;
  for (const GSpoolerForm& form : GetForms()) {
    if (form.fFlags != FORM_BUILTIN) continue;
    ++count;
    if (!callback || !callback(count, 0, form.fName.c_str(), context)) break;
  }
  return count;
}

int32_t GPrinterBase::ExtraSourcesEnabled() {
  MPersistentObject* device = LoadNamedTree(365);
  int16_t v = 0;
  bool on = StoreValue(device, kExtraSources, &v) && v == 1;
  StoreRelease(device);
  return on ? 1 : 0;
}

MPersistentObject* GPrinterBase::QueryPrinterHelper() {
  return fDevMode ? fDevMode->GetTree() : nullptr;
}
