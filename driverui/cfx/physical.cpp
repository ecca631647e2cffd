/*
 * Carries the printer's hardware settings between named text features and the attributes under
 * kPhysical, in both directions. Plain enumerations are rows of one table, while counts,
 * accessories and bundles have translators of their own. SettingsToConfig reads a feature's text
 * and changes the configuration; ConfigToSettings reads attributes back and exports text. Both
 * return 1 when the setting was translated and 0 when it was left out, as for an absent attribute
 * or an unknown bundle. The accessory and bundle translators also go through the settings store to
 * its configuration, to mark a device installed or to look up a bundle's name.
 */
#include "driverui/cfx/physical.h"

#include <iterator>

#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/persist/persist.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/pipeline/store/setstore.h"

namespace {
using namespace cfxnode;

constexpr GCfxRow kInstalled[] = {{0, u"NotInstalled"}, {1, u"Installed"}};
// The same pairs as kInstalled in the opposite order, so a row's index is not its value here:
// index 0 is Installed with value 1.
constexpr GCfxRow kReplicon[] = {{1, u"Installed"}, {0, u"NotInstalled"}};
// Enabled is 3 here, the value that marks manual duplex for CfxCanDuplex, so this setting cannot
// share kEnabled, where it is 1.
constexpr GCfxRow kManual[] = {{0, u"Disabled"}, {3, u"Enabled"}};
constexpr GCfxRow kOnOff[] = {{0, u"OFF"}, {1, u"ON"}};
constexpr GCfxRow kTrueFalse[] = {{0, u"FALSE"}, {1, u"TRUE"}};
constexpr GCfxRow kEnabled[] = {{0, u"Disabled"}, {1, u"Enabled"}};

// Fills two neighbouring fields, the rows and their count, from one name, so the count follows
// when a row is added. The argument must be the array itself, since std::size does not take a
// pointer.
#define KV_ROWS(t) t, static_cast<uint16_t>(std::size(t))
// The two paths of an entry may differ, in case as for DuplexUnit or in name as for CollationUnit,
// so one cannot be derived from the other. CollationUnit and DeviceIsReplicon share the number 310
// but not their texts: 1 is TRUE for the first and Installed for the second.
const GCfxNamedEnum kEnums[] = {
    {u"DuplexUnit",
     {u"physical/DuplexUnit", u"physical/duplexunit", kPhysical, 308, KV_ROWS(kInstalled), 254, 0}},
    {u"ManualDuplex",
     {u"physical/ManualDuplex", u"physical/ManualDuplex", kPhysical, 245, KV_ROWS(kManual), 254,
      0}},
    {u"MonoChromeChoice",
     {u"physical/MonoChromeChoice", u"physical/MonoChromeChoice", kPhysical, 518, KV_ROWS(kOnOff),
      31, 0}},
    {u"CollationUnit",
     {u"physical/CollationUnit", u"physical/CollationUnitSetting", kPhysical, 310,
      KV_ROWS(kTrueFalse), 127, 0}},
    {u"DeviceIsReplicon",
     {u"physical/DeviceIsReplicon", u"physical/DeviceIsReplicon", kPhysical, 310,
      KV_ROWS(kReplicon), 31, 0}},
    {u"ScannerChoice",
     {u"physical/ScannerChoice", u"physical/ScannerChoice", kPhysical, 918, KV_ROWS(kInstalled),
      127, 0}},
    {u"BinderUnit",
     {u"physical/BinderUnit", u"physical/binderunit", kPhysical, 613, KV_ROWS(kInstalled), 254, 0}},
    {u"EnvFeeder",
     {u"physical/EnvFeeder", u"physical/EnvFeeder", kPhysical, 275, KV_ROWS(kInstalled), 127, 0}},
    {u"JobRetention",
     {u"physical/JobRetention", u"physical/JobRetention", kPhysical, 520, KV_ROWS(kEnabled), 31,
      0}},
    {u"JobRetentionAvailable",
     {u"physical/JobRetentionAvailable", u"physical/JobRetentionAvailable", kPhysical, 441,
      KV_ROWS(kTrueFalse), 31, 0}},
    {u"PrinterHardDisk",
     {u"physical/PrinterHardDisk", u"physical/PrinterHardDisk", kPhysical, 239, KV_ROWS(kInstalled),
      254, 0}},
};
#undef KV_ROWS

constexpr uint32_t kDevices = 90;
constexpr uint32_t kBundleList = 369;
constexpr uint32_t kBundleName = 370;
// Used at two levels: under kPhysical it finds the number of the current bundle, and inside an
// entry of the bundle list that entry's own number.
constexpr uint32_t kBundleNumber = 927;
}  // namespace

const GCfxEnumSpec* FindPhysicalEnum(const RWWString& name) {
  return FindEnumSpec(kEnums, std::size(kEnums), name);
}

// Accepts 1 to 65535 and keeps the low 16 bits in a signed value, so 40000 is stored as -25536.
// Whoever reads the value must cast it back to uint16_t to get the count. On refusal the output is
// left untouched.
bool GPhysicalCountTranslator::Accept(int64_t number, int16_t& value) const {
  if (number <= 0 || number > 0xFFFF) return false;
  value = static_cast<int16_t>(static_cast<uint16_t>(number));
  return true;
}

GMemoryTranslator::GMemoryTranslator(GCfxLibrary* library)
    : GPhysicalCountTranslator(library, u"physical/Memory", kPhysical, 925, 63) {}

GDriverWorkSpaceSettingTranslator::GDriverWorkSpaceSettingTranslator(GCfxLibrary* library)
    : GPhysicalCountTranslator(library, u"physical/DriverWorkSpaceSetting", kPhysical, 202, 254) {}

int32_t GScaleFromLargePaperTranslator::SettingsToConfig(MPersistentObject* tree,
                                                         GAttributeComposite*) {
  GValueAttribute* a = FindValue(tree, kPhysical, 915);
  RWWString text;
  if (!a || !ReadFeature(u"physical/ScaleFromLargePaper", 127, text)) return 0;
  // Texts other than TRUE clear the flag and still count as translated; they are not rejected as
  // unknown.
  a->SetFlag(text == RWWString(u"TRUE"));
  return 1;
}

int32_t GScaleFromLargePaperTranslator::ConfigToSettings(MPersistentObject* tree) {
  GValueAttribute* a = FindValue(tree, kPhysical, 915);
  if (!a) return 0;
  // Only the value 1 gives TRUE; another nonzero value such as 2 is exported as FALSE.
  Export(u"physical/ScaleFromLargePaper", RWWString(a->GetValue() == 1 ? u"TRUE" : u"FALSE"));
  return 1;
}

// Marks the first device of exactly this name and stops. Other devices keep their state, as
// nothing here sets one back to not installed. Without a store, a configuration or a device list
// it does nothing, and the callers are not told.
void GAccessoryTranslator::MarkInstalled(const RWCString& name) {
  GConfiguration* configuration = fStore ? fStore->GetConfiguration() : nullptr;
  uint32_t key = kDevices;
  MPersistentObject* devices = configuration ? configuration->FindByKey(&key) : nullptr;
  if (!devices) return;
  std::unique_ptr<GIterator> it = devices->CreateIterator();
  while (it && it->Next()) {
    // Entries of another type, and null ones, become null here and are skipped.
    auto* device = dynamic_cast<GPaperHandlingDevice*>(it->Current());
    if (device && device->GetName() == name) {
      device->SetInstalled(1);
      return;
    }
  }
}

// The word in fNothing is stored as an empty string, which ConfigToSettings turns back into that
// word. For the optional paper sources, None becomes an empty string and comes back as None.
int32_t GAccessoryTranslator::SettingsToConfig(MPersistentObject* tree, GAttributeComposite*) {
  GStringAttribute* a = FindString(tree, kPhysical, fId);
  RWCString text;
  if (!a || !ReadNarrow(fPath, 127, text)) return 0;
  std::string word;
  // Narrows one code unit at a time, which is right only for ASCII words; the two passed in here,
  // NotInstalled and None, are.
  for (const char16_t* p = fNothing; *p; ++p) word += static_cast<char>(*p);
  RWCString nothing(word.c_str());
  a->SetString(text == nothing ? RWCString() : text);
  // Takes the stored string, not the text read, so the word for nothing is not looked up as a
  // device name.
  MarkInstalled(a->GetString());
  return 1;
}

int32_t GAccessoryTranslator::ConfigToSettings(MPersistentObject* tree) {
  GStringAttribute* a = FindString(tree, kPhysical, fId);
  if (!a) return 0;
  if (a->GetString().length() == 0) {
    Export(fPath, RWWString(fNothing));
  } else {
    ExportNarrow(fPath, a->GetString());
  }
  return 1;
}

GAccessoryOutputBinsTranslator::GAccessoryOutputBinsTranslator(GCfxLibrary* library,
                                                               GSettingsStore* store)
    : GAccessoryTranslator(library, store, u"physical/AccessoryOutputBins", 316, u"NotInstalled") {}

int32_t GAccessoryOutputBinsTranslator::SettingsToConfig(MPersistentObject* tree,
                                                         GAttributeComposite*) {
  GStringAttribute* a = FindString(tree, kPhysical, fId);
  RWCString text;
  if (!a || !ReadNarrow(fPath, 127, text)) return 0;
  // Unlike the base class, this returns before the attribute is written, so the accessory stored
  // earlier stays.
  if (text == RWCString("NotInstalled")) return 0;
  a->SetString(text);
  bool finisher = text == RWCString("K5112");
  // K5104 and K5109 set attribute 311 to 1, K5112 sets 311 and 981, and other names set neither.
  // An absent attribute is passed over without changing the result, and neither is reset to 0
  // here.
  if (finisher || text == RWCString("K5104") || text == RWCString("K5109")) {
    if (GValueAttribute* stapler = FindValue(tree, kPhysical, 311)) stapler->SetValue(1);
  }
  if (finisher) {
    if (GValueAttribute* multi = FindValue(tree, kPhysical, 981)) multi->SetValue(1);
  }
  MarkInstalled(text);
  return 1;
}

GOptionalPaperSourcesTranslator::GOptionalPaperSourcesTranslator(GCfxLibrary* library,
                                                                 GSettingsStore* store)
    : GAccessoryTranslator(library, store, u"physical/OptionalPaperSources", 315, u"None") {}

// Each row pairs the name used in the configuration with the exchanged text. They can differ in
// spacing or case, as with "KV Tarnel 4400 DN" and "KV Tarnel 4400DN", so neither can stand in for
// the other.
const GCfxNameRow GBundlesTranslator::kRows[37] = {
    {"KV Color Tarnel 8800", u"KV Color Tarnel 8800"},
    {"KV Color Tarnel 8800N", u"KV Color Tarnel 8800N"},
    {"KV Color Tarnel 8800DN", u"KV Color Tarnel 8800DN"},
    {"KV Color Tarnel 8800DTN", u"KV Color Tarnel 8800DTN"},
    {"KV Color Tarnel 8800HDN", u"KV Color Tarnel 8800HDN"},
    {"KV Tarnel 7200", u"KV Tarnel 7200"},
    {"KV Tarnel 7200N", u"KV Tarnel 7200N"},
    {"KV Tarnel 7200TN", u"KV Tarnel 7200TN"},
    {"KV Tarnel 7200DTN", u"KV Tarnel 7200DTN"},
    {"KV Tarnel 7200DTNS", u"KV Tarnel 7200DTNS"},
    {"KV Tarnel 7200DTNSL", u"KV Tarnel 7200DTNSL"},
    {"KV Tarnel 7300", u"KV Tarnel 7300"},
    {"KV Tarnel 7300N", u"KV Tarnel 7300N"},
    {"KV Tarnel 7300TN", u"KV Tarnel 7300TN"},
    {"KV Tarnel 7300DTN", u"KV Tarnel 7300DTN"},
    {"KV Tarnel 7300DTNS", u"KV Tarnel 7300DTNS"},
    {"KV Tarnel 7300DTNSL", u"KV Tarnel 7300DTNSL"},
    {"KV Corvid 5100", u"KV Corvid 5100"},
    {"KV Corvid 5100N", u"KV Corvid 5100N"},
    {"KV Corvid 5100DTN", u"KV Corvid 5100DTN"},
    {"KV Tarnel 4400 L", u"KV Tarnel 4400L"},
    {"KV Tarnel 4400", u"KV Tarnel 4400"},
    {"KV Tarnel 4400 D", u"KV Tarnel 4400D"},
    {"KV Tarnel 4400 N", u"KV Tarnel 4400N"},
    {"KV Tarnel 4400 DN", u"KV Tarnel 4400DN"},
    {"KV Tarnel 4400 DTN", u"KV Tarnel 4400DTN"},
    {"kv color Tarnel 9700N", u"kv color Tarnel 9700N"},
    {"kv color Tarnel 9700HDN", u"kv color Tarnel 9700HDN"},
    {"kv color Tarnel 9700MFP", u"kv color Tarnel 9700MFP"},
    {"KV Color Tarnel 6700", u"KV Color Tarnel 6700"},
    {"KV Color Tarnel 6700N", u"KV Color Tarnel 6700N"},
    {"KV Color Tarnel 6700DN", u"KV Color Tarnel 6700DN"},
    {"KV Color Tarnel 6700DTN", u"KV Color Tarnel 6700DTN"},
    {"KV Color Tarnel 6700DTNS", u"KV Color Tarnel 6700DTNS"},
    {"KV Corvid 4400", u"kv corvid 4400"},
    {"KV Corvid 4400 N", u"kv corvid 4400n"},
    {"KV Corvid 4400 DTN", u"kv corvid 4400dtn"},
};

// The 37 must stay equal to the size of kRows, because the searches in both directions run over
// fRowCount rows.
GBundlesTranslator::GBundlesTranslator(GCfxLibrary* library, GSettingsStore* store)
    : GSettingsTranslator(library, 37), fStore(store) {}

int32_t GBundlesTranslator::SettingsToConfig(MPersistentObject* tree, GAttributeComposite*) {
  RWWString text;
  if (!ReadFeature(u"physical/Bundles", 127, text)) return 0;
  const GCfxNameRow* row = RowOfText(kRows, fRowCount, text);
  if (!row) return 0;
  // Looks up the row's name, not the text that was read. The outcome is not checked, so a result
  // of 1 means only that the text was in the table, even when there is no store.
  if (fStore) fStore->FindNamedEntry(RWWString::FromAscii(row->name), tree);
  return 1;
}

// Goes from the current bundle's number to the list entry with the same number, from that entry's
// name to its row, and exports the row's text. An entry named "KV Corvid 4400 N" is thus exported
// as "kv corvid 4400n".
int32_t GBundlesTranslator::ConfigToSettings(MPersistentObject* tree) {
  GValueAttribute* number = FindValue(tree, kPhysical, kBundleNumber);
  GConfiguration* configuration = fStore ? fStore->GetConfiguration() : nullptr;
  uint32_t key = kBundleList;
  MPersistentObject* list = configuration ? configuration->FindByKey(&key) : nullptr;
  if (!number || !list) return 0;
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it && it->Next()) {
    MPersistentObject* bundle = it->Current();
    uint32_t numberKey = kBundleNumber, nameKey = kBundleName;
    auto* n = bundle ? dynamic_cast<GValueAttribute*>(bundle->FindByKey(&numberKey)) : nullptr;
    // Entries that are null or have no number are passed over. The first equal number decides: if
    // its name is absent or not in kRows, the search ends with 0 and later entries are not tried.
    if (!n || n->GetValue() != number->GetValue()) continue;
    auto* name = dynamic_cast<GStringAttribute*>(bundle->FindByKey(&nameKey));
    if (!name) return 0;
    const GCfxNameRow* row = RowOfName(kRows, fRowCount, name->GetString());
    if (!row) return 0;
    Export(u"physical/Bundles", RWWString(row->text));
    return 1;
  }
  return 0;
}
