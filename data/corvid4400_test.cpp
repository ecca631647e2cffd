// The checked-in data files are exactly what the generator makes, and they
// read back into the parts the drivers take from them.
#include "data/corvid4400.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/object/paper/formtotraydatabase.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/persist/persist.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/binarydata.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/resourcemapping.h"
#include "framework/pdl/pdldevice.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/printer/printer.h"
#include "framework/pipeline/text/devicefontlist.h"
#include "platform/rw/bstream.h"
#include "testing/fontfiletest.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Corvid4400DataTest, CheckedInFilesEqualTheGeneratorsBytes) {
  for (const Corvid4400Model& model : kCorvid4400Models) {
    const std::string shipped = ReadFile(std::filesystem::path(KV_DATA_DIR) / model.dataFile);
    ASSERT_FALSE(shipped.empty()) << model.dataFile << " missing";
    EXPECT_TRUE(shipped == BuildCorvid4400DataFile(model.language))
        << "data/" << model.dataFile << " is stale: rebuild it with mkcorvid4400 data";
  }
}

std::unique_ptr<MPersistentObject> ReadRoot(const std::string& bytes) {
  RWbistream in(bytes.data(), bytes.size());
  MPersistentObject* read = nullptr;
  MPersistentObject::ReadFromStream(in, read);
  return std::unique_ptr<MPersistentObject>(read);
}

// Each model's root holds the peripheral tree and the mappings; its device
// node is the language's device, named as the language PJL enters.
TEST(Corvid4400DataTest, EachModelHoldsItsDeviceAndTheSharedSettings) {
  struct Case {
    Corvid4400Language language;
    RWClassID device;
    const char16_t* name;
    std::vector<uint32_t> deviceKeys;  // settings the device reads
  };
  const Case cases[] = {
      {Corvid4400Language::kPclXl, 767, u"PCLXL", {192}},
      {Corvid4400Language::kPcl5, 788, u"PCL", {192, 85, 112}},
      {Corvid4400Language::kPostScript, 768, u"POSTSCRIPT", {192, 85}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Corvid4400ModelFor(c.language).dataFile);
    std::unique_ptr<MPersistentObject> root = ReadRoot(BuildCorvid4400DataFile(c.language));
    ASSERT_TRUE(root);
    for (uint32_t key : {353u, 191u, 84u, 194u}) EXPECT_TRUE(root->FindByKey(&key)) << key;
    uint32_t printerKey = 76;
    auto* printer = dynamic_cast<GPrinter*>(root->FindByKey(&printerKey));
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->GetName(), RWWString(Corvid4400ModelFor(c.language).model));
    GPeripheral* device = printer->GetDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->IsA(), c.device);
    EXPECT_EQ(device->GetName(), RWWString(c.name));
    for (uint32_t key : c.deviceKeys)
      EXPECT_TRUE(device->GetConfiguration()->FindByKey(&key)) << key;
    ASSERT_TRUE(printer->GetPJL());
    for (uint32_t key : {359u, 246u, 189u, 90u, 112u, 199u, 903u, 206u, 956u, 940u})
      EXPECT_TRUE(printer->FindByKey(&key) || printer->GetConfiguration()->FindByKey(&key)) << key;
  }
}

// A device or wrapper rebuilds its merged configuration whenever it is
// told of a change (as at a job's start): the settings it reads are its
// own configuration's and survive that.
TEST(Corvid4400DataTest, SettingsSurviveARebuildOfTheMergedConfiguration) {
  for (const Corvid4400Model& model : kCorvid4400Models) {
    SCOPED_TRACE(model.dataFile);
    std::unique_ptr<MPersistentObject> root = ReadRoot(BuildCorvid4400DataFile(model.language));
    ASSERT_TRUE(root);
    uint32_t printerKey = 76;
    auto* printer = dynamic_cast<GPrinter*>(root->FindByKey(&printerKey));
    ASSERT_TRUE(printer && printer->GetDevice() && printer->GetPJL());
    GPeripheral* device = printer->GetDevice();
    GPeripheral* pjl = printer->GetPJL();
    device->NotifyChanged(device);
    pjl->NotifyChanged(pjl);
    uint32_t paperNames = 192, modelText = 956;
    EXPECT_TRUE(device->GetConfiguration()->FindByKey(&paperNames));
    EXPECT_TRUE(pjl->GetConfiguration()->FindByKey(&modelText));
  }
}

// The printer of a read root, or none.
GPrinter* PrinterIn(MPersistentObject* root) {
  uint32_t key = 76;
  return root ? dynamic_cast<GPrinter*>(root->FindByKey(&key)) : nullptr;
}

// The capability sets survive the file: the printer's text sets (127, 128)
// and the PCL 5 device's own set (136) read back with their bits.
TEST(Corvid4400DataTest, CapabilitySetsReadBackWithTheirBits) {
  struct Case {
    Corvid4400Language language;
    bool device;  // in the device's own configuration, else the printer's
    uint32_t set;
    std::vector<uint32_t> on, off;
  };
  const Case cases[] = {
      {Corvid4400Language::kPclXl, false, 127, {4, 6, 7, 8, 10, 11, 19, 20}, {0, 21, 23}},
      {Corvid4400Language::kPclXl, false, 128, {4, 6, 7, 8, 9}, {10, 21, 23}},
      {Corvid4400Language::kPcl5, true, 136, {0, 1, 2}, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    std::unique_ptr<MPersistentObject> root = ReadRoot(BuildCorvid4400DataFile(c.language));
    GPrinter* printer = PrinterIn(root.get());
    ASSERT_TRUE(printer && printer->GetDevice());
    MPersistentObject* configuration =
        c.device ? printer->GetDevice()->GetConfiguration() : printer->GetConfiguration();
    for (uint32_t bit : c.on) {
      bool present = false;
      EXPECT_TRUE(kvsettings::CapabilityBit(configuration, 112, c.set, bit, &present)) << bit;
      EXPECT_TRUE(present) << bit;
    }
    for (uint32_t bit : c.off)
      EXPECT_FALSE(kvsettings::CapabilityBit(configuration, 112, c.set, bit));
  }
}

// The PCL 5 model's page sizes are sound templates of the printer's size
// commands.
TEST(Corvid4400DataTest, Pcl5PageSizesAreTheSizeCommands) {
  std::unique_ptr<MPersistentObject> root =
      ReadRoot(BuildCorvid4400DataFile(Corvid4400Language::kPcl5));
  GPrinter* printer = PrinterIn(root.get());
  ASSERT_TRUE(printer && printer->GetDevice());
  uint32_t key = 192;
  auto* sizes =
      dynamic_cast<MAssociationList*>(printer->GetDevice()->GetConfiguration()->FindByKey(&key));
  ASSERT_TRUE(sizes);
  // The page-size codes of the PCL 5 reference: Letter 2, Legal 3, A4 26,
  // Com 10 81, Monarch 80, DL 90, C5 91.
  const std::pair<int16_t, const char*> expected[] = {
      {1, "#1B&l2A"},   {6, "#1B&l3A"},   {23, "#1B&l26A"}, {8, "#1B&l81A"},
      {16, "#1B&l80A"}, {15, "#1B&l90A"}, {13, "#1B&l91A"}};
  uint32_t zero = 0;
  for (auto [id, text] : expected) {
    GValueAttribute paper(id, &zero);
    auto* entry = dynamic_cast<GSelectionString*>(sizes->FindValue(&paper));
    ASSERT_TRUE(entry) << id;
    EXPECT_EQ(std::string(entry->GetText().data()), text);
  }
}

// Each paper is a medium in every orientation a page can take: turned by 90
// degrees its sides swap, and the pinch rollers' wide margin goes round with
// the page (bottom at 0, left at 90, top at 180, right at 270).
TEST(Corvid4400DataTest, EveryPaperStandsInAllFourOrientations) {
  std::unique_ptr<MPersistentObject> root = ReadRoot(BuildCorvid4400DataFile());
  GPrinter* printer = PrinterIn(root.get());
  ASSERT_TRUE(printer);
  uint32_t poolKey = 189;
  auto* pool = dynamic_cast<GMediaPool*>(printer->GetOwnConfiguration()->FindByKey(&poolKey));
  ASSERT_TRUE(pool);
  for (int16_t paper : {1, 6, 23, 8, 16, 15, 13}) {
    for (uint16_t dpi : {300, 600}) {
      SCOPED_TRACE(testing::Message() << paper << " at " << dpi);
      GMedia* upright = pool->FindMedium(paper, 0, dpi);
      ASSERT_TRUE(upright);
      const GSize16 sheet = upright->GetPaperSize();
      const int16_t narrow = static_cast<int16_t>(dpi / 6), wide = static_cast<int16_t>(dpi / 2);
      const struct {
        int32_t orientation;
        int16_t left, top, right, bottom;
      } turns[] = {{0, narrow, narrow, narrow, wide},
                   {90, wide, narrow, narrow, narrow},
                   {180, narrow, wide, narrow, narrow},
                   {270, narrow, narrow, wide, narrow}};
      for (const auto& t : turns) {
        GMedia* m = pool->FindMedium(paper, t.orientation, dpi);
        ASSERT_TRUE(m) << t.orientation;
        const bool across = t.orientation == 90 || t.orientation == 270;
        EXPECT_EQ(m->GetPaperSize().cx, across ? sheet.cy : sheet.cx) << t.orientation;
        EXPECT_EQ(m->GetPaperSize().cy, across ? sheet.cx : sheet.cy) << t.orientation;
        const GPoint16 origin = m->GetImageableOrigin();
        const GSize16 far = m->GetRightBottomMargins();
        EXPECT_EQ((std::vector<int16_t>{t.left, t.top, t.right, t.bottom}),
                  (std::vector<int16_t>{origin.x, origin.y, far.cx, far.cy}))
            << t.orientation;
      }
    }
  }
}

// Every model's device finds the printer's Courier family in its font lists
// (list 424 of node 414), in the restored tree, after a rebuild of its
// merged configuration and in the copy a printer installs, and answers a
// request for it as a printer font; other faces stay downloads.
TEST(Corvid4400DataTest, EachDeviceSelectsThePrinterFontsAndDownloadsOthers) {
  const struct {
    Corvid4400Language language;
    uint32_t descriptions;
    const char* regularName;
  } cases[] = {
      {Corvid4400Language::kPclXl, 8, "Courier         "},
      {Corvid4400Language::kPcl5, 8, "#1B(s0p#PITCHh#HEIGHTv0s0b4099T"},
      {Corvid4400Language::kPostScript, 4, "Courier"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Corvid4400ModelFor(c.language).dataFile);
    std::unique_ptr<MPersistentObject> root = ReadRoot(BuildCorvid4400DataFile(c.language));
    ASSERT_TRUE(root);
    uint32_t printerKey = 76, fontsKey = 414, listKey = 424;
    auto* printer = dynamic_cast<GPrinter*>(root->FindByKey(&printerKey));
    ASSERT_TRUE(printer);
    auto* device = dynamic_cast<GPdlDevice*>(printer->GetDevice());
    ASSERT_TRUE(device);
    device->NotifyChanged(device);
    std::unique_ptr<GPdlDevice> installed(dynamic_cast<GPdlDevice*>(device->Copy()));
    ASSERT_TRUE(installed);
    for (GPdlDevice* d : {device, installed.get()}) {
      auto* fonts = dynamic_cast<GDeviceFontListComposite*>(d->GetDeviceFontLists());
      ASSERT_TRUE(fonts);
      auto* list = dynamic_cast<GDeviceFontList*>(fonts->FindChild(&listKey));
      ASSERT_TRUE(list);
      EXPECT_EQ(list->GetCount(), c.descriptions);
      GDeviceFontDescription regular;
      ASSERT_TRUE(list->GetFontAt(0, regular));
      EXPECT_EQ(std::string(regular.GetDeviceName().data()), c.regularName);
    }
    printer->NotifyChanged(printer);
    EXPECT_TRUE(
        dynamic_cast<GDeviceFontListComposite*>(printer->GetConfiguration()->FindByKey(&fontsKey)));

    const struct {
      const char* face;
      uint16_t weight;
      int32_t italic;
      bool resident;
    } fonts[] = {{"Courier New", 400, 0, true},
                 {"Courier New", 700, 1, true},
                 {"Courier", 700, 0, true},
                 {"DejaVu Sans", 400, 0, false},
                 {"Courier New", 600, 0, false}};
    for (const auto& f : fonts) {
      fonttest::FileFontSpec spec;
      spec.description.faceName = RWCString(f.face);
      spec.description.weight = f.weight;
      spec.description.italic = f.italic;
      std::unique_ptr<fonttest::FileFont> font = fonttest::MakeFileFont(spec, nullptr, 3);
      EXPECT_EQ(installed->GetFontHandling(font.get()) == 8, f.resident)
          << f.face << " " << f.weight << " " << f.italic;
    }
  }
}

}  // namespace

namespace {

// The trays of the paper-handling units (node 90), by id, with their unit.
std::map<int16_t, std::pair<std::string, GTray*>> TraysOf(GPrinter* printer) {
  std::map<int16_t, std::pair<std::string, GTray*>> trays;
  uint32_t key = 90;
  MPersistentObject* devices = printer->GetOwnConfiguration()->FindByKey(&key);
  if (!devices) return trays;
  std::unique_ptr<GIterator> it = devices->CreateIterator();
  while (it->Next()) {
    auto* device = dynamic_cast<GPaperHandlingDevice*>(it->Current());
    if (!device || device->GetDirection() != GPaperHandlingDevice::kInput) continue;
    std::unique_ptr<GIterator> members = device->CreateIterator();
    while (members->Next())
      if (auto* tray = dynamic_cast<GTray*>(members->Current()))
        trays[tray->GetTrayId()] = {std::string(device->GetName().data()), tray};
  }
  return trays;
}

// Every list a reader takes from the shipped data agrees with the tray,
// media and quality tables: each tray stands in its unit, in the OS tray
// map and in the device's tray associations of each language, and nothing
// else does; the media keys have PCL 5 codes; the qualities' resolutions
// are offered.
TEST(Corvid4400DataTest, TheTrayMediaAndQualityListsAgreeInEveryModel) {
  for (const Corvid4400Model& model : kCorvid4400Models) {
    SCOPED_TRACE(model.dataFile);
    std::unique_ptr<MPersistentObject> root = ReadRoot(BuildCorvid4400DataFile(model.language));
    GPrinter* printer = PrinterIn(root.get());
    ASSERT_TRUE(printer && printer->GetDevice());
    const auto trays = TraysOf(printer);
    EXPECT_EQ(trays.size(), std::size(kCorvid4400Trays));
    uint32_t osKey = 84, codesKey = 85;
    auto* osMap = dynamic_cast<GResourceMappingList*>(root->FindByKey(&osKey));
    auto* codes = dynamic_cast<MAssociationList*>(
        printer->GetDevice()->GetConfiguration()->FindByKey(&codesKey));
    ASSERT_TRUE(osMap && codes);
    EXPECT_EQ(osMap->Count(), std::size(kCorvid4400Trays));
    EXPECT_EQ(codes->Count(), std::size(kCorvid4400Trays));
    std::set<uint16_t> bins;
    for (const Corvid4400Tray& t : kCorvid4400Trays) {
      SCOPED_TRACE(t.name);
      auto found = trays.find(t.id);
      ASSERT_NE(found, trays.end());
      EXPECT_EQ(found->second.first, t.unit);
      EXPECT_EQ(std::string(found->second.second->GetName().data()), t.name);
      EXPECT_EQ(std::string(found->second.second->GetDisplayString().GetText().data()), t.name);
      EXPECT_EQ(found->second.second->GetCapacity(), t.capacity);
      GResourceMapping* mapping = osMap->FindByDriverId(uint16_t(t.id));
      ASSERT_TRUE(mapping);
      EXPECT_EQ(mapping->GetSystemId(), t.bin);
      EXPECT_TRUE(bins.insert(t.bin).second) << "two trays share bin " << t.bin;
      uint32_t zero = 0;
      GValueAttribute id(t.id, &zero);
      auto* code = dynamic_cast<GValueAttribute*>(codes->FindValue(&id));
      ASSERT_TRUE(code);
      const int16_t expected = model.language == Corvid4400Language::kPclXl  ? t.pclxl
                               : model.language == Corvid4400Language::kPcl5 ? t.pcl5
                                                                             : t.postscript;
      EXPECT_EQ(code->GetValue(), expected);
    }
    // The form-to-tray database of the device settings lists each tray a
    // user fills (not Auto Select), with nothing assigned: a tray named by
    // the job stays the job's.
    uint32_t settingsKey = 365, databaseKey = 510;
    MPersistentObject* settings = printer->GetOwnConfiguration()->FindByKey(&settingsKey);
    auto* database =
        dynamic_cast<GFormToTrayDatabase*>(settings ? settings->FindByKey(&databaseKey) : nullptr);
    ASSERT_TRUE(database);
    EXPECT_FALSE(database->HasAssignments());
    GTrayIdList listed;
    database->CollectTrays(listed);
    std::set<int16_t> fillable;
    for (const Corvid4400Tray& t : kCorvid4400Trays)
      if (t.id != 19) fillable.insert(t.id);
    std::set<int16_t> trayIds;
    for (size_t i = 0; i < listed.Entries(); ++i) trayIds.insert(listed[i]);
    EXPECT_EQ(trayIds, fillable);
    EXPECT_EQ(listed.Entries(), fillable.size());
    // The qualities' resolutions are among the offered pairs, and each row
    // holds the mode and the document quality it sets.
    uint32_t qualityKey = 903, pairsKey = 206;
    MPersistentObject* qualities = printer->GetOwnConfiguration()->FindByKey(&qualityKey);
    MPersistentObject* pairs = printer->GetOwnConfiguration()->FindByKey(&pairsKey);
    ASSERT_TRUE(qualities && pairs);
    std::vector<std::vector<int16_t>> rows, offered;
    auto valueOf = [](MPersistentObject* node, uint32_t key) {
      auto* v = dynamic_cast<GValueAttribute*>(node->FindByKey(&key));
      return v ? v->GetValue() : int16_t{-999};
    };
    std::unique_ptr<GIterator> it = qualities->CreateIterator();
    while (it->Next())
      rows.push_back({valueOf(it->Current(), 902), valueOf(it->Current(), 323),
                      valueOf(it->Current(), 324), valueOf(it->Current(), 901)});
    it = pairs->CreateIterator();
    while (it->Next())
      offered.push_back({valueOf(it->Current(), 323), valueOf(it->Current(), 324)});
    ASSERT_EQ(rows.size(), std::size(kCorvid4400Qualities));
    for (size_t i = 0; i < rows.size(); ++i) {
      const Corvid4400Quality& q = kCorvid4400Qualities[i];
      EXPECT_EQ(rows[i], (std::vector<int16_t>{q.mode, q.dpi, q.dpi, q.documentQuality}));
      EXPECT_NE(std::find(offered.begin(), offered.end(), std::vector<int16_t>{q.dpi, q.dpi}),
                offered.end());
    }
  }
}

// The raster choices each model ships with, and the PCL 5 codes of every
// media key.
TEST(Corvid4400DataTest, RasterMethodsAndMediaCodesAreSet) {
  auto printerOf = [](Corvid4400Language language, std::unique_ptr<MPersistentObject>& root) {
    root = ReadRoot(BuildCorvid4400DataFile(language));
    return PrinterIn(root.get());
  };
  std::unique_ptr<MPersistentObject> xlRoot, psRoot, pclRoot;
  GPrinter* xl = printerOf(Corvid4400Language::kPclXl, xlRoot);
  GPrinter* ps = printerOf(Corvid4400Language::kPostScript, psRoot);
  GPrinter* pcl = printerOf(Corvid4400Language::kPcl5, pclRoot);
  ASSERT_TRUE(xl && ps && pcl && xl->GetDevice() && pcl->GetDevice());
  uint32_t jobKey = 364, documentKey = 246, methodKey = 297, encodingKey = 580, revisionKey = 562;
  auto value = [](MPersistentObject* node, uint32_t* key) {
    auto* v = node ? dynamic_cast<GValueAttribute*>(node->FindByKey(key)) : nullptr;
    return v ? v->GetValue() : int16_t{-999};
  };
  EXPECT_EQ(value(xl->GetOwnConfiguration()->FindByKey(&jobKey), &methodKey), 512);
  EXPECT_EQ(value(xl->GetDevice()->GetConfiguration(), &revisionKey), 1);  // class 2.1
  EXPECT_EQ(value(pcl->GetOwnConfiguration()->FindByKey(&jobKey), &methodKey), -999);
  EXPECT_EQ(value(ps->GetOwnConfiguration()->FindByKey(&documentKey), &encodingKey), 1);
  uint32_t typesKey = 196;
  auto* types =
      dynamic_cast<MAssociationList*>(pcl->GetDevice()->GetConfiguration()->FindByKey(&typesKey));
  ASSERT_TRUE(types);
  std::map<std::string, int16_t> codes;
  std::unique_ptr<GIterator> it = types->CreateIterator();
  while (it->Next()) {
    auto* pair = dynamic_cast<MPersistentAssociation*>(it->Current());
    auto* code = pair ? dynamic_cast<GValueAttribute*>(pair->GetKey()) : nullptr;
    auto* name = pair ? dynamic_cast<GStringAttribute*>(pair->GetValue()) : nullptr;
    if (code && name) codes[std::string(name->GetString().data())] = code->GetValue();
  }
  ASSERT_EQ(codes.size(), std::size(kCorvid4400MediaTypes));
  for (const Corvid4400MediaType& m : kCorvid4400MediaTypes)
    EXPECT_EQ(codes[m.key], m.pcl5) << m.key;
}

}  // namespace

namespace {

// The device settings a printer stores apart from the device mode (365)
// reach the configuration only where it holds their targets: the printer's
// memory in the device node 228 (202, the driver's work space, copied to the
// device's configuration; 201, installed), manual two-sided printing in the
// configuration itself, found first by a search by key (the default
// settings hold a 245 of their own).
TEST(Corvid4400DataTest, TheDeviceSettingsHaveTheTargetsTheyAreCopiedInto) {
  for (const Corvid4400Model& model : kCorvid4400Models) {
    SCOPED_TRACE(model.dataFile);
    std::unique_ptr<MPersistentObject> root = ReadRoot(BuildCorvid4400DataFile(model.language));
    GPrinter* printer = PrinterIn(root.get());
    ASSERT_TRUE(printer);
    GConfiguration* config = printer->GetOwnConfiguration();
    uint32_t settingsKey = 365, deviceRootKey = 228;
    MPersistentObject* settings = config->FindByKey(&settingsKey);
    MPersistentObject* deviceRoot = config->FindByKey(&deviceRootKey);
    ASSERT_TRUE(settings && deviceRoot);
    auto value = [](MPersistentObject* node, uint32_t key) {
      auto* v = dynamic_cast<GValueAttribute*>(node->FindByKey(&key));
      return v ? v->GetValue() : int16_t{-999};
    };
    uint32_t memoryKey = 202, manualKey = 245;
    auto* memory = dynamic_cast<GRangeAttribute*>(deviceRoot->FindByKey(&memoryKey));
    ASSERT_TRUE(memory);
    EXPECT_EQ(value(settings, 307), memory->GetValue());
    EXPECT_EQ(memory->GetValue(), 6400);  // 64 MB in units of 10,485 bytes
    EXPECT_LE(memory->GetMinimum(), memory->GetValue());
    EXPECT_GE(memory->GetMaximum(), memory->GetValue());
    EXPECT_EQ(value(settings, 925), 64);
    EXPECT_EQ(value(deviceRoot, 201), 64);
    EXPECT_EQ(kvsettings::Child(config, 245), config->FindByKey(&manualKey));
    EXPECT_EQ(value(config, 245), 0);
    EXPECT_EQ(value(settings, 245), 0);
  }
}

// Every paper of the media pool is a spooler form (191) and has its name in
// the device's paper list and in the PJL wrapper's (192), and nothing else
// stands there.
TEST(Corvid4400DataTest, EveryPaperIsNamedByTheFormsTheDeviceAndTheWrapper) {
  for (const Corvid4400Model& model : kCorvid4400Models) {
    SCOPED_TRACE(model.dataFile);
    std::unique_ptr<MPersistentObject> root = ReadRoot(BuildCorvid4400DataFile(model.language));
    GPrinter* printer = PrinterIn(root.get());
    ASSERT_TRUE(printer && printer->GetDevice());
    uint32_t poolKey = 189, formsKey = 191, namesKey = 192;
    auto* pool = dynamic_cast<GMediaPool*>(printer->GetOwnConfiguration()->FindByKey(&poolKey));
    auto* forms = dynamic_cast<GResourceMappingList*>(root->FindByKey(&formsKey));
    auto* names = dynamic_cast<MAssociationList*>(
        printer->GetDevice()->GetConfiguration()->FindByKey(&namesKey));
    GPeripheral* wrapper = nullptr;
    std::unique_ptr<GIterator> children = printer->CreateIterator();
    while (children->Next())
      if (auto* p = dynamic_cast<GPeripheral*>(children->Current()); p && p != printer->GetDevice())
        wrapper = p;
    ASSERT_TRUE(pool && forms && names && wrapper);
    auto* pjlNames =
        dynamic_cast<MAssociationList*>(wrapper->GetConfiguration()->FindByKey(&namesKey));
    ASSERT_TRUE(pjlNames);
    // The papers; the limit media (the largest and smallest sheet, from
    // 17384) name no form and are counted apart.
    std::set<int16_t> papers;
    std::map<int16_t, int> limits;
    std::unique_ptr<GIterator> it = pool->CreateIterator();
    while (it->Next())
      if (auto* m = dynamic_cast<GMedia*>(it->Current())) {
        if (m->GetPaperId() >= 0x4000)
          ++limits[m->GetPaperId()];
        else
          papers.insert(m->GetPaperId());
      }
    EXPECT_EQ(papers.size(), 7u);
    // Each limit medium at the four orientations and both resolutions.
    EXPECT_EQ((std::map<int16_t, int>{{17384, 8}, {17385, 8}, {17386, 8}, {17387, 8}}), limits);
    EXPECT_EQ(forms->Count(), papers.size());
    EXPECT_EQ(names->Count(), papers.size());
    EXPECT_EQ(pjlNames->Count(), papers.size());
    uint32_t zero = 0;
    for (int16_t paper : papers) {
      SCOPED_TRACE(paper);
      EXPECT_TRUE(forms->FindByDriverId(uint16_t(paper)));
      GValueAttribute id(paper, &zero);
      EXPECT_TRUE(names->FindValue(&id));
      EXPECT_TRUE(pjlNames->FindValue(&id));
    }
  }
}

}  // namespace

// The Paper tab's settings stand in every model's defaults: three page
// groups, trays only, both tips shown, one paper for all pages, and the
// rendering choice. No tray order list hides the trays an extension adds.
TEST(Corvid4400DataTest, ThePaperTabFindsItsSettings) {
  for (const Corvid4400Model& model : kCorvid4400Models) {
    SCOPED_TRACE(model.dataFile);
    std::unique_ptr<MPersistentObject> root = ReadRoot(BuildCorvid4400DataFile(model.language));
    GPrinter* printer = PrinterIn(root.get());
    ASSERT_TRUE(printer);
    GConfiguration* config = printer->GetOwnConfiguration();
    uint32_t defaultsKey = 359;
    MPersistentObject* defaults = config->FindByKey(&defaultsKey);
    ASSERT_TRUE(defaults);
    auto value = [](MPersistentObject* node, uint32_t key) {
      auto* v = dynamic_cast<GValueAttribute*>(node->FindByKey(&key));
      return v ? v->GetValue() : int16_t{-999};
    };
    const std::pair<uint32_t, int16_t> settings[] = {{919, 3}, {922, 0}, {926, 1},
                                                     {908, 1}, {264, 0}, {263, 19}};
    for (const auto& [key, expected] : settings) EXPECT_EQ(expected, value(defaults, key)) << key;
    EXPECT_EQ(1, value(config, 566));
    // The pages reach the devices only through an attribute composite:
    // under a plain composite the Paper tab lists no tray and no size.
    uint32_t devicesKey = 90;
    MPersistentObject* devices = config->FindByKey(&devicesKey);
    ASSERT_TRUE(devices);
    EXPECT_EQ(GAttributeComposite::StaticIsA(), devices->IsA());
    uint32_t orderKey = 1114;
    EXPECT_FALSE(config->FindByKey(&orderKey));
  }
}

// The Configure tab's data: the models (369) with the options each sets,
// the device settings it edits, and the configuration records (1120). A
// value a model or record holds must stand in the defaults ahead of it: a
// search by key meets the first it finds, and a copy in a record would
// hide an absent or moved setting of the printer.
TEST(Corvid4400DataTest, TheConfigureTabFindsItsModelsAndRecords) {
  for (const Corvid4400Model& model : kCorvid4400Models) {
    SCOPED_TRACE(model.dataFile);
    std::unique_ptr<MPersistentObject> root = ReadRoot(BuildCorvid4400DataFile(model.language));
    GPrinter* printer = PrinterIn(root.get());
    ASSERT_TRUE(printer);
    GConfiguration* config = printer->GetOwnConfiguration();
    uint32_t modelsKey = 369, settingsKey = 365, recordsKey = 1120, devicesKey = 90;
    MPersistentObject* models = kvsettings::Child(config, modelsKey);
    MPersistentObject* settings = config->FindByKey(&settingsKey);
    ASSERT_TRUE(models && settings);
    auto value = [](MPersistentObject* node, uint32_t key) {
      auto* v = dynamic_cast<GValueAttribute*>(node->FindByKey(&key));
      return v ? v->GetValue() : int16_t{-999};
    };
    auto text = [](MPersistentObject* node, uint32_t key) {
      auto* s = dynamic_cast<GStringAttribute*>(node->FindByKey(&key));
      return s ? std::string(s->GetString().data(), s->GetString().length()) : "(absent)";
    };
    // The models: as shipped, with Tray 2, and the automatic configuration.
    std::vector<int16_t> ids;
    std::vector<std::string> sources;
    for (std::unique_ptr<GIterator> it = models->CreateIterator(); it->Next();) {
      ids.push_back(value(it->Current(), 927));
      sources.push_back(text(it->Current(), 315));
      for (uint32_t key : {308u, 310u, 925u}) {
        if (value(it->Current(), key) != -999) {
          EXPECT_NE(it->Current()->FindByKey(&key), config->FindByKey(&key)) << key;
        }
      }
    }
    ASSERT_EQ(3u, ids.size());
    EXPECT_EQ(14113, ids[2]);
    EXPECT_EQ((std::vector<std::string>{"", "Tray 2", "(absent)"}), sources);
    // The part a model installs is an installable input device.
    GPaperHandlingDevice* tray2 = nullptr;
    MPersistentObject* devices = config->FindByKey(&devicesKey);
    ASSERT_TRUE(dynamic_cast<GAttributeComposite*>(devices)) << "the pages' accessors take it";
    for (std::unique_ptr<GIterator> it = devices->CreateIterator(); it->Next();)
      if (auto* d = dynamic_cast<GPaperHandlingDevice*>(it->Current());
          d && d->GetName() == "Tray 2")
        tray2 = d;
    ASSERT_TRUE(tray2);
    EXPECT_TRUE(tray2->IsInstallable());
    EXPECT_EQ(GPaperHandlingDevice::kInput, tray2->GetDirection());
    // The device settings start on the model as shipped.
    EXPECT_EQ(ids[0], value(settings, 927));
    EXPECT_EQ("", text(settings, 315));
    EXPECT_EQ(0, value(settings, 915));
    EXPECT_EQ(0, value(settings, 313));
    EXPECT_EQ(1, value(settings, 511));
    // The records: unnamed, each value one the settings hold ahead of them.
    MPersistentObject* records = settings->FindByKey(&recordsKey);
    ASSERT_TRUE(records);
    std::vector<int16_t> recordIds;
    for (std::unique_ptr<GIterator> it = records->CreateIterator(); it->Next();) {
      MPersistentObject* record = it->Current();
      recordIds.push_back(value(record, 927));
      EXPECT_EQ("", text(record, 370));
      for (std::unique_ptr<GIterator> v = record->CreateIterator(); v->Next();) {
        const uint32_t key = v->Current()->GetKey();
        if (key == 927 || key == 370) continue;
        EXPECT_EQ(kvsettings::Child(settings, key), settings->FindByKey(&key)) << key;
      }
    }
    EXPECT_EQ((std::vector<int16_t>{14113, 14118, 14119}), recordIds);
  }
}
