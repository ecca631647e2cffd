// The Corvid 4400's shipped configuration. Choices the printer's documents
// leave open are made once here:
// - resolutions 300 and 600 dpi; the quality table 903 holds the device
//   mode's print qualities (902): draft (-1) at 300 dpi, normal (-3) and
//   best (-4) at 600 dpi, told apart by the document's print quality 901
//   (PJL PRINTQUALITY: -2 DRAFT, 0 NORMAL, 1 BEST); the default is 600 x
//   600 at normal quality;
// - media Letter (1), Legal (6) and A4 (23), the spooler's papers 1, 5 and
//   9, and the envelopes #10 (8), Monarch (16), DL (15) and C5 (13), the
//   spooler's 20, 37, 27 and 28, each language naming them as its format does, in all four
//   orientations (portrait 0, landscape 90 and both turned
//   round, 180 and 270), with 1/6-inch side and top margins and a 1/2-inch
//   bottom margin (the inkjet's pinch rollers), turned with the page;
// - trays (kTrays): the printer's own unit holds "Auto Select" (id 19,
//   the printer picks), "Tray 1" (id 1, 150 sheets) and "Manual Feed" (id
//   6, one sheet at a time); the installable "Tray 2" (id 4, 250 sheets)
//   and "Envelope Feeder" (id 5, 10 envelopes) are accessories: the
//   envelope feeder is fitted in the shipped device settings (275), as
//   the duplex unit is; Tray 2 is offered once the device settings name it
//   as the optional paper source (315), which an extension's input unit
//   takes when the name is empty. Each tray's id goes
//   to the spooler as a bin number through the OS tray map 84 (Windows'
//   own bin numbers: auto 7, upper 1, lower 2, manual 4, envelope 5) and
//   to each device through its tray association list 85 (PCL XL
//   MediaSource, PCL 5 paper source, PostScript MediaPosition, -3 for the
//   manual feed and -1 for none); one output bin "Face-down bin" (id 1);
// - media types (kMediaTypes): the names the job's media name (261) takes
//   and each device sends as they stand (PCL XL MediaType, PostScript
//   MediaType), PCL 5 by its media-type codes (list 196); the form-to-tray
//   database lists every tray but Auto Select with no form and no type
//   assigned: an assignment makes the printer take paper by form only
//   (bin 15), so the user makes one when the trays hold fixed papers;
// - rendering mode 1 (every call recorded as job objects), colour output,
//   one copy (1 to 999), portrait;
// - raster methods: the PCL XL model speaks protocol class 2.1 (which
//   JPEG needs) and takes raster method 297 = 512 with no raster method
//   choice 405, so the device's own sharpness test decides per image:
//   photographs go as JPEG, line art and screen shots (sharp steps) as
//   delta rows, which lose nothing; a 405 would either force JPEG on every
//   large image (2) or drop it on network and file ports (0). PCL 5 has no
//   JPEG: it compresses by adaptive compression (method 5) for colour rows
//   under 10,837 bytes, else by delta row (method 3), or packed bits
//   (method 2) for one bit a pixel and in monochrome. PostScript sends
//   run-length rows encoded in ASCII85 (580 = 1), a fifth shorter than
//   ASCII hex and read by every level 2 interpreter;
// - the duplex unit is fitted (device settings 308, the device node's
//   204); manual two-sided printing is off (device settings 245 = 0,
//   copied into the configuration's own 245; 3 turns it on), so the
//   manual-duplex filter, last of the page filters, waits for a printer
//   set up without its duplex unit;
// - memory: the standard 64 MB fitted (device settings 925, the
//   configuration's 201), all of it the driver's work space for downloads
//   (202 = 6400 hundredths of a megabyte, from 1 to 320 MB as memory is
//   added), so a page's fonts stay in the printer and are not sent again;
// - the PJL wrapper names the paper (PAPER=LETTER, LEGAL, A4) and enters
//   the language its device is named after;
// - the printer's own fonts are one family, Courier in four styles
//   (regular, bold, italic, bold italic), scalable, in the Windows Latin 1,
//   Latin 2, Cyrillic, Greek, Turkish and Baltic symbol sets; a request
//   for "Courier" or "Courier New" selects it, every other face is
//   downloaded. The list is the built-in fonts' list 424 of the device
//   node's node 414 (the font sources' lists 416 to 429 stay the driver
//   core's); each device names the fonts in its own language.
// - the printer models the Configure tab offers (list 369): the model as
//   shipped and the same with Tray 2, each a string of the pages' resource
//   module and the installed options it sets, and "Auto-Configured"
//   (14113), which a successful Update Now selects; the device settings
//   start on the model as shipped (927) with no optional paper source
//   (315), no scaling from large paper (915), the forms-to-tray tab on
//   Tray 1 (511), and the three configuration records (1120) that the
//   automatic, the user's and the administrator's configuration fill;
// The sister models share all of that and differ in the device node (and
// so in the language the PJL wrapper enters, the device's name):
// - the Corvid 4400 N prints PCL 5 with KV-GL/2 ("PCL"): page sizes as the
//   printer's own size commands (Letter 2, Legal 3, A4 26), paper sources
//   Tray 1 as source 1 and Tray 2 as source 4, raster reset and raster
//   operations (capability bits 1 and 2), duplex allowed (and see below);
// - the Corvid 4400 DTN prints PostScript level 2 ("POSTSCRIPT"): the
//   document's procsets and error handler as the library writes them,
//   trays at media positions 0 and 1, the paper names of the PCL XL
//   model; no dither matrices, so images go as continuous tone; outline
//   fonts go as Type 42 (document setting 570 = 0 with font format 958 =
//   0), and only the built-in list 424 is searched for printer fonts
//   (document setting 571 = 2);
// - the PCL 5 model takes universal soft-font headers and two-byte text
//   (capability bit 0).
#include "data/corvid4400.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/object/paper/formtotraydatabase.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/binarydata.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/resourcemapping.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pdl/pcl5/pcl5e.h"
#include "framework/pdl/pclxl/saltor.h"
#include "framework/pdl/postscript/device/postscript.h"
#include "framework/pipeline/chain/peripheralcomposite.h"
#include "framework/pipeline/filters/bookletfilters.h"
#include "framework/pipeline/filters/copypagefilter.h"
#include "framework/pipeline/filters/fitscalefilters.h"
#include "framework/pipeline/filters/nupfilter.h"
#include "framework/pipeline/filters/orderfilters.h"
#include "framework/pipeline/printer/pjl.h"
#include "framework/pipeline/printer/printer.h"
#include "framework/pipeline/text/devicefontlist.h"
#include "platform/rw/bstream.h"

namespace {

struct PaperSize {
  const char* name;
  int16_t id;            // the driver's paper id
  int16_t spoolerId;     // the spooler's (device mode's) paper id
  int16_t widthTenthMm;  // portrait
  int16_t heightTenthMm;
  const char* xlName;   // PCL XL MediaSize
  const char* pjlName;  // PJL PAPER
  const char* pcl5;     // the PCL 5 page-size command
  int16_t pcl5Code;
};
// The papers, then the envelopes the envelope feeder and the manual feed
// take (Com 10, Monarch, DL, C5).
constexpr PaperSize kPapers[] = {
    {"Letter", 1, 1, 2159, 2794, "LETTER", "LETTER", "#1B&l2A", 2},
    {"Legal", 6, 5, 2159, 3556, "LEGAL", "LEGAL", "#1B&l3A", 3},
    {"A4", 23, 9, 2100, 2970, "A4", "A4", "#1B&l26A", 26},
    {"Envelope #10", 8, 20, 1048, 2413, "COM10ENV", "COM10", "#1B&l81A", 81},
    {"Envelope Monarch", 16, 37, 984, 1905, "MONARCHENV", "MONARCH", "#1B&l80A", 80},
    {"Envelope DL", 15, 27, 1100, 2200, "DLENV", "DL", "#1B&l90A", 90},
    {"Envelope C5", 13, 28, 1620, 2290, "C5ENV", "C5", "#1B&l91A", 91},
};
constexpr uint16_t kResolutions[] = {300, 600};
// The limit media of the custom sizes and of the forms' range: the largest
// and the smallest sheet the printer takes (Legal, and 3 by 5 inches), for
// the trays (17384, 17385) and for the other sources (17386, 17387).
constexpr PaperSize kLimitSizes[] = {
    {"MaxSize", 17384, 0, 2159, 3556, "", "", "", 0},
    {"MinSize", 17385, 0, 762, 1270, "", "", "", 0},
    {"MaxSize", 17386, 0, 2159, 3556, "", "", "", 0},
    {"MinSize", 17387, 0, 762, 1270, "", "", "", 0},
};

// Setting keys of the stored configuration.
constexpr uint32_t kPeripheralTree = 353, kFormMappings = 191, kTrayMappings = 84,
                   kExtraSources = 194;
constexpr uint32_t kDefaultSettings = 359, kDocumentDefaults = 246, kPageDefaults = 256;
constexpr uint32_t kPageNode = 363, kJobNode = 364, kDeviceNode = 365, kSharedNode = 366,
                   kExtensionNode = 368;
constexpr uint32_t kMediaPool = 189, kMediaNames = 192;
constexpr uint32_t kPaperHandling = 90, kAutoConfiguration = 228;
constexpr uint32_t kScaleRange = 200, kWatermarkSizeRange = 391;
constexpr uint32_t kCapabilities = 112, kCopies = 199, kQualityTable = 903, kResolutionList = 206;
constexpr uint32_t kPageLibraries = 63, kPredefinedQuickSets = 431, kQuickSetNameId = 432;
constexpr uint32_t kModelText = 956, kCodecSwitch = 940, kTrayCodes = 85, kPcl5MediaTypes = 196;
// The string resources of the bin names: this base plus the bin number.
constexpr uint32_t kTrayStrings = 10500;
// The printer's memory: the standard 64 MB (the smallest fitting the
// printer's configuration page offers; it takes up to 320 MB), all of it
// the driver's to fill with downloads, in the configuration's units of
// 10,485 bytes (a hundredth of a megabyte).
constexpr int16_t kStandardMemoryMB = 64, kLargestMemoryMB = 320, kMemoryUnitsPerMB = 100;
constexpr int16_t kAutoSelectTray = 19;  // the printer picks: no paper of its own
// The printer models (list 369): the string id of each model's name is its
// number; the sister models' names are their own strings.
struct ModelNames {
  Corvid4400Language language;
  int16_t shipped, withTray2;
  const char* shippedName;
  const char* tray2Name;
};
constexpr ModelNames kModelNames[] = {
    {Corvid4400Language::kPclXl, 14141, 14142, "Corvid 4400", "Corvid 4400 with Tray 2"},
    {Corvid4400Language::kPcl5, 14143, 14144, "Corvid 4400 N", "Corvid 4400 N with Tray 2"},
    {Corvid4400Language::kPostScript, 14145, 14146, "Corvid 4400 DTN",
     "Corvid 4400 DTN with Tray 2"}};
constexpr uint32_t kConfigurationRecords = 1120;
constexpr int16_t kAutoConfigured = 14113, kUserConfigured = 14118, kAdminConfigured = 14119;
constexpr const char* kTray2Unit = "Tray 2";
constexpr uint32_t kWatermarkId = 1112, kPageOrder = 710, kBackCoverMode = 920,
                   kBackCoverTray = 921, kBackCoverMedium = 973;

int16_t Dots(int16_t tenthMm, uint16_t dpi) {
  return static_cast<int16_t>(static_cast<int32_t>(tenthMm) * dpi / 254);
}

GMedia* MakeMedium(const PaperSize& p, int32_t orientation, uint16_t dpi, const uint32_t* key) {
  int16_t w = Dots(p.widthTenthMm, dpi), h = Dots(p.heightTenthMm, dpi);
  int16_t side = static_cast<int16_t>(dpi / 6), top = side, bottom = static_cast<int16_t>(dpi / 2);
  GSize16 paper{w, h};
  GSize16 imageable{static_cast<int16_t>(w - 2 * side), static_cast<int16_t>(h - top - bottom)};
  GPoint16 origin{side, top};
  if (orientation == 90 || orientation == 270) {
    paper = {h, w};
    imageable = {static_cast<int16_t>(h - top - bottom), static_cast<int16_t>(w - 2 * side)};
    origin = {orientation == 90 ? bottom : top, side};
  } else if (orientation == 180) {
    origin = {side, bottom};
  }
  return new GMedia(p.name, paper, imageable, origin, orientation, p.id, dpi, dpi, key, 0, p.name,
                    kCorvid4400MediaTypes[0].key);
}

GAttributeComposite* Node(uint32_t key) { return new GAttributeComposite(&key); }

void AddValue(MPersistentObject* node, uint32_t key, int16_t value) {
  node->AddChild(new GValueAttribute(value, &key));
}

void AddText(MPersistentObject* node, uint32_t key, const char* text) {
  node->AddChild(new GStringAttribute(text, &key));
}

void AddRange(MPersistentObject* node, uint32_t key, int16_t low, int16_t high, int16_t value) {
  node->AddChild(new GRangeAttribute(low, high, 1, value, &key));
}

// The default watermarks (list 378 of the shared node): the four that the
// user-interface library makes on a new printer from its resource module,
// here in the Latin code page of the shipped printers, which have no
// resource module: the empty first one, "Confidential", "SAMPLE" and
// "Draft", in Arial (character set 0), bold, 100 points, across the page's
// diagonal, grey 224.
MPersistentObject* DefaultWatermarks() {
  GAttributeComposite* list = Node(kvkeys::kWatermarks);
  static constexpr struct {
    const char* text;
    int16_t id;
  } kMarks[] = {{"(none)", 0}, {"Confidential", 1}, {"SAMPLE", 3}, {"Draft", 2}};
  constexpr int16_t kShade = 224;
  for (const auto& m : kMarks) {
    const bool none = m.id == 0;
    GAttributeComposite* mark = Node(kvkeys::kWatermark);
    AddText(mark, kvkeys::kWatermarkName, none ? "" : m.text);
    AddText(mark, kvkeys::kWatermarkText, m.text);
    AddText(mark, kvkeys::kWatermarkFace, "Arial");
    AddValue(mark, kvkeys::kWatermarkSize, 0);  // the character set (ANSI)
    AddValue(mark, kvkeys::kWatermarkStyle, none ? 0 : 1);
    AddValue(mark, 389, 0);
    AddValue(mark, kvkeys::kWatermarkPointSize, 100);
    AddValue(mark, kvkeys::kWatermarkFontValue, 0);
    AddValue(mark, kvkeys::kWatermarkEscapement, 1);  // the page's diagonal
    AddValue(mark, kvkeys::kWatermarkAngle, 0);
    AddValue(mark, kvkeys::kWatermarkValue396, 0);
    AddValue(mark, kvkeys::kWatermarkValue397, 0);
    for (uint32_t key : {kvkeys::kWatermarkRed, kvkeys::kWatermarkGreen, kvkeys::kWatermarkBlue,
                         kvkeys::kWatermarkShade})
      AddValue(mark, key, kShade);
    AddValue(mark, kWatermarkId, m.id);
    list->AddChild(mark);
  }
  return list;
}

// The form-to-tray database (510 of the device settings): every tray the
// user can fill is listed with the unspecified form and type, so any paper
// fits any tray. Assigning a form to a tray (the forms-to-tray page) makes
// the printer pick its trays by form, and the job's tray then gives way.
MPersistentObject* FormToTrays() {
  uint32_t key = kvkeys::kFormToTray;
  auto* database = new GFormToTrayDatabase(&key);
  for (const Corvid4400Tray& t : kCorvid4400Trays)
    if (t.id != kAutoSelectTray) database->ResetTray(t.id);
  return database;
}

// The job's default settings tree (node 359): the document, page, job,
// device, shared and extension parts.
const ModelNames& ModelNamesFor(Corvid4400Language language) {
  for (const ModelNames& m : kModelNames)
    if (m.language == language) return m;
  return kModelNames[0];
}

// The installed options a model sets (the Configure tab copies them): only
// options the default settings hold ahead of the list, so that a search of
// the configuration by key meets the defaults first; a model sets no hard
// disk (239) or job retention (520), which the printer has not.
void AddModelOptions(MPersistentObject* node, const char* optionalSource) {
  AddValue(node, kvkeys::kDuplexUnit, 1);
  AddValue(node, kvkeys::kCollationUnit, 1);
  AddValue(node, kvkeys::kMemory, kStandardMemoryMB);
  AddText(node, kvkeys::kOptionalPaperSources, optionalSource);
}

// The models (369): each entry's number (927), name (370) and preset (360,
// shaped as the settings tree it is applied to: the device settings).
MPersistentObject* PrinterModels(Corvid4400Language language) {
  const ModelNames& names = ModelNamesFor(language);
  GAttributeComposite* list = Node(kvkeys::kNamedBundles);
  const struct {
    int16_t id;
    const char* name;
    const char* optionalSource;  // null: the entry sets no options
  } models[] = {{names.shipped, names.shippedName, ""},
                {names.withTray2, names.tray2Name, kTray2Unit},
                {kAutoConfigured, "Auto-Configured", nullptr}};
  for (const auto& m : models) {
    GAttributeComposite* entry = Node(0);
    AddValue(entry, kvkeys::kBundle, m.id);
    AddText(entry, kvkeys::kBundleName, m.name);
    GAttributeComposite* preset = Node(kvkeys::kPreset);
    if (m.optionalSource) {
      GAttributeComposite* device = Node(kDeviceNode);
      AddModelOptions(device, m.optionalSource);
      preset->AddChild(device);
    }
    entry->AddChild(preset);
    list->AddChild(entry);
  }
  return list;
}

// The configuration records (1120): the automatic, the user's and the
// administrator's configuration, unnamed until first recorded. A record
// keeps the installed options that the device settings hold ahead of it,
// so that a search by key meets the settings' own values first; the hard
// disk (239), job retention (520), manual two-sided printing (245), extra
// sources (197) and the stapling list (317) are not recorded.
MPersistentObject* ConfigurationRecords() {
  GAttributeComposite* records = Node(kConfigurationRecords);
  for (int16_t id : {kAutoConfigured, kUserConfigured, kAdminConfigured}) {
    GAttributeComposite* record = Node(0);
    AddValue(record, kvkeys::kBundle, id);
    AddText(record, kvkeys::kBundleName, "");
    AddValue(record, kvkeys::kDuplexUnit, 1);
    AddValue(record, kvkeys::kCollationUnit, 1);
    AddValue(record, kvkeys::kIgnoreCollation, 1);
    AddValue(record, kvkeys::kMemory, kStandardMemoryMB);
    AddValue(record, kvkeys::kDriverWorkSpace, kStandardMemoryMB * kMemoryUnitsPerMB);
    AddValue(record, kvkeys::kScaleFromLargePaper, 0);
    AddText(record, kvkeys::kOptionalPaperSources, "");
    records->AddChild(record);
  }
  return records;
}

MPersistentObject* DefaultSettings(Corvid4400Language language) {
  GAttributeComposite* root = Node(kDefaultSettings);
  // The document part (362) is made from the document defaults (246).
  root->AddChild(Node(kPageNode));
  GAttributeComposite* job = Node(kJobNode);
  AddValue(job, 255, 1);                                        // rendering mode: record every call
  AddValue(job, 291, 1);                                        // copies
  AddValue(job, 296, 0);                                        // colour output (24-bit)
  AddValue(job, 585, 0);                                        // not monochrome
  AddValue(job, 292, 0);                                        // collate
  AddValue(job, kvkeys::kMediaSource, kCorvid4400Trays[0].id);  // the pages' tray: Auto Select
  // The media type of the first and of the later pages (the pages' media
  // take it).
  AddText(job, kvkeys::kFirstPageMediaName, kCorvid4400MediaTypes[0].key);
  AddText(job, kvkeys::kLaterPageMediaName, kCorvid4400MediaTypes[0].key);
  // One paper for all pages; the other pages' source follows the first's.
  AddValue(job, kvkeys::kDifferentFirstPage, 0);
  AddValue(job, kvkeys::kLaterPageSource, kCorvid4400Trays[0].id);
  GAttributeComposite* watermark = Node(kvkeys::kWatermarkSelection);  // none
  AddValue(watermark, kvkeys::kWatermarkSource, 0);
  AddValue(watermark, kvkeys::kWatermarkPages, 2);
  AddText(watermark, kvkeys::kWatermarkSelected, "");
  // The kind of the selected watermark (0 none), which the Effects tab
  // writes with its name; without it the tab would write the kind into the
  // first watermark of the list.
  AddValue(watermark, kWatermarkId, 0);
  job->AddChild(watermark);
  if (language == Corvid4400Language::kPclXl)
    AddValue(job, kvkeys::kRasterMethod, 512);  // JPEG for photographs, delta rows else
  root->AddChild(job);
  GAttributeComposite* device = Node(kDeviceNode);
  AddValue(device, 518, 0);                    // colour cartridge installed
  AddValue(device, 310, 1);                    // the device repeats copies (PJL QTY)
  AddValue(device, 308, 1);                    // the duplex unit is installed (configuration 204)
  AddValue(device, kvkeys::kManualDuplex, 0);  // no manual two-sided printing
  device->AddChild(FormToTrays());
  AddValue(device, 451, 1);
  AddValue(device, kvkeys::kEnvelopeFeeder, 1);  // the envelope feeder is fitted
  AddValue(device, kvkeys::kMemory, kStandardMemoryMB);
  AddValue(device, kvkeys::kDriverWorkSpace, kStandardMemoryMB * kMemoryUnitsPerMB);
  // The Paper tab: first page, other pages and the back cover; trays only
  // (no sources named by paper type); the manual-feed and transparency
  // tips shown until the user declines them.
  AddValue(device, 919, 3);
  AddValue(device, 922, 0);
  AddValue(device, 926, 1);
  AddValue(device, 908, 1);
  // The Configure tab: the model as shipped, no optional paper source, no
  // scaling from large paper, not auto-configured (the translation of the
  // printer's answer writes 313), the records it fills; the forms-to-tray
  // tab opens on Tray 1.
  AddValue(device, kvkeys::kBundle, ModelNamesFor(language).shipped);
  AddText(device, kvkeys::kOptionalPaperSources, "");
  AddValue(device, kvkeys::kScaleFromLargePaper, 0);
  AddValue(device, kvkeys::kAutoConfigStatus, 0);
  AddValue(device, 511, kCorvid4400Trays[1].id);
  device->AddChild(ConfigurationRecords());
  root->AddChild(device);
  GAttributeComposite* shared = Node(kSharedNode);
  AddValue(shared, kCodecSwitch, 1);  // device mode through the settings codec
  shared->AddChild(DefaultWatermarks());
  root->AddChild(shared);
  root->AddChild(Node(kExtensionNode));
  // The libraries that add property pages: the user-interface library's own.
  GAttributeComposite* pages = Node(kPageLibraries);
  AddText(pages, 0, "kvdrvui.dll");
  root->AddChild(pages);
  return root;
}

MPersistentObject* MediaPool() {
  auto* pool = new GMediaPool(&kMediaPool);
  uint32_t key = 0;
  for (uint16_t dpi : kResolutions)
    for (int32_t orientation : {0, 90, 180, 270})
      for (const PaperSize& p : kPapers) pool->AddChild(MakeMedium(p, orientation, dpi, &key));
  for (uint16_t dpi : kResolutions)
    for (int32_t orientation : {0, 90, 180, 270})
      for (const PaperSize& p : kLimitSizes) pool->AddChild(MakeMedium(p, orientation, dpi, &key));
  return pool;
}

// The paper-handling units (node 90 of node 228): the printer's own unit
// and each accessory hold their trays in one variant (id 0), the output
// unit its bin; the accessories are installable, their state comes from
// the device settings.
MPersistentObject* PaperHandling() {
  auto* node = new MPersistentComposite(&kAutoConfiguration);
  AddValue(node, 313, 0);  // not auto-configured
  // The duplex unit, fitted as the device settings say (308).
  AddValue(node, kvkeys::kDuplexUnitInstalled, 1);
  AddValue(node, kvkeys::kInstalledMemory, kStandardMemoryMB);
  AddRange(node, kvkeys::kPrinterMemory, kMemoryUnitsPerMB, kLargestMemoryMB * kMemoryUnitsPerMB,
           kStandardMemoryMB * kMemoryUnitsPerMB);
  // An attribute composite, as the property pages' accessors take it.
  GAttributeComposite* devices = Node(kPaperHandling);
  uint32_t deviceKey = 1001, trayKey = 82, variantKey = 0;
  std::vector<const char*> units;
  for (const Corvid4400Tray& t : kCorvid4400Trays)
    if (std::find_if(units.begin(), units.end(),
                     [&](const char* u) { return std::strcmp(u, t.unit) == 0; }) == units.end())
      units.push_back(t.unit);
  for (const char* unit : units) {
    const bool own = std::strcmp(unit, kCorvid4400BaseUnit) == 0;
    auto* device = new GPaperHandlingDevice(unit, GPaperHandlingDevice::kInput, own ? 0 : 1,
                                            own ? 1 : 0, GPaperHandlingDevice::kNameContained, 0,
                                            &deviceKey, 0, unit, nullptr);
    ++deviceKey;
    auto* variant = new GAttributeComposite(&variantKey);
    for (const Corvid4400Tray& t : kCorvid4400Trays)
      if (std::strcmp(t.unit, unit) == 0)
        variant->AddChild(new GTray(0, t.name, nullptr, t.name, t.id, 0, 0, t.capacity,
                                    GTray::kNoValue, nullptr, &trayKey));
    device->AddChild(0, GCountedPtr(variant));
    devices->AddChild(device);
  }
  auto* output = new GPaperHandlingDevice(kCorvid4400BinName, GPaperHandlingDevice::kOutput, 0, 1,
                                          GPaperHandlingDevice::kNameContained, 0, &deviceKey, 0,
                                          kCorvid4400BinName, nullptr);
  auto* bins = new GAttributeComposite(&variantKey);
  uint32_t binKey = 91;
  bins->AddChild(new GBin(0, kCorvid4400BinName, nullptr, kCorvid4400BinName, kCorvid4400BinId, 0,
                          0, 150, GBin::kNoValue, 0, 0, &binKey));
  output->AddChild(0, GCountedPtr(bins));
  devices->AddChild(output);
  node->AddChild(devices);
  return node;
}

MPersistentObject* Capabilities() {
  // A configuration node: an attribute composite would drop the sets.
  uint32_t key = kCapabilities;
  auto* node = new GConfiguration(&key);
  // Text capabilities of recorded text (127) and of device fonts (128):
  // character rotation by 90 degrees, independent x/y scaling, integer
  // and double scaling. The text path reads more of them: recorded text
  // takes simulated bold (10) and italic (11), any escapement (19) and
  // unequal scales (20) in downloaded outlines; the device fonts' set
  // names the plain download form (7, 8, 9 set, 23 clear) and no size
  // limit below which glyphs go as bitmaps (21 clear).
  const uint32_t recorded[] = {4, 6, 7, 8, 10, 11, 19, 20};
  const uint32_t device[] = {4, 6, 7, 8, 9};
  uint32_t k127 = 127, k128 = 128, k126 = 126, k135 = 135, k136 = 136;
  node->AddChild(new GCapabilities(&k127, 32, recorded, 8));
  node->AddChild(new GCapabilities(&k128, 32, device, 5));
  node->AddChild(new GCapabilities(&k126, 8));
  node->AddChild(new GCapabilities(&k135, 8));
  node->AddChild(new GCapabilities(&k136, 8));
  return node;
}

// A resolution record: the pair (323, 324) and further values.
MPersistentObject* Record(uint32_t key, int16_t x, int16_t y, uint32_t extraKey, int16_t extra) {
  GAttributeComposite* record = Node(key);
  AddValue(record, 323, x);
  AddValue(record, 324, y);
  AddValue(record, extraKey, extra);
  return record;
}

// The quality table (903): the device mode's print quality (902) with its
// resolution pair and the document's print quality (901) it sets.
MPersistentObject* Qualities() {
  GAttributeComposite* table = Node(kQualityTable);
  for (const Corvid4400Quality& q : kCorvid4400Qualities) {
    GAttributeComposite* row = Node(0);
    AddValue(row, kvkeys::kQualityMode, q.mode);
    AddValue(row, kvkeys::kResolutionX, q.dpi);
    AddValue(row, kvkeys::kResolutionY, q.dpi);
    AddValue(row, kvkeys::kPrintQuality, q.documentQuality);
    table->AddChild(row);
  }
  return table;
}

// The resolution pairs (206) with their variant 325.
MPersistentObject* ResolutionList() {
  GAttributeComposite* list = Node(kResolutionList);
  for (uint16_t dpi : kResolutions) list->AddChild(Record(0, int16_t(dpi), int16_t(dpi), 325, 0));
  return list;
}

// Paper names (192): paper id to the PCL XL MediaSize name, or to the PJL
// PAPER name.
MPersistentObject* MediaNames(bool pjl) {
  auto* names = new MAssociationList(&kMediaNames);
  uint32_t zero = 0;
  for (const PaperSize& p : kPapers) {
    // One statement each: the objects' instance numbers, which the file
    // holds, must not depend on the compiler's order of arguments.
    auto* name = new GStringAttribute(pjl ? p.pjlName : p.xlName, &zero);
    auto* paperId = new GValueAttribute(p.id, &zero);
    names->Insert(new MPersistentAssociation(paperId, name, &zero));
  }
  return names;
}

// The document defaults: the default medium (259), whose paper id the
// document part's form setting (260) takes, and the document settings.
MPersistentObject* DocumentDefaults(Corvid4400Language language) {
  GAttributeComposite* document = Node(kDocumentDefaults);
  uint32_t mediumKey = 259;
  document->AddChild(MakeMedium(kPapers[0], 0, 600, &mediumKey));
  AddValue(document, 265, 0);                    // orientation
  AddValue(document, 253, 0);                    // simplex
  AddValue(document, 294, 1);                    // the device mode's colour field applies
  AddText(document, 261, "");                    // paper source name
  AddValue(document, kvkeys::kPrintQuality, 0);  // normal
  // Grayscale, when chosen, by the colour inks (1: black ink only); no
  // extra dry time (step 4 of 1 to 10, -15 to +30 seconds). The header
  // names both (GRAYSCALE, CVDEXTRADRYTIME).
  AddValue(document, kvkeys::kColorAsGrayOption, 0);
  AddValue(document, kvkeys::kDryTime, 4);
  // The layout the property sheet sets: one page a sheet, no booklet, in
  // order, at full size, no back cover, the one output bin.
  GAttributeComposite* layout = Node(kvkeys::kLayout);
  AddValue(layout, kvkeys::kNUp, 1);
  AddValue(layout, kvkeys::kNUpBorders, 0);
  AddValue(layout, kvkeys::kNUpPageOrder, 0);
  document->AddChild(layout);
  AddValue(document, kvkeys::kBooklet, 0);
  AddValue(document, kvkeys::kBookletPaperSize, kPapers[0].id);
  AddValue(document, kPageOrder, 0);
  AddValue(document, kvkeys::kScale, 100);
  AddValue(document, kvkeys::kFitToOtherSize, 0);
  AddValue(document, kvkeys::kScalePageChoice, 0);
  AddValue(document, kvkeys::kTargetPaperSize, kPapers[0].id);
  AddValue(document, kBackCoverMode, 0);
  AddValue(document, kBackCoverTray, 19);
  AddText(document, kBackCoverMedium, kCorvid4400MediaTypes[0].key);
  AddValue(document, kvkeys::kOutputBin, kCorvid4400BinId);
  AddValue(document, kvkeys::kQualityMode, -3);  // DMRES_MEDIUM
  // The Quick Set the settings came from (none yet), and whether they were
  // changed after it was chosen.
  AddText(document, kvkeys::kQuickSetName, "");
  AddValue(document, 377, 0);
  if (language == Corvid4400Language::kPostScript)
    AddValue(document, kvkeys::kAscii85, 1);  // image data in ASCII85
  GAttributeComposite* resolution = Node(249);
  AddValue(resolution, 323, 600);  // x resolution
  AddValue(resolution, 324, 600);  // y resolution
  AddValue(resolution, 325, 0);    // resolution variant
  document->AddChild(resolution);
  return document;
}

// The printer's defaults of the settings a Quick Set holds (node 375): its
// children name the keys, their values are the printer's defaults.
MPersistentObject* QuickSetTemplate() {
  GAttributeComposite* node = Node(kvkeys::kQuickSetTemplate);
  AddValue(node, kvkeys::kPaperSize, kPapers[0].id);
  AddValue(node, kvkeys::kMediaSource, kAutoSelectTray);
  AddValue(node, 265, 0);  // orientation
  AddValue(node, 253, 0);  // simplex
  AddValue(node, kvkeys::kPrintQuality, 0);
  AddValue(node, kvkeys::kNUp, 1);
  AddValue(node, kvkeys::kBooklet, 0);
  AddValue(node, kvkeys::kScale, 100);
  AddValue(node, kvkeys::kFitToOtherSize, 0);
  AddValue(node, kvkeys::kTargetPaperSize, kPapers[0].id);
  AddValue(node, kBackCoverMode, 0);
  AddValue(node, kvkeys::kOutputBin, kCorvid4400BinId);
  AddText(node, kvkeys::kWatermarkSelected, "");
  return node;
}

// The predefined Quick Sets (list 431): each the template's settings with
// its name's string id (432). The stapled ones are listed only with a
// stapling accessory, which these printers do not have.
MPersistentObject* PredefinedQuickSets() {
  GAttributeComposite* list = Node(kPredefinedQuickSets);
  const struct {
    int16_t name;
    int16_t booklet;
  } sets[] = {{14001, 1}, {14002, 0}, {14003, 0}, {14004, 0}};
  for (const auto& q : sets) {
    MPersistentObject* record = QuickSetTemplate();
    record->SetKey(0);
    if (q.booklet) {
      const uint32_t booklet = kvkeys::kBooklet;
      if (auto* value = dynamic_cast<GValueAttribute*>(record->FindByKey(&booklet)))
        value->SetValue(1);
    }
    AddValue(record, kvkeys::kStapler, 1);
    AddValue(record, kQuickSetNameId, q.name);
    list->AddChild(record);
  }
  return list;
}

// The sizes each tray takes (list 978, one entry a tray keyed by its id):
// the trays and the manual feed every paper and envelope, Tray 2 the
// sheets, the envelope feeder the envelopes.
MPersistentObject* TrayPaperLists() {
  GAttributeComposite* lists = Node(kvkeys::kTrayPaperLists);
  for (const Corvid4400Tray& t : kCorvid4400Trays) {
    if (t.id == kAutoSelectTray) continue;
    GAttributeComposite* tray = Node(static_cast<uint32_t>(t.id));
    for (const PaperSize& p : kPapers) {
      const bool envelope = std::strncmp(p.name, "Envelope", 8) == 0;
      if ((t.id == 4 && envelope) || (t.id == 5 && !envelope)) continue;
      AddValue(tray, 0, p.id);
    }
    lists->AddChild(tray);
  }
  return lists;
}

// Fills the printer's own configuration (the composite's merged one is
// rebuilt from it and its children's).
void FillPrinterConfiguration(GConfiguration* config, Corvid4400Language language) {
  // Manual two-sided printing, as the device settings (365) turn it on:
  // ahead of the default settings, whose own 245 a search by key must not
  // meet first.
  AddValue(config, kvkeys::kManualDuplex, 0);
  config->AddChild(DefaultSettings(language));
  config->AddChild(DocumentDefaults(language));
  config->AddChild(Node(kPageDefaults));
  config->AddChild(MediaPool());
  config->AddChild(PaperHandling());
  config->AddChild(Capabilities());
  AddRange(config, kCopies, 1, 999, 1);
  AddValue(config, 339, 1);  // colour choice: colour or grey
  // The property pages' resource module beside the user-interface library,
  // and the help file beside the driver.
  AddText(config, kvkeys::kResourceModule, "kvdrvres.dll");
  AddText(config, kvkeys::kHelpFile, "kvdrvui.hlp");
  AddValue(config, 231, 1);  // collation available
  // The rendering-mode choice of the print quality details. No tray order
  // (1114): the source list keeps the devices' order, and the trays an
  // extension registers stay listed.
  AddValue(config, 566, 1);
  // The scale in percent; the range's value is the scroll bar's line step.
  AddRange(config, kScaleRange, 25, 400, 25);
  AddRange(config, kWatermarkSizeRange, 1, 300, 1);  // watermark sizes in points
  config->AddChild(Qualities());
  config->AddChild(ResolutionList());
  config->AddChild(QuickSetTemplate());
  config->AddChild(PredefinedQuickSets());
  config->AddChild(TrayPaperLists());
  config->AddChild(PrinterModels(language));
}

// The PCL 5 device's page-size commands (192): paper id to the size
// command as a template, with the printer's size code as its value.
MPersistentObject* Pcl5PageSizes() {
  auto* sizes = new MAssociationList(&kMediaNames);
  uint32_t zero = 0;
  for (const PaperSize& p : kPapers) {
    auto* command = new GSelectionString(p.pcl5, p.pcl5Code, &zero);
    auto* paperId = new GValueAttribute(p.id, &zero);
    sizes->Insert(new MPersistentAssociation(paperId, command, &zero));
  }
  return sizes;
}

// The tray associations (85): tray id to the language's source number.
MPersistentObject* TrayCodes(Corvid4400Language language) {
  auto* list = new MAssociationList(&kTrayCodes);
  uint32_t zero = 0;
  for (const Corvid4400Tray& t : kCorvid4400Trays) {
    const int16_t code = language == Corvid4400Language::kPclXl  ? t.pclxl
                         : language == Corvid4400Language::kPcl5 ? t.pcl5
                                                                 : t.postscript;
    auto* value = new GValueAttribute(code, &zero);
    auto* key = new GValueAttribute(t.id, &zero);
    list->Insert(new MPersistentAssociation(key, value, &zero));
  }
  return list;
}

// The PCL 5 media-type codes (196): the code to the media key.
MPersistentObject* Pcl5MediaTypes() {
  uint32_t listKey = kPcl5MediaTypes, zero = 0;
  auto* list = new MAssociationList(&listKey);
  for (const Corvid4400MediaType& m : kCorvid4400MediaTypes) {
    auto* name = new GStringAttribute(m.key, &zero);
    auto* code = new GValueAttribute(m.pcl5, &zero);
    // Several media share a code: appended, not inserted by key.
    list->MPersistentComposite::AddChild(new MPersistentAssociation(code, name, &zero));
  }
  return list;
}

// The printer's built-in fonts (list 424 in node 414), each style under
// both typefaces an application asks for. The PCL XL names are the
// printer's 16-character font names; the PCL 5 names select by pitch and
// height with the published typeface number of Courier (4099); the
// PostScript names are the standard font names, the typeface a
// comma-ended list of the faces it serves.
MPersistentObject* DeviceFonts(Corvid4400Language language) {
  static constexpr struct {
    uint16_t weight;
    int32_t italic;
    const char* xl;
    const char* pcl;
    const char* postscript;
  } kStyles[] = {
      {400, 0, "Courier         ", "#1B(s0p#PITCHh#HEIGHTv0s0b4099T", "Courier"},
      {700, 0, "Courier       Bd", "#1B(s0p#PITCHh#HEIGHTv0s3b4099T", "Courier-Bold"},
      {400, 1, "Courier       It", "#1B(s0p#PITCHh#HEIGHTv1s0b4099T", "Courier-Oblique"},
      {700, 1, "Courier     BdIt", "#1B(s0p#PITCHh#HEIGHTv1s3b4099T", "Courier-BoldOblique"},
  };
  // Windows Latin 1 (4), Latin 2 (5), Cyrillic (14), Greek (7), Turkish (6)
  // and Baltic (12).
  const std::vector<uint32_t> symbolSets = {4, 5, 14, 7, 6, 12};
  uint32_t listKey = 424;
  auto* list = new GDeviceFontList(&listKey);
  for (const auto& s : kStyles) {
    auto add = [&](const char* typeface, const char* name) {
      list->AddFont(GDeviceFontDescription(typeface, name, 4, symbolSets, s.weight, s.italic, 0, 0,
                                           1, 0, 0, 0));
    };
    switch (language) {
      case Corvid4400Language::kPclXl:
        add("Courier New", s.xl);
        add("Courier", s.xl);
        break;
      case Corvid4400Language::kPcl5:
        add("Courier New", s.pcl);
        add("Courier", s.pcl);
        break;
      case Corvid4400Language::kPostScript:
        add("Courier,Courier New,", s.postscript);
        break;
    }
  }
  auto* fonts = new GDeviceFontListComposite();
  fonts->AddChild(list);
  return fonts;
}

// The font settings: the device's printer fonts and, for PostScript, how
// outline fonts are downloaded and which printer fonts may stand in.
void AddFontSettings(GConfiguration* printer, GConfiguration* device, Corvid4400Language language) {
  device->AddChild(DeviceFonts(language));
  if (language != Corvid4400Language::kPostScript) return;
  AddValue(printer, 958, 0);  // font format: outline downloads may be Type 42
  uint32_t documentKey = kDocumentDefaults;
  MPersistentObject* document = printer->FindByKey(&documentKey);
  AddValue(document, 570, 0);  // TrueType fonts as Type 42
  AddValue(document, 571, 2);  // printer fonts from the built-in list 424 only
}

GConfiguration* DeviceConfiguration(Corvid4400Language language) {
  auto* config = new GConfiguration();
  AddValue(config, 561, 2);  // protocol class 2.0
  // PCL XL protocol class 2.1, which JPEG images need.
  AddValue(config, 562, language == Corvid4400Language::kPclXl ? 1 : 0);
  config->AddChild(TrayCodes(language));
  switch (language) {
    case Corvid4400Language::kPclXl:
      AddText(config, 560, "PCL XL");
      config->AddChild(MediaNames(false));
      break;
    case Corvid4400Language::kPcl5: {
      AddText(config, 560, "PCL 5");
      config->AddChild(Pcl5PageSizes());
      config->AddChild(Pcl5MediaTypes());
      // A configuration node, as the printer's own (an attribute
      // composite would drop the set): universal soft fonts, raster reset,
      // raster operations.
      uint32_t capsKey = kCapabilities;
      auto* caps = new GConfiguration(&capsKey);
      const uint32_t bits[] = {0, 1, 2};
      uint32_t setKey = 136;
      caps->AddChild(new GCapabilities(&setKey, 16, bits, 3));
      config->AddChild(caps);
      break;
    }
    case Corvid4400Language::kPostScript:
      AddText(config, 560, "PostScript");
      config->AddChild(MediaNames(false));
      break;
  }
  return config;
}

GConfiguration* WrapperConfiguration(const char* model) {
  auto* config = new GConfiguration();
  AddText(config, kModelText, model);
  config->AddChild(MediaNames(true));  // the PAPER line's names
  return config;
}

// The form mappings (191: string resource id, spooler paper id, driver
// paper id), the OS tray map (84: bin number to tray id) or the empty
// extra-source list (194).
MPersistentObject* Mappings(uint32_t key) {
  auto* list = new GResourceMappingList(&key);
  uint32_t mappingKey = 0;
  if (key == kFormMappings)
    for (const PaperSize& p : kPapers)
      list->Add(new GResourceMapping(1000u + static_cast<uint32_t>(p.spoolerId),
                                     uint16_t(p.spoolerId), uint16_t(p.id), &mappingKey));
  if (key == kTrayMappings)
    for (const Corvid4400Tray& t : kCorvid4400Trays)
      list->Add(new GResourceMapping(kTrayStrings + t.bin, t.bin, uint16_t(t.id), &mappingKey));
  return list;
}

// The page filters ahead of the printer, in the order a page meets them:
// a logical page is fitted to another paper and scaled, then placed with
// others on a sheet; a booklet puts the pages in sheet order two a side
// (its own placement, after the job's n-up has read the layout), reverse
// order sends the sheets last first, and the sheets then get their back
// cover; last, with manual two-sided printing on, the finished sheets'
// fronts go first and their backs after them. Each filter stays out of the
// way until the job's settings ask for it. The collating copy filter is
// not shipped: it serves printers that cannot keep a job, and this one
// collates copies itself (PJL QTY, PostScript /Collate).
void AddPageFilters(GPeripheralComposite* tree) {
  tree->AddChild(new GFitToSizeFilter());
  tree->AddChild(new GScalePageFilter());
  tree->AddChild(new GNupFilter());
  tree->AddChild(new GBookletFilter());
  tree->AddChild(new GReverseFilter());
  tree->AddChild(new GBackCoverFilter());
  tree->AddChild(new GManualDuplexFilter());
}

}  // namespace

const Corvid4400Model& Corvid4400ModelFor(Corvid4400Language language) {
  for (const Corvid4400Model& m : kCorvid4400Models)
    if (m.language == language) return m;
  return kCorvid4400Models[0];
}

MPersistentObject* BuildCorvid4400Root(Corvid4400Language language) {
  const Corvid4400Model& model = Corvid4400ModelFor(language);
  const std::u16string modelName = model.model;
  const std::string narrowModel(modelName.begin(), modelName.end());
  auto* root = new MPersistentComposite();
  auto* tree = new GPeripheralComposite();
  tree->SetKey(kPeripheralTree);
  uint32_t printerKey = 76, pjlKey = GPrinter::kPJLKey, deviceKey = GPrinter::kDeviceKey;
  auto* printer = new GPrinter(model.model, nullptr, nullptr, &printerKey);
  FillPrinterConfiguration(printer->GetOwnConfiguration(), language);
  // The wrapper's and the device's settings are their own configurations,
  // which every rebuild of their merged ones keeps.
  auto* pjl = new GPJL(u"PJL", nullptr, new GConfiguration(), &pjlKey);
  pjl->SetConfiguration(WrapperConfiguration(narrowModel.c_str()));
  printer->AddChild(pjl);
  // The device's name is the language the PJL wrapper enters.
  GPdlDevice* device = nullptr;
  switch (language) {
    case Corvid4400Language::kPclXl:
      device = new GSaltor(u"PCLXL", nullptr, new GConfiguration(), &deviceKey);
      break;
    case Corvid4400Language::kPcl5:
      device = new GPcl5e(u"PCL", nullptr, new GConfiguration(), &deviceKey);
      break;
    case Corvid4400Language::kPostScript:
      device = new GPostScript(u"POSTSCRIPT", nullptr, new GConfiguration(), &deviceKey);
      break;
  }
  GConfiguration* deviceConfiguration = DeviceConfiguration(language);
  AddFontSettings(printer->GetOwnConfiguration(), deviceConfiguration, language);
  device->SetConfiguration(deviceConfiguration);
  printer->AddChild(device);
  AddPageFilters(tree);
  tree->AddChild(printer);
  root->AddChild(tree);
  root->AddChild(Mappings(kFormMappings));
  root->AddChild(Mappings(kTrayMappings));
  root->AddChild(Mappings(kExtraSources));
  return root;
}

std::string BuildCorvid4400DataFile(Corvid4400Language language) {
  MPersistentObject* root = BuildCorvid4400Root(language);
  RWbostream out;
  RWWriteObject(out, root);
  delete root;
  return out.Bytes();
}
