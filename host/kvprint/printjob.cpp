// The print host's road.
#include "host/kvprint/printjob.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "driverui/devmode/devmode.h"
#include "driverui/os/osfactry.h"
#include "driverui/os/prtkey.h"
#include "driverui/server/prtbase.h"
#include "driverui/server/uiregistry.h"
#include "framework/object/os/gosfactory.h"
#include "platform/ddi/ddistate.h"
#include "platform/rw/bstream.h"
#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "platform/win32/registry/machine.h"
#include "support/lebytes.h"

namespace kvprint {

namespace {

namespace fs = std::filesystem;

// The printer object the host makes its device mode with: the driver
// core's printer base over the printer's stored configuration.
class HostPrinterObject : public GUISettingsStore, public GPrinterBase {
 public:
  explicit HostPrinterObject(HANDLE printer) : fPrinter(printer) {
    fPrinterName = kPrinterName;
    fDriverName = kPrinterName;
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
  explicit PrinterHandle(DWORD access = PRINTER_ACCESS_USE) {
    std::u16string name = kPrinterName;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    if (!OpenPrinterW(name.data(), &handle, &defaults)) handle = nullptr;
  }
  ~PrinterHandle() {
    if (handle) ClosePrinter(handle);
  }
};

// Reads the printer's stored configuration into the object, as the driver
// core binds a printer object, without asking the process's OS factory:
// in the in-process road that factory is the driver's own.
bool BindConfiguration(HANDLE printer, GSettingsStore* store) {
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  if (needed == 0) return false;
  std::vector<uint8_t> buffer(needed);
  if (!GetPrinterDriverW(printer, nullptr, 2, buffer.data(), needed, &needed)) return false;
  const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
  if (!info->pDataFile) return false;
  const std::u16string wide = info->pDataFile;
  std::ifstream in(std::string(wide.begin(), wide.end()), std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  RWbistream stream(bytes.data(), bytes.size());
  MPersistentObject* read = nullptr;
  MPersistentObject::ReadFromStream(stream, read);
  std::unique_ptr<MPersistentObject> root(read);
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

void Put16(std::vector<uint8_t>& dm, size_t at, int16_t v) {
  StoreU16(dm.data() + at, static_cast<uint16_t>(v));
}

}  // namespace

std::string InstallCorvid4400(const std::string& dataFile, const std::u16string& configFile) {
  if (PrinterHandle().handle) return "";
  std::error_code ec;
  if (!fs::is_regular_file(dataFile, ec)) return dataFile + ": no such data file";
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
  driver.fName = kPrinterName;
  driver.fDriverPath = u"kvdrvgfx";
  driver.fConfigFile = configFile;
  const std::string path = fs::absolute(target).string();
  driver.fDataFile.assign(path.begin(), path.end());
  KvAddPrinterDriver(driver);
  KvPrinterSetup printer;
  printer.fName = kPrinterName;
  printer.fPort = kPortName;
  printer.fDriver = kPrinterName;
  KvAddPrinter(printer);
  // The driver core stores the printer's device, shared and extension
  // settings (365, 366, 368) as printer data, as at a real installation;
  // a job's device mode then carries the rest.
  PrinterHandle admin(PRINTER_ALL_ACCESS);
  if (!admin.handle) return "the printer could not be installed";
  RegisterDriverUILibraryClasses();
  const bool ownFactory = GOSFactory::Instance() == nullptr;
  if (ownFactory) GNTOSFactory::Create();
  bool stored = false;
  {
    HostPrinterObject object(admin.handle);
    if (BindConfiguration(admin.handle, &object)) {
      // The printer took its default device mode from its driver when it
      // was added; its stored parts are written here, as the printer's
      // initialisation writes them.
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

void SetOptions(std::vector<uint8_t>& dm, const Options& options) {
  uint32_t fields = LoadU32(dm.data() + devmode::kFields);
  fields |= devmode::kDmOrientation | devmode::kDmPaperSize | devmode::kDmCopies |
            devmode::kDmColor | devmode::kDmDuplex | devmode::kDmPrintQuality |
            devmode::kDmYResolution;
  StoreU32(dm.data() + devmode::kFields, fields);
  Put16(dm, devmode::kOrientation, options.orientation);
  Put16(dm, devmode::kPaperSize, options.paper);
  Put16(dm, devmode::kCopies, options.copies);
  Put16(dm, devmode::kColor, options.color);
  Put16(dm, devmode::kDuplex, options.duplex);
  Put16(dm, devmode::kPrintQuality, options.resolution);
  Put16(dm, devmode::kYResolution, options.resolution);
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

std::string Narrow(const uint8_t* at, size_t chars) {
  std::string s;
  for (size_t i = 0; i < chars; ++i) {
    const uint16_t c = LoadU16(at + 2 * i);
    if (c == 0) break;
    s.push_back(c < 128 ? static_cast<char>(c) : '?');
  }
  return s;
}

// An option the printer lacks is an error that names what it offers.
std::string CheckOptions(const std::u16string& name, const Options& options) {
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
    offered += std::to_string(x) + (x == y ? "" : "x" + std::to_string(y));
  }
  if (count > 0 && !found)
    return "the printer has no resolution " + std::to_string(options.resolution) + "; it offers " +
           offered;
  if (options.duplex != 1 &&
      DeviceCapabilitiesW(name.c_str(), kPortName, DC_DUPLEX, nullptr, nullptr) != 1)
    return "the printer has no duplex unit installed; it offers one-sided printing only";
  if (options.color == 2 &&
      DeviceCapabilitiesW(name.c_str(), kPortName, DC_COLORDEVICE, nullptr, nullptr) != 1)
    return "the printer has no colour; it offers monochrome only";
  const int copies = DeviceCapabilitiesW(name.c_str(), kPortName, DC_COPIES, nullptr, nullptr);
  if (copies > 0 && options.copies > copies)
    return "the printer makes at most " + std::to_string(copies) + " copies";
  return "";
}

// The driver core's default for the printer, with the options.
std::vector<uint8_t> CoreDevMode(const Options& options) {
  PrinterHandle printer;
  if (!printer.handle) return {};
  RegisterDriverUILibraryClasses();
  if (!GOSFactory::Instance()) GNTOSFactory::Create();
  HostPrinterObject object(printer.handle);
  if (!BindConfiguration(printer.handle, &object)) return {};
  object.SelectDevMode(nullptr, 0);
  std::vector<uint8_t> dm(devmode::kTotalSize);
  GDevMode* mode = object.GetDevMode();
  if (!mode || mode->CopyOut(dm.data(), dm.size()) == 0) return {};
  SetOptions(dm, options);
  return dm;
}

}  // namespace

std::vector<uint8_t> MakeDevMode(const Options& options, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::vector<uint8_t>();
  };
  PrinterHandle printer;
  if (!printer.handle) return fail("the printer is not installed");
  std::u16string name = kPrinterName;
  const LONG size = DocumentPropertiesW(nullptr, printer.handle, name.data(), nullptr, nullptr, 0);
  if (size <= 0) {
    std::vector<uint8_t> dm = CoreDevMode(options);
    return dm.empty() ? fail("the printer's configuration could not be read") : dm;
  }
  if (size < static_cast<LONG>(devmode::kPublicSize))
    return fail("the printer's driver answered a device mode of " + std::to_string(size) +
                " bytes");
  std::vector<uint8_t> dm(static_cast<size_t>(size));
  if (DocumentPropertiesW(nullptr, printer.handle, name.data(),
                          reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, DM_OUT_BUFFER) != 1)
    return fail("the printer's driver gave no default device mode");
  SetOptions(dm, options);
  if (std::string why = CheckOptions(name, options); !why.empty()) return fail(why);
  std::vector<uint8_t> merged(static_cast<size_t>(size));
  if (DocumentPropertiesW(
          nullptr, printer.handle, name.data(), reinterpret_cast<DEVMODEW*>(merged.data()),
          reinterpret_cast<DEVMODEW*>(dm.data()), DM_IN_BUFFER | DM_OUT_BUFFER) != 1)
    return fail("the printer's driver refused the options");
  return merged;
}

PrintResult PrintJob(const JobFile& job, const Options& options, const kvgdi::PrinterDriver& driver,
                     const std::string& folder) {
  PrintResult result;
  if (!job.ok()) {
    result.error = job.error;
    return result;
  }
  PrinterHandle printer;
  if (!printer.handle) {
    result.error = "the printer is not installed";
    return result;
  }
  std::string why;
  std::vector<uint8_t> dm = MakeDevMode(options, &why);
  if (dm.empty()) {
    result.error = why;
    return result;
  }
  kvddi::ClearWrittenBytes(printer.handle);
  ULONG error = 0;
  std::unique_ptr<kvgdi::PrinterDC> dc =
      kvgdi::PrinterDC::Create(driver, printer.handle, kPrinterName, dm, &error);
  if (!dc) {
    result.error =
        "the driver refused the printer context (engine error " + std::to_string(error) + ")";
    return result;
  }
  const GDIINFO& info = dc->Info();
  auto px = [&](int32_t v) { return static_cast<LONG>(int64_t(v) * info.ulLogPixelsX / 100); };
  auto py = [&](int32_t v) { return static_cast<LONG>(int64_t(v) * info.ulLogPixelsY / 100); };
  auto points = [&](const std::vector<int32_t>& n) {
    std::vector<kvgdi::Point> p;
    for (size_t i = 0; i + 1 < n.size(); i += 2) p.push_back({px(n[i]), py(n[i + 1])});
    return p;
  };
  std::map<std::string, kvgdi::Image> images;
  auto fail = [&](const Call& call, const std::string& what) {
    result.error = "line " + std::to_string(call.line) + ": " + what;
    dc->EndDoc(true);
  };
  if (!dc->StartDoc(options.documentName, 1)) {
    result.error = "the driver refused the document";
    return result;
  }
  for (const Call& call : job.calls) {
    const auto& n = call.numbers;
    bool ok = true;
    switch (call.op) {
      case Op::kPage:
        ok = dc->StartPage();
        break;
      case Op::kEnd:
        ok = dc->EndPage();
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
      case Op::kImage: {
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
  if (!dc->EndDoc()) {
    result.error = "the driver could not end the document (engine error " +
                   std::to_string(EngGetLastError()) + ")";
    return result;
  }
  dc.reset();
  result.bytes = kvddi::WrittenBytes(printer.handle);
  return result;
}

}  // namespace kvprint
