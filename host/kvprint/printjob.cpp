// The print host's road.
#include "host/kvprint/printjob.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "driverui/devmode/devmode.h"
#include "driverui/os/osfactry.h"
#include "driverui/os/prtkey.h"
#include "driverui/pages/resources/pageresources.h"
#include "driverui/server/prtbase.h"
#include "driverui/server/uiregistry.h"
#include "framework/object/os/gosfactory.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pdl/pdldevice.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/printer/printer.h"
#include "framework/pipeline/text/devicefontlist.h"
#include "host/kvprint/jobsettings.h"
#include "platform/ddi/ddistate.h"
#include "platform/ddi/font/printtext.h"
#include "platform/rw/bstream.h"
#include "platform/spool/spooljobs.h"
#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/printerdc.h"
#include "platform/win32/registry/machine.h"
#include "support/lebytes.h"
#include "support/wholefile.h"

namespace kvprint {

namespace {

namespace fs = std::filesystem;

// The printer object the host makes its device mode with: the driver
// core's printer base over the printer's stored configuration.
class HostPrinterObject : public GUISettingsStore, public GPrinterBase {
 public:
  HostPrinterObject(HANDLE printer, const std::u16string& name) : fPrinter(printer) {
    fPrinterName = name;
    fDriverName = name;
    fPortName = kPortName;
  }
  GPrinterKey* GetPrinterKey() override {
    return new GPrinterKey(fPrinter, fPrinterName, fDriverName, fPortName, 0);
  }
  void* GetPrinterHandle() override { return fPrinter; }

 private:
  HANDLE fPrinter;
};

struct PrinterHandle {
  HANDLE handle = nullptr;
  explicit PrinterHandle(std::u16string name, DWORD access = PRINTER_ACCESS_USE) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    if (!OpenPrinterW(name.data(), &handle, &defaults)) handle = nullptr;
  }
  ~PrinterHandle() {
    if (handle) ClosePrinter(handle);
  }
};

// The data file the printer's driver reads, or empty.
std::string DriverDataFile(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  if (needed == 0) return {};
  std::vector<uint8_t> buffer(needed);
  if (!GetPrinterDriverW(printer, nullptr, 2, buffer.data(), needed, &needed)) return {};
  const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
  if (!info->pDataFile) return {};
  const std::u16string wide = info->pDataFile;
  return std::string(wide.begin(), wide.end());
}

// Whether the installed printer is on the road: its port, its print
// processor and whether it keeps printed documents.
bool IsOnRoad(HANDLE printer, const PrinterRoad& road) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<uint8_t> buffer(std::max<DWORD>(needed, sizeof(PRINTER_INFO_2W)));
  if (!GetPrinterW(printer, 2, buffer.data(), DWORD(buffer.size()), &needed)) return false;
  PRINTER_INFO_2W info;
  std::memcpy(&info, buffer.data(), sizeof info);
  constexpr DWORD kKeeps = PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS;
  return (info.Attributes & kKeeps) == (road.attributes & kKeeps) &&
         KvWide(info.pPortName) == road.port &&
         KvNameEquals(KvWide(info.pPrintProcessor), road.printProcessor);
}

// Whether the printer's driver reads a data file of these bytes.
bool ReadsTheDataFile(HANDLE printer, const std::string& dataFile) {
  std::string installed, wanted;
  return kvsupport::ReadWholeFile(DriverDataFile(printer), &installed) &&
         kvsupport::ReadWholeFile(dataFile, &wanted) && installed == wanted;
}

// The printer's stored configuration as its data file holds it, or none.
std::unique_ptr<MPersistentObject> ReadStoredRoot(HANDLE printer) {
  std::string bytes;
  if (!kvsupport::ReadWholeFile(DriverDataFile(printer), &bytes)) return nullptr;
  RWbistream stream(bytes.data(), bytes.size());
  MPersistentObject* read = nullptr;
  try {
    MPersistentObject::ReadFromStream(stream, read);
  } catch (const RWxmsg&) {
    return nullptr;  // a damaged data file
  }
  return std::unique_ptr<MPersistentObject>(read);
}

// Reads the printer's stored configuration into the object, as the driver
// core binds a printer object, without asking the process's OS factory:
// in the in-process road that factory is the driver's own.
bool BindConfiguration(HANDLE printer, GSettingsStore* store) {
  std::unique_ptr<MPersistentObject> root = ReadStoredRoot(printer);
  if (!root) return false;
  for (uint32_t key : {353u, 191u, 84u, 194u}) {
    MPersistentObject* part = root->RemoveDescendantByKey(&key);
    if (key == 353) store->SetSettingsTree(part);
    if (key == 191) store->SetResourceMappings(part);
    if (key == 84) store->SetOSTrayMap(part);
    if (key == 194) store->SetExtraSourceMappings(part);
  }
  return store->GetSettingsTree() != nullptr;
}

// The faces of the printer's own fonts, as its driver finds them: every
// typeface of the device font lists (node 414) of its stored configuration;
// a typeface may list several faces, each ended by a comma.
std::vector<std::u16string> DeviceFaces(HANDLE printer) {
  RegisterDriverUILibraryClasses();
  if (!GOSFactory::Instance()) GNTOSFactory::Create();
  std::unique_ptr<MPersistentObject> root = ReadStoredRoot(printer);
  auto* stored = root ? dynamic_cast<GPrinter*>(kvsettings::Find(root.get(), 76)) : nullptr;
  auto* device = stored ? dynamic_cast<GPdlDevice*>(stored->GetDevice()) : nullptr;
  if (device) device->NotifyChanged(device);  // as a printer installs it
  auto* lists =
      device ? dynamic_cast<GDeviceFontListComposite*>(device->GetDeviceFontLists()) : nullptr;
  std::vector<std::u16string> faces;
  if (!lists) return faces;
  std::unique_ptr<GIterator> it = lists->CreateIterator();
  while (it && it->Next()) {
    auto* list = dynamic_cast<GDeviceFontList*>(it->Current());
    GDeviceFontDescription font;
    for (uint32_t i = 0; list && list->GetFontAt(i, font); ++i) {
      const std::string typeface(font.GetTypeface().data(), font.GetTypeface().length());
      for (size_t at = 0; at < typeface.size();) {
        const size_t comma = std::min(typeface.find(',', at), typeface.size());
        // The typeface is text of the printer's code page: Latin 1 here.
        if (comma > at) {
          std::u16string face;
          for (size_t k = at; k < comma; ++k)
            face.push_back(static_cast<unsigned char>(typeface[k]));
          faces.push_back(std::move(face));
        }
        at = comma + 1;
      }
    }
  }
  return faces;
}

constexpr uint32_t kJobNode = 364;
constexpr uint32_t kRenderingModeSetting = 255;

// An image of at most 256 colours as indices and palette; more colours are
// reduced to 3 bits of red and green and 2 of blue.
kvgdi::PaletteImage ToPaletteImage(const kvgdi::Image& image) {
  kvgdi::PaletteImage out;
  out.width = image.width;
  out.height = image.height;
  out.indices.reserve(size_t(image.width) * size_t(image.height));
  std::map<ULONG, uint8_t> index;
  bool reduce = false;
  for (size_t i = 0; i + 2 < image.rgb.size() && !reduce; i += 3) {
    const ULONG c = (ULONG{image.rgb[i]} << 16) | (ULONG{image.rgb[i + 1]} << 8) | image.rgb[i + 2];
    if (index.count(c)) continue;
    if (index.size() == 256)
      reduce = true;
    else
      index.emplace(c, 0);
  }
  if (reduce) {
    for (ULONG i = 0; i < 256; ++i) {
      const ULONG r = (i >> 5) * 255 / 7, g = ((i >> 2) & 7) * 255 / 7, b = (i & 3) * 255 / 3;
      out.palette.push_back((r << 16) | (g << 8) | b);
    }
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
      out.indices.push_back(static_cast<uint8_t>(
          (image.rgb[i] & 0xE0) | ((image.rgb[i + 1] >> 3) & 0x1C) | (image.rgb[i + 2] >> 6)));
    return out;
  }
  for (auto& [colour, at] : index) {
    at = static_cast<uint8_t>(out.palette.size());
    out.palette.push_back(colour);
  }
  for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
    out.indices.push_back(
        index[(ULONG{image.rgb[i]} << 16) | (ULONG{image.rgb[i + 1]} << 8) | image.rgb[i + 2]]);
  return out;
}

// The pattern brush's 8 x 8 bricks: mortar in the second colour.
kvgdi::Image Bricks(uint32_t brick, uint32_t mortar) {
  kvgdi::Image image{8, 8, {}};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool joint = y % 4 == 3 || x == (y < 4 ? 3 : 7);
      const uint32_t c = joint ? mortar : brick;
      image.rgb.push_back(static_cast<uint8_t>(c >> 16));
      image.rgb.push_back(static_cast<uint8_t>(c >> 8));
      image.rgb.push_back(static_cast<uint8_t>(c));
    }
  return image;
}

void Put16(std::vector<uint8_t>& dm, size_t at, int16_t v) {
  StoreU16(dm.data() + at, static_cast<uint16_t>(v));
}

}  // namespace

std::string InstallCorvid4400(const std::string& dataFile, const std::u16string& configFile) {
  return InstallPrinter(kPrinterName, dataFile, configFile);
}

PrinterRoad UniversalPrinterRoad() {
  return PrinterRoad{kHostPortName, u"kvprintproc", PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS};
}

std::string InstallPrinter(const std::u16string& printerName, const std::string& dataFile,
                           const std::u16string& configFile, const PrinterRoad& road) {
  std::error_code ec;
  if (!fs::is_regular_file(dataFile, ec)) return dataFile + ": no such data file";
  // The pages' resource module lies beside the library (in this process's
  // module table, so for a printer installed earlier as well).
  KvInstallPageResources(configFile);
  // A printer installed with these data is kept with its stored settings;
  // one installed with other data is installed anew with these.
  bool installed = false, same = false;
  {
    PrinterHandle printer(printerName);
    installed = printer.handle != nullptr;
    same =
        installed && ReadsTheDataFile(printer.handle, dataFile) && IsOnRoad(printer.handle, road);
  }
  if (same) return "";
  if (installed && !KvDeletePrinter(printerName)) return "the printer could not be replaced";
  // A machine kept on disk gets its own copy; one in memory uses the file.
  fs::path target = dataFile;
  if (const std::string machine = KvMachine::Get().Directory(); !machine.empty()) {
    fs::path folder = fs::path(machine) / "drivers";
    fs::create_directories(folder, ec);
    target = folder / fs::path(dataFile).filename();
    fs::copy_file(dataFile, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return dataFile + ": cannot install the data file (" + ec.message() + ")";
  }
  KvDriverSetup driver;
  driver.fName = printerName;
  driver.fDriverPath = u"kvdrvgfx";
  driver.fConfigFile = configFile;
  const std::string path = fs::absolute(target).string();
  driver.fDataFile.assign(path.begin(), path.end());
  KvAddPrinterDriver(driver);
  // The system's own print processor comes with the package.
  if (KvNameEquals(road.printProcessor, u"kvprintproc") && !KvIsPrintProcessor(road.printProcessor))
    KvAddSystemPrintProcessor();
  KvPrinterSetup printer;
  printer.fName = printerName;
  printer.fPort = road.port;
  printer.fDriver = printerName;
  printer.fAttributes = road.attributes;
  printer.fPrintProcessor = road.printProcessor;
  KvAddPrinter(printer);
  // As the spooler does once a printer is added, the driver's configuration
  // file sets it up (watermarks, forms, the printer's identity and date);
  // a file that does not serve the event leaves the printer as added.
  KvPrinterEvent(printerName, PRINTER_EVENT_INITIALIZE, PRINTER_EVENT_FLAG_NO_UI, 0);
  // The driver core stores the printer's device, shared and extension
  // settings (365, 366, 368) as printer data, as at a real installation;
  // a job's device mode then carries the rest.
  PrinterHandle admin(printerName, PRINTER_ALL_ACCESS);
  if (!admin.handle) return "the printer could not be installed";
  RegisterDriverUILibraryClasses();
  const bool ownFactory = GOSFactory::Instance() == nullptr;
  if (ownFactory) GNTOSFactory::Create();
  bool stored = false;
  {
    HostPrinterObject object(admin.handle, printerName);
    if (BindConfiguration(admin.handle, &object)) {
      // The printer took its default device mode from its driver when it
      // was added; its stored parts are written here as its initialisation
      // writes them, whether or not the configuration file served it.
      object.SelectDevMode(nullptr, 0);
      MPersistentObject* tree = object.CreateDefaultSettings();
      stored = object.GetDevMode() != nullptr && tree && object.CommitSettingsTree(tree, 1);
      StoreRelease(tree);
    }
  }
  // The driver makes its own factory when it starts in this process.
  if (ownFactory) DestroyOSFactory();
  return stored ? "" : "the printer's configuration could not be read from " + dataFile;
}

namespace {

// The spooler's two-sided values name the flip about the page as it is
// turned (DMDUP_VERTICAL 2: about its vertical axis), so the paper's long
// edge is 2 in portrait and DMDUP_HORIZONTAL 3 in landscape.
int16_t DevModeDuplex(const Options& options) {
  if (options.orientation != 2 || options.duplex == 1) return options.duplex;
  return options.duplex == 2 ? 3 : 2;
}

void SetOptions(std::vector<uint8_t>& dm, const Options& options, const Resolved& resolved) {
  uint32_t fields = LoadU32(dm.data() + devmode::kFields);
  fields |= devmode::kDmOrientation | devmode::kDmPaperSize | devmode::kDmCopies |
            devmode::kDmColor | devmode::kDmDuplex | devmode::kDmPrintQuality;
  // A quality code picks its own resolution.
  if (resolved.quality == 0) fields |= devmode::kDmYResolution;
  if (resolved.bin != 0) fields |= devmode::kDmDefaultSource;
  if (options.collate) fields |= devmode::kDmCollate;
  StoreU32(dm.data() + devmode::kFields, fields);
  Put16(dm, devmode::kOrientation, options.orientation);
  Put16(dm, devmode::kPaperSize, options.paper);
  Put16(dm, devmode::kCopies, options.copies);
  Put16(dm, devmode::kColor, options.color);
  Put16(dm, devmode::kDuplex, DevModeDuplex(options));
  Put16(dm, devmode::kPrintQuality, resolved.quality != 0 ? resolved.quality : options.resolution);
  Put16(dm, devmode::kYResolution, resolved.quality != 0 ? 0 : options.resolution);
  if (resolved.bin != 0) Put16(dm, devmode::kDefaultSource, resolved.bin);
  if (options.collate) Put16(dm, devmode::kCollate, 1);
  if (options.scale != 100) Put16(dm, devmode::kScale, options.scale);
}

// Whether the options set anything in the private settings.
bool HasPrivateSettings(const Options& o, const Resolved& r) {
  return o.renderingMode != 0 || !o.media.empty() || r.quality != 0 || r.outputBin != 0 ||
         o.scale != 100 || r.fitPaper != 0 || o.nup != 1 || o.nupBorders || o.nupOrder != 0 ||
         r.backCoverTray != 0 || !o.watermark.empty() || o.grayscale || o.reverse || o.booklet;
}

// Asks a capability: the count, then the elements.
std::vector<uint8_t> Capability(const std::u16string& name, WORD index, size_t element,
                                int* count) {
  *count = DeviceCapabilitiesW(name.c_str(), kPortName, index, nullptr, nullptr);
  if (*count <= 0) return {};
  std::vector<uint8_t> out(static_cast<size_t>(*count) * element);
  *count = DeviceCapabilitiesW(name.c_str(), kPortName, index, reinterpret_cast<LPWSTR>(out.data()),
                               nullptr);
  return out;
}

// An option the printer lacks is an error that names what it offers. A
// capability the driver does not answer (-1) limits the job only when
// `unansweredLimits`.
std::string CheckOptions(const std::u16string& name, const Options& options,
                         const Resolved& resolved, bool unansweredLimits = true) {
  auto lacks = [&](WORD index) {
    const int answer = DeviceCapabilitiesW(name.c_str(), kPortName, index, nullptr, nullptr);
    return answer != 1 && (unansweredLimits || answer != -1);
  };
  int count = 0;
  const std::vector<uint8_t> papers = Capability(name, DC_PAPERS, 2, &count);
  int names = 0;
  const std::vector<uint8_t> paperNames = Capability(name, DC_PAPERNAMES, 128, &names);
  bool found = false;
  std::string offered;
  for (int i = 0; i < count; ++i) {
    const uint16_t paper = LoadU16(papers.data() + 2 * i);
    if (paper == static_cast<uint16_t>(options.paper)) found = true;
    if (paper == 256) continue;  // the custom size
    if (!offered.empty()) offered += ", ";
    offered += i < names ? Narrow(paperNames.data() + 128 * size_t(i), 64) : "";
    offered += " (" + std::to_string(paper) + ")";
  }
  if (count > 0 && !found)
    return "the printer has no paper " + std::to_string(options.paper) + "; it offers " + offered;
  const std::vector<uint8_t> resolutions = Capability(name, DC_ENUMRESOLUTIONS, 8, &count);
  found = false;
  offered.clear();
  for (int i = 0; i < count; ++i) {
    const uint32_t x = LoadU32(resolutions.data() + 8 * i);
    const uint32_t y = LoadU32(resolutions.data() + 8 * i + 4);
    if (x == static_cast<uint32_t>(options.resolution) && y == x) found = true;
    if (!offered.empty()) offered += ", ";
    offered += std::to_string(x);
    if (x != y) {
      offered += 'x';
      offered += std::to_string(y);
    }
  }
  if (count > 0 && !found && resolved.quality == 0)
    return "the printer has no resolution " + std::to_string(options.resolution) + "; it offers " +
           offered;
  if (options.duplex != 1 && lacks(DC_DUPLEX))
    return "the printer has no duplex unit installed; it offers one-sided printing only";
  if (options.color == 2 && lacks(DC_COLORDEVICE))
    return "the printer has no colour; it offers monochrome only";
  const int copies = DeviceCapabilitiesW(name.c_str(), kPortName, DC_COPIES, nullptr, nullptr);
  if (copies > 0 && options.copies > copies)
    return "the printer makes at most " + std::to_string(copies) + " copies";
  return "";
}

// The printer's device mode through the driver core: the given bytes
// (its default when none), with the job's rendering mode, which travels in
// the device mode's settings tree that only the core reads and writes.
std::vector<uint8_t> CoreDevMode(const Options& options, const Resolved& resolved,
                                 const std::vector<uint8_t>& given) {
  PrinterHandle printer(options.printer);
  if (!printer.handle) return {};
  RegisterDriverUILibraryClasses();
  if (!GOSFactory::Instance()) GNTOSFactory::Create();
  HostPrinterObject object(printer.handle, options.printer);
  if (!BindConfiguration(printer.handle, &object)) return {};
  object.SelectDevMode(given.empty() ? nullptr : given.data(), given.size());
  std::vector<uint8_t> dm(std::max<size_t>(given.size(), devmode::kTotalSize));
  GDevMode* mode = object.GetDevMode();
  if (!mode) return {};
  if (HasPrivateSettings(options, resolved)) {
    MPersistentObject* job = kvsettings::Find(mode->GetTree(), kJobNode);
    if (!job || !ApplyToTree(options, resolved, mode->GetTree())) return {};
    if (options.renderingMode != 0)
      kvsettings::SetValue(job, kRenderingModeSetting, options.renderingMode);
    if (!mode->Pack(mode->GetTree())) return {};
  }
  if (mode->CopyOut(dm.data(), dm.size()) == 0) return {};
  return dm;
}

// Exchanges device settings (365) that the printer stores apart from the
// device mode with the given values, as its configuration page saves them;
// each pair then holds the value it had. False, with nothing stored, when a
// setting is missing or cannot be stored.
bool ExchangeDeviceSettings(const std::u16string& name,
                            std::vector<std::pair<uint32_t, int16_t>>& values) {
  PrinterHandle admin(name, PRINTER_ALL_ACCESS);
  if (!admin.handle) return false;
  RegisterDriverUILibraryClasses();
  if (!GOSFactory::Instance()) GNTOSFactory::Create();
  HostPrinterObject object(admin.handle, name);
  if (!BindConfiguration(admin.handle, &object)) return false;
  MPersistentObject* settings = object.LoadNamedTree(kvkeys::kDeviceSettings);
  bool ok = settings != nullptr;
  std::vector<GValueAttribute*> targets;
  for (const auto& [key, value] : values) {
    GValueAttribute* v = ok ? kvsettings::ValueAt(settings, key) : nullptr;
    ok = ok && v;
    targets.push_back(v);
  }
  if (ok) {
    for (size_t i = 0; i < values.size(); ++i) {
      const int16_t before = targets[i]->GetValue();
      targets[i]->SetValue(values[i].second);
      values[i].second = before;
    }
    ok = object.SaveNamedTree(settings) != 0;
  }
  StoreRelease(settings);
  return ok;
}

// The printer's device settings as one job needs them, put back when the
// job has printed (or failed).
class DeviceSettingsForJob {
 public:
  DeviceSettingsForJob(const std::u16string& printer,
                       std::vector<std::pair<uint32_t, int16_t>> values)
      : fPrinter(printer), fValues(std::move(values)) {
    fSet = fValues.empty() || ExchangeDeviceSettings(fPrinter, fValues);
  }
  ~DeviceSettingsForJob() {
    if (fSet && !fValues.empty()) ExchangeDeviceSettings(fPrinter, fValues);
  }
  bool IsSet() const { return fSet; }

 private:
  std::u16string fPrinter;
  std::vector<std::pair<uint32_t, int16_t>> fValues;
  bool fSet = false;
};

// Manual two-sided printing as the printer's configuration names it: 3
// "Enabled" (0 "Disabled").
constexpr int16_t kManualDuplexEnabled = 3;

}  // namespace

std::string ResolveNames(const Options& options, Resolved* resolved) {
  PrinterHandle printer(options.printer);
  if (!printer.handle) return "the printer is not installed";
  RegisterDriverUILibraryClasses();
  if (!GOSFactory::Instance()) GNTOSFactory::Create();
  HostPrinterObject object(printer.handle, options.printer);
  if (!BindConfiguration(printer.handle, &object))
    return "the printer's configuration could not be read";
  object.SelectDevMode(nullptr, 0);
  *resolved = Resolved();
  return Resolve(options, ReadOffers(options.printer, &object), resolved);
}

std::string ListPrinter(const std::u16string& name) {
  PrinterHandle printer(name);
  if (!printer.handle) return "";
  RegisterDriverUILibraryClasses();
  if (!GOSFactory::Instance()) GNTOSFactory::Create();
  HostPrinterObject object(printer.handle, name);
  if (!BindConfiguration(printer.handle, &object)) return "";
  object.SelectDevMode(nullptr, 0);
  return DescribeOffers(ReadOffers(name, &object));
}

std::vector<uint8_t> MakeDevMode(const Options& options, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::vector<uint8_t>();
  };
  PrinterHandle printer(options.printer);
  if (!printer.handle) return fail("the printer is not installed");
  Resolved resolved;
  if (std::string why = ResolveNames(options, &resolved); !why.empty()) return fail(why);
  std::u16string name = options.printer;
  const LONG size = DocumentPropertiesW(nullptr, printer.handle, name.data(), nullptr, nullptr, 0);
  if (size <= 0) {
    std::vector<uint8_t> dm = CoreDevMode(options, resolved, {});
    if (!dm.empty()) SetOptions(dm, options, resolved);
    return dm.empty() ? fail("the printer's configuration could not be read") : dm;
  }
  if (size < static_cast<LONG>(devmode::kPublicSize))
    return fail("the printer's driver answered a device mode of " + std::to_string(size) +
                " bytes");
  auto merge = [&](std::vector<uint8_t>& in, std::vector<uint8_t>* out) {
    out->assign(static_cast<size_t>(size), 0);
    return DocumentPropertiesW(
               nullptr, printer.handle, name.data(), reinterpret_cast<DEVMODEW*>(out->data()),
               reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_OUT_BUFFER) == 1;
  };
  std::vector<uint8_t> dm(static_cast<size_t>(size));
  if (DocumentPropertiesW(nullptr, printer.handle, name.data(),
                          reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, DM_OUT_BUFFER) != 1)
    return fail("the printer's driver gave no default device mode");
  SetOptions(dm, options, resolved);
  if (std::string why = CheckOptions(name, options, resolved); !why.empty()) return fail(why);
  std::vector<uint8_t> merged;
  if (!merge(dm, &merged)) return fail("the printer's driver refused the options");
  if (!HasPrivateSettings(options, resolved)) return merged;
  // The settings the property sheet keeps go into the private part through
  // the settings tree, and the driver merges the mode once more, as after
  // the sheet.
  std::vector<uint8_t> edited = CoreDevMode(options, resolved, merged);
  if (edited.empty()) return fail("the job's settings could not be set in the device mode");
  std::vector<uint8_t> final;
  if (!merge(edited, &final)) return fail("the printer's driver refused the job's settings");
  return final;
}

std::vector<uint8_t> DriverDevMode(const Options& options, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::vector<uint8_t>();
  };
  PrinterHandle printer(options.printer);
  if (!printer.handle) return fail("the printer is not installed");
  std::u16string name = options.printer;
  const LONG size = DocumentPropertiesW(nullptr, printer.handle, name.data(), nullptr, nullptr, 0);
  if (size < static_cast<LONG>(devmode::kPublicSize))
    return fail("the printer's driver answered a device mode of " + std::to_string(size) +
                " bytes");
  std::vector<uint8_t> dm(static_cast<size_t>(size)), merged(static_cast<size_t>(size));
  if (DocumentPropertiesW(nullptr, printer.handle, name.data(),
                          reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, DM_OUT_BUFFER) != 1)
    return fail("the printer's driver gave no default device mode");
  SetOptions(dm, options, Resolved());
  if (std::string why = CheckOptions(name, options, Resolved(), false); !why.empty())
    return fail(why);
  if (DocumentPropertiesW(
          nullptr, printer.handle, name.data(), reinterpret_cast<DEVMODEW*>(merged.data()),
          reinterpret_cast<DEVMODEW*>(dm.data()), DM_IN_BUFFER | DM_OUT_BUFFER) != 1)
    return fail("the printer's driver refused the options");
  return merged;
}

PrintResult PrintJob(const JobFile& job, const Options& asked, const kvgdi::PrinterDriver& driver,
                     const std::string& folder) {
  PrintResult result;
  if (!job.ok()) {
    result.error = job.error;
    return result;
  }
  PrinterHandle printer(asked.printer);
  if (!printer.handle) {
    result.error = "the printer is not installed";
    return result;
  }
  Options options = asked;
  std::vector<std::pair<uint32_t, int16_t>> deviceSettings;
  if (options.manualDuplex) {
    // The job goes two-sided through the manual-duplex filter, not the
    // duplex unit.
    deviceSettings = {{kvkeys::kManualDuplex, kManualDuplexEnabled}, {kvkeys::kDuplexUnit, 0}};
    if (options.duplex == 1) options.duplex = 2;
  }
  const DeviceSettingsForJob forJob(options.printer, std::move(deviceSettings));
  if (!forJob.IsSet()) {
    result.error = "the printer's device settings could not be set for the job";
    return result;
  }
  std::string why;
  std::vector<uint8_t> dm = options.devMode.empty() ? MakeDevMode(options, &why) : options.devMode;
  if (dm.empty()) {
    result.error = why;
    return result;
  }
  std::vector<std::u16string> deviceFaces = DeviceFaces(printer.handle);
  // The application's printer context: the spooler tells the printer's
  // user-interface library of each step, and the library sends the driver
  // what only this process knows (user, machine, job identifier,
  // application, port) and draws the watermark.
  HDC context =
      kvwin::CreatePrinterDC(driver, options.printer, reinterpret_cast<const DEVMODEW*>(dm.data()));
  if (!context) {
    result.error =
        "the driver refused the printer context (error " + std::to_string(GetLastError()) + ")";
    return result;
  }
  struct Deleter {
    HDC dc;
    ~Deleter() { DeleteDC(dc); }
  } deleter{context};
  kvgdi::PrinterDC* dc = kvwin::DriverContext(context);
  const GDIINFO& info = dc->Info();
  auto px = [&](int32_t v) { return static_cast<LONG>(int64_t(v) * info.ulLogPixelsX / 100); };
  auto py = [&](int32_t v) { return static_cast<LONG>(int64_t(v) * info.ulLogPixelsY / 100); };
  auto points = [&](const std::vector<int32_t>& n) {
    std::vector<kvgdi::Point> p;
    for (size_t i = 0; i + 1 < n.size(); i += 2) p.push_back({px(n[i]), py(n[i + 1])});
    return p;
  };
  std::map<std::string, kvgdi::Image> images;
  // The text's fonts live until the document's pages have been played.
  kvddi::PrinterText text(*dc);
  text.SetDeviceFaces(std::move(deviceFaces));
  kvddi::LogicalFont font;
  std::string faceName;  // as the job names it
  auto fail = [&](const Call& call, const std::string& what) {
    result.error = "line " + std::to_string(call.line) + ": " + what;
    AbortDoc(context);
  };
  const DOCINFOW document{static_cast<int>(sizeof(DOCINFOW)), options.documentName.c_str(), nullptr,
                          options.datatype.empty() ? nullptr : options.datatype.c_str(), 0};
  const int jobId = StartDocW(context, &document);
  if (jobId <= 0) {
    result.error = "the driver refused the document";
    return result;
  }
  const int32_t pageCount = int32_t(std::count_if(job.calls.begin(), job.calls.end(),
                                                  [](const Call& c) { return c.op == Op::kPage; }));
  for (const Call& call : job.calls) {
    const auto& n = call.numbers;
    bool ok = true;
    switch (call.op) {
      case Op::kPage:
        ok = StartPage(context) > 0;
        if (ok && options.pageWatermarkEscape) {
          const std::vector<uint8_t> words =
              PageWatermarkEscape(info, options.orientation, result.pages + 1, pageCount);
          ExtEscape(context, kPageWatermarkEscape, int(words.size()),
                    reinterpret_cast<const char*>(words.data()), 0, nullptr);
        }
        break;
      case Op::kEnd:
        ok = EndPage(context) > 0;
        ++result.pages;
        break;
      case Op::kPen:
        if (call.none)
          dc->SetNoPen();
        else
          dc->SetPen(call.colour, px(n[0]));
        break;
      case Op::kBrush:
        if (call.none)
          dc->SetNoBrush();
        else
          dc->SetBrush(call.colour);
        break;
      case Op::kRectangle:
        ok = dc->Rectangle(px(n[0]), py(n[1]), px(n[2]), py(n[3]));
        break;
      case Op::kEllipse:
        ok = dc->Ellipse(px(n[0]), py(n[1]), px(n[2]), py(n[3]));
        break;
      case Op::kPolygon:
        ok = dc->Polygon(points(n));
        break;
      case Op::kPolyline:
        ok = dc->Polyline(points(n));
        break;
      case Op::kBezier:
        ok = dc->PolyBezier(points(n));
        break;
      case Op::kClip: {
        std::vector<RECTL> region;
        for (size_t i = 0; !call.none && i + 3 < n.size(); i += 4)
          region.push_back(RECTL{px(n[i]), py(n[i + 1]), px(n[i + 2]), py(n[i + 3])});
        dc->SetClipRegion(region);
        break;
      }
      case Op::kHatch:
        dc->SetHatchBrush(static_cast<ULONG>(n[0]), call.colour);
        break;
      case Op::kPattern:
        dc->SetPatternBrush(Bricks(call.colour, call.colour2));
        break;
      case Op::kDash: {
        const LONG width = px(n[0]);
        std::vector<LONG> style;
        for (size_t i = 1; i < n.size(); ++i) style.push_back(width > 1 ? px(n[i]) : n[i]);
        dc->SetDashedPen(call.colour, width, style);
        break;
      }
      case Op::kFont:
        font.face.clear();
        faceName = call.text;
        Utf8ToUtf16(faceName, &font.face);  // checked when the job was read
        font.height = static_cast<LONG>(int64_t(n[0]) * info.ulLogPixelsY / 72);
        font.escapement = n[1];
        font.weight = n[2] ? 700 : 400;
        font.italic = n[3] ? TRUE : FALSE;
        break;
      case Op::kText: {
        std::u16string wide;
        Utf8ToUtf16(call.text, &wide);
        if (!text.Text(font, call.colour, px(n[0]), py(n[1]), wide)) {
          fail(call, "no installed font can stand for the face \"" + faceName +
                         "\", or the driver refused the text (engine error " +
                         std::to_string(EngGetLastError()) + ")");
          return result;
        }
        break;
      }
      case Op::kImage:
      case Op::kImage8: {
        auto found = images.find(call.file);
        if (found == images.end()) {
          PpmImage ppm;
          const std::string path = (fs::path(folder) / call.file).string();
          if (std::string e = ReadPpm(path, &ppm); !e.empty()) {
            fail(call, e);
            return result;
          }
          found = images.emplace(call.file, kvgdi::Image{ppm.width, ppm.height, std::move(ppm.rgb)})
                      .first;
        }
        if (call.op == Op::kImage8)
          ok = dc->DrawPaletteImage(ToPaletteImage(found->second), px(n[0]), py(n[1]), px(n[2]),
                                    py(n[3]));
        else
          ok = dc->DrawImage(found->second, px(n[0]), py(n[1]), px(n[2]), py(n[3]));
        break;
      }
    }
    if (!ok) {
      fail(call,
           "the driver refused the call (engine error " + std::to_string(EngGetLastError()) + ")");
      return result;
    }
  }
  if (EndDoc(context) <= 0) {
    result.error = "the driver could not end the document (engine error " +
                   std::to_string(EngGetLastError()) + ")";
    return result;
  }
  text.ReleaseFonts();
  // The host plays the spooler's port: the job prints to the output file,
  // or for a caller without one into the result.
  const DWORD id = static_cast<DWORD>(jobId);
  uint64_t size = 0;
  for (const kvspool::SpoolJob& spooled : kvspool::SpoolJobs())
    if (spooled.fId == id && spooled.fEnded) size = spooled.fSize;
  if (!options.output.empty()) {
    // The host is the job's only port: a job it cannot print is not kept.
    result.error = kvspool::PrintSpoolJob(id, options.output);
    if (!result.error.empty()) kvspool::DeleteSpoolJob(id);
  } else if (!kvspool::ReadSpoolJob(id, &result.bytes)) {
    result.error = "the document was not spooled";
  } else {
    kvspool::DeleteSpoolJob(id);
  }
  if (result.error.empty()) result.size = size;
  return result;
}

std::unique_ptr<MPersistentObject> DevModeSettings(const std::u16string& name,
                                                   const std::vector<uint8_t>& dm) {
  PrinterHandle printer(name);
  if (!printer.handle || dm.size() < devmode::kPublicSize) return nullptr;
  RegisterDriverUILibraryClasses();
  if (!GOSFactory::Instance()) GNTOSFactory::Create();
  HostPrinterObject object(printer.handle, name);
  if (!BindConfiguration(printer.handle, &object)) return nullptr;
  object.SelectDevMode(dm.data(), dm.size());
  GDevMode* mode = object.GetDevMode();
  if (!mode || !mode->GetTree()) return nullptr;
  return std::unique_ptr<MPersistentObject>(mode->GetTree()->DeepCopy());
}

std::vector<std::unique_ptr<MPersistentObject>> StoredSettings(const std::u16string& name,
                                                               const std::vector<uint32_t>& ids) {
  std::vector<std::unique_ptr<MPersistentObject>> parts;
  PrinterHandle printer(name);
  if (!printer.handle) return parts;
  RegisterDriverUILibraryClasses();
  if (!GOSFactory::Instance()) GNTOSFactory::Create();
  HostPrinterObject object(printer.handle, name);
  if (!BindConfiguration(printer.handle, &object)) return parts;
  for (uint32_t id : ids) {
    MPersistentObject* part = object.LoadNamedTree(id);
    if (part) parts.emplace_back(part->DeepCopy());
    StoreRelease(part);
  }
  return parts;
}

std::vector<uint8_t> PageWatermarkEscape(const GDIINFO& info, int16_t orientation, int32_t page,
                                         int32_t pages) {
  std::vector<uint8_t> words(kPageWatermarkEscapeSize, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) words[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  const int32_t left = info.ptlPhysOffset.x, top = info.ptlPhysOffset.y;
  const int32_t width = info.szlPhysSize.cx, height = info.szlPhysSize.cy;
  const int32_t values[] = {
      page,   left,  top,   left + int32_t(info.ulHorzRes), top + int32_t(info.ulVertRes), width,
      height, width, height};
  for (size_t i = 0; i < std::size(values); ++i) put(4 * i, uint32_t(values[i]));
  words[36] = uint8_t(orientation);
  words[37] = uint8_t(uint16_t(orientation) >> 8);
  put(40, uint32_t(pages));
  return words;
}

}  // namespace kvprint
