// kvprint: prints a job file through the rendering driver, playing the
// application, the graphics engine and the spooler, on the simulated
// machine of KV_MACHINE_DIR; the job stream goes to a file.
//
//   kvprint [options] <job file> <output file>
//     --paper letter|legal|a4|com10|monarch|dl|c5   --landscape   --copies N
//     --duplex none|long|short  --mono        --resolution 300|600
//     --rendering 1|2|3         (1 records every call; 2 rasterises graphics
//                                into one band, 3 everything into bands)
//     --language pclxl|pcl5|ps  (PCL XL, PCL 5 with KV-GL/2 or PostScript
//                                level 2: the shipped model that writes it;
//                                default pclxl)
//     --data <data file>        (default: the chosen model's shipped file)
//     --driver <library>        (default: kvdrvgfx beside kvprint)
//     --universal               (PCL 5 through the universal driver's module
//                                and its rendering plug-in, on a printer
//                                whose configuration file is the universal
//                                driver's user-interface module with its
//                                plug-in kvoemui; the job played back by its
//                                print processor kvprintproc, which sends
//                                escape 3888 before each page)
//     --feature KEY=OPTION      (an option of the universal driver's
//                                printer description)
//     --devmode FILE            (with --universal: the job's device mode as
//                                the universal driver's sheet applied it)
//     --user <name>             (sets the simulated machine's logged-on user)
//     --tray, --media, --bin, --quality, --collate, --scale, --fit, --nup,
//     --nup-borders, --nup-order, --watermark,
//     --watermark-first-page, --back-cover, --grayscale, --reverse,
//     --booklet, --manual-duplex: what the printer's
//     property sheet sets (see --help); --list prints what the printer offers
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/kvprint/language.h"
#include "host/kvprint/printjob.h"
#include "host/kvprint/universalprinter.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"

namespace {

namespace fs = std::filesystem;

// The universal printer's description, which its driver reads.
constexpr char kUniversalDescription[] = KV_SHIPPED_DATA_DIR "/kvuniversal.desc";

struct Choice {
  const char* word;
  int16_t value;
};
// The spooler's paper ids: the papers, then the envelopes.
constexpr Choice kPapers[] = {{"letter", 1},   {"legal", 5}, {"a4", 9}, {"com10", 20},
                              {"monarch", 37}, {"dl", 27},   {"c5", 28}};
constexpr Choice kDuplex[] = {{"none", 1}, {"long", 2}, {"short", 3}};
constexpr Choice kResolutions[] = {{"300", 300}, {"600", 600}};
constexpr Choice kRenderingModes[] = {{"1", 1}, {"2", 2}, {"3", 3}};
constexpr Choice kPagesPerSheet[] = {{"1", 1}, {"2", 2}, {"4", 4}, {"6", 6}, {"9", 9}, {"16", 16}};
constexpr Choice kNupOrders[] = {
    {"right-down", 0}, {"down-right", 1}, {"left-down", 2}, {"down-left", 3}};

template <size_t N>
bool Pick(const Choice (&choices)[N], const char* word, int16_t* value) {
  for (const Choice& c : choices)
    if (std::strcmp(c.word, word) == 0) return *value = c.value, true;
  return false;
}

void PrintUsage(FILE* to, const char* program) {
  std::fprintf(to,
               "usage: %s [--paper letter|legal|a4|com10|monarch|dl|c5] [--landscape]\n"
               "          [--copies N]\n"
               "          [--duplex none|long|short] [--mono] [--resolution 300|600]\n"
               "          [--rendering 1|2|3] [--language pclxl|pcl5|ps] [--user NAME]\n"
               "          [--data FILE] [--driver LIBRARY] [--extension LIBRARY]\n"
               "          [--tray NAME] [--media NAME] [--bin NAME] [--quality draft|normal|best]\n"
               "          [--collate] [--scale PERCENT] [--fit PAPER] [--nup 1|2|4|6|9|16]\n"
               "          [--nup-borders] [--nup-order right-down|down-right|left-down|down-left]\n"
               "          [--watermark NAME] [--watermark-first-page]\n"
               "          [--back-cover TRAY] [--grayscale] [--reverse] [--booklet]\n"
               "          [--manual-duplex]\n"
               "          [--universal [--feature KEY=OPTION]... [--devmode FILE]]\n"
               "          JOBFILE OUTPUT\n"
               "   or: %s [--language pclxl|pcl5|ps] [--data FILE] --list\n"
               "  --language  the printer language: pclxl (PCL XL, the default), pcl5 (PCL 5\n"
               "              with KV-GL/2) or ps (PostScript level 2)\n"
               "  --user      the simulated machine's logged-on user, whose name the job\n"
               "              header carries (kept with the machine)\n"
               "  --extension registers the extension library (a file name in the drivers'\n"
               "              folder) with the printer before the job\n"
               "  --tray, --bin, --media, --watermark, --back-cover take the names the printer\n"
               "              gives (see --list), in any case; --fit prints the pages scaled\n"
               "              to another paper (a --paper word); --scale takes 25 to 400\n"
               "  --reverse   prints the pages last first\n"
               "  --booklet   prints the pages two a side on folded two-sided sheets, in\n"
               "              booklet order\n"
               "  --manual-duplex prints two-sided by hand, without the duplex unit: the\n"
               "              fronts first, then the backs once the sheets are turned over\n"
               "              (long edge unless --duplex short)\n"
               "  --universal prints PCL 5 through the universal driver's module and its\n"
               "              rendering plug-in, on a printer installed anew on the universal\n"
               "              driver with its user-interface plug-in kvoemui, and names the\n"
               "              dialogs the driver asked for; --feature sets an option of its\n"
               "              printer description (for example\n"
               "              KVJobAccounting=KVJOBACCT_JOBACNT); the names, --rendering,\n"
               "              --nup, --grayscale, --reverse, --booklet, --manual-duplex,\n"
               "              --list, --data and --extension are the rendering driver's;\n"
               "              its printer keeps each job's spool file in the spool folder;\n"
               "              the job is played back by the printer's print processor\n"
               "              kvprintproc, on the port KVPRINT: that writes OUTPUT, and\n"
               "              each page starts with escape 3888 (its number, printable\n"
               "              area, size, orientation and the page count) for the watermark;\n"
               "              --devmode prints with the device mode in FILE as it stands\n"
               "              (the universal driver's, as its document sheet applied it)\n"
               "  --list      prints the printer's trays, bins, media, qualities, papers and\n"
               "              watermarks and ends\n",
               program, program);
}

int Usage(const char* program, const char* problem) {
  std::fprintf(stderr, "%s: %s\n", program, problem);
  PrintUsage(stderr, program);
  return 2;
}

fs::path ProgramFolder() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : self.parent_path();
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A device mode file: the public part, then the private part its size
// field gives, nothing more; the bytes in *dm. Empty on success.
std::string ReadDevModeFile(const std::string& path, std::vector<uint8_t>* dm) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return "cannot open the device mode " + path;
  constexpr size_t kLargest = 0x20000;
  dm->assign(kLargest + 1, 0);
  const size_t size = std::fread(dm->data(), 1, dm->size(), file);
  std::fclose(file);
  dm->resize(size);
  constexpr size_t kSizeAt = offsetof(DEVMODEW, dmSize),
                   kExtraAt = offsetof(DEVMODEW, dmDriverExtra);
  constexpr size_t kLeast = offsetof(DEVMODEW, dmFields);
  if (size < kLeast || size > kLargest) return "the device mode " + path + " has a wrong size";
  const size_t publicSize = (*dm)[kSizeAt] | size_t((*dm)[kSizeAt + 1]) << 8;
  const size_t extra = (*dm)[kExtraAt] | size_t((*dm)[kExtraAt + 1]) << 8;
  if (publicSize < kLeast || publicSize + extra != size)
    return "the device mode " + path + " is cut short or has bytes past its end";
  return "";
}

// Installs the chosen model's printer (with its shipped data file unless
// one was given) and points the job at it. Empty on success.
std::string InstallLanguage(const Corvid4400Model& model, const std::string& dataFile,
                            const std::u16string& configFile, kvprint::Options* options) {
  const std::string file =
      dataFile.empty() ? kvprint::ShippedDataFile(model, KV_SHIPPED_DATA_DIR) : dataFile;
  options->printer = model.model;
  return kvprint::InstallPrinter(options->printer, file, configFile);
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = argv[0];
  kvprint::Options options;
  std::string dataFile;
  const Corvid4400Model* model = kvprint::FindLanguage("pclxl");
  std::string driverPath = (ProgramFolder() / "libkvdrvgfx.so").string();
  std::string files[2];
  const char* user = nullptr;
  int fileCount = 0;
  std::vector<std::string> extensions;
  bool list = false, resolutionGiven = false;
  // The universal driver's road: its rendering module and plug-in, and
  // the printer-description options that --feature sets.
  bool universal = false;
  std::string features, devModeFile;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--help") {
      PrintUsage(stdout, program);
      return 0;
    } else if (a == "--paper") {
      if (!(v = value()) || !Pick(kPapers, v, &options.paper)) return Usage(program, "bad --paper");
    } else if (a == "--duplex") {
      if (!(v = value()) || !Pick(kDuplex, v, &options.duplex))
        return Usage(program, "bad --duplex");
    } else if (a == "--rendering") {
      if (!(v = value()) || !Pick(kRenderingModes, v, &options.renderingMode))
        return Usage(program, "bad --rendering");
    } else if (a == "--resolution") {
      if (!(v = value()) || !Pick(kResolutions, v, &options.resolution))
        return Usage(program, "bad --resolution");
      resolutionGiven = true;
    } else if (a == "--copies") {
      int copies = (v = value()) ? std::atoi(v) : 0;
      if (copies < 1 || copies > 999) return Usage(program, "--copies takes 1 to 999");
      options.copies = static_cast<int16_t>(copies);
    } else if (a == "--tray" || a == "--media" || a == "--bin" || a == "--quality" ||
               a == "--fit" || a == "--watermark" || a == "--back-cover") {
      if (!(v = value()) || !*v) return Usage(program, (a + " needs a name").c_str());
      std::string* field = a == "--tray"        ? &options.tray
                           : a == "--media"     ? &options.media
                           : a == "--bin"       ? &options.outputBin
                           : a == "--quality"   ? &options.quality
                           : a == "--fit"       ? &options.fitPaper
                           : a == "--watermark" ? &options.watermark
                                                : &options.backCover;
      *field = v;
    } else if (a == "--scale") {
      int percent = (v = value()) ? std::atoi(v) : 0;
      if (percent < 25 || percent > 400) return Usage(program, "--scale takes 25 to 400");
      options.scale = static_cast<int16_t>(percent);
    } else if (a == "--nup") {
      if (!(v = value()) || !Pick(kPagesPerSheet, v, &options.nup))
        return Usage(program, "--nup takes 1, 2, 4, 6, 9 or 16");
    } else if (a == "--nup-order") {
      if (!(v = value()) || !Pick(kNupOrders, v, &options.nupOrder))
        return Usage(program, "--nup-order takes right-down, down-right, left-down or down-left");
    } else if (a == "--nup-borders") {
      options.nupBorders = true;
    } else if (a == "--collate") {
      options.collate = true;
    } else if (a == "--watermark-first-page") {
      options.watermarkFirstPage = true;
    } else if (a == "--grayscale") {
      options.grayscale = true;
    } else if (a == "--reverse") {
      options.reverse = true;
    } else if (a == "--booklet") {
      options.booklet = true;
    } else if (a == "--manual-duplex") {
      options.manualDuplex = true;
    } else if (a == "--list") {
      list = true;
    } else if (a == "--landscape") {
      options.orientation = 2;
    } else if (a == "--mono") {
      options.color = 1;
    } else if (a == "--language") {
      if (!(v = value()))
        return Usage(program, ("--language needs one of " + kvprint::LanguageWords()).c_str());
      if (!(model = kvprint::FindLanguage(v)))
        return Usage(program, ("unknown --language " + std::string(v) + " (one of " +
                               kvprint::LanguageWords() + ")")
                                  .c_str());
    } else if (a == "--data") {
      if (!(v = value())) return Usage(program, "--data needs a file");
      dataFile = v;
    } else if (a == "--user") {
      if (!(v = value())) return Usage(program, "--user needs a name");
      user = v;
    } else if (a == "--extension") {
      if (!(v = value())) return Usage(program, "--extension needs a library");
      extensions.emplace_back(v);
    } else if (a == "--universal") {
      universal = true;
    } else if (a == "--devmode") {
      if (!(v = value())) return Usage(program, "--devmode needs a file");
      devModeFile = v;
    } else if (a == "--feature") {
      if (!(v = value()) || !std::strchr(v, '=') || *v == '=')
        return Usage(program, "--feature takes KEY=OPTION");
      features += std::string(v) + "\n";
    } else if (a == "--driver") {
      if (!(v = value())) return Usage(program, "--driver needs a library");
      driverPath = v;
    } else if (!a.empty() && a[0] == '-') {
      return Usage(program, ("unknown option " + a).c_str());
    } else if (fileCount < 2) {
      files[fileCount++] = a;
    } else {
      return Usage(program, "too many files");
    }
  }
  if (list) {
    if (fileCount != 0) return Usage(program, "--list takes no files");
  } else if (fileCount != 2) {
    return Usage(program, "a job file and an output file are needed");
  }
  if (!features.empty() && !universal) return Usage(program, "--feature needs --universal");
  if (!devModeFile.empty() && !universal) return Usage(program, "--devmode needs --universal");
  if (!devModeFile.empty()) {
    if (std::string e = ReadDevModeFile(devModeFile, &options.devMode); !e.empty()) {
      std::fprintf(stderr, "%s: %s\n", program, e.c_str());
      return 1;
    }
  }
  if (universal) {
    // The universal printer's settings are its description's options and
    // the device mode's public fields; the others are the rendering
    // driver's.
    const bool renderingDriverOnly =
        list || !dataFile.empty() || !extensions.empty() || !options.tray.empty() ||
        !options.media.empty() || !options.outputBin.empty() || !options.quality.empty() ||
        !options.fitPaper.empty() || !options.watermark.empty() || !options.backCover.empty() ||
        options.renderingMode != 0 || options.nup != 1 || options.nupBorders ||
        options.nupOrder != 0 || options.grayscale || options.reverse || options.booklet ||
        options.manualDuplex;
    if (renderingDriverOnly)
      return Usage(program,
                   "--universal takes --feature and --devmode; --list, --data, --extension, "
                   "the names, --rendering, --nup, --grayscale, --reverse, --booklet and "
                   "--manual-duplex are the rendering driver's");
    model = kvprint::FindLanguage("pcl5");
    driverPath = (ProgramFolder() / "libkvunidrv.so").string();
  }
  if (options.watermarkFirstPage && options.watermark.empty())
    return Usage(program, "--watermark-first-page needs --watermark");
  if (!options.quality.empty() && resolutionGiven)
    return Usage(program, "--quality and --resolution both choose the resolution");

  // The printer's user-interface library sends the logged-on user's name.
  if (user) KvMachineSetUserName(KvFromUtf8(user));
  kvprint::JobFile job;
  if (!list) {
    job = kvprint::ReadJobFile(files[0]);
    if (!job.ok()) {
      std::fprintf(stderr, "%s: %s\n", program, job.error.c_str());
      return 1;
    }
  }
  // The spooler loads the user-interface library beside kvprint for the
  // printer's device modes and capabilities.
  const std::u16string configFile = Wide((ProgramFolder() / "libkvdrvui.so").string());
  if (universal) {
    // The universal printer keeps its printed documents (the job's spool
    // file stays in the spool folder beside the output file), and its
    // print processor plays its jobs back.
    options.printer = model->model;
    if (std::string e = kvprint::InstallUniversalPrinter(options.printer, kUniversalDescription,
                                                         KV_OEMUI, features);
        !e.empty()) {
      std::fprintf(stderr, "%s: %s\n", program, e.c_str());
      return 1;
    }
    if (options.devMode.empty()) {
      std::string e;
      options.devMode = kvprint::DriverDevMode(options, &e);
      if (options.devMode.empty()) {
        std::fprintf(stderr, "%s: %s\n", program, e.c_str());
        return 1;
      }
    }
  } else if (std::string e = InstallLanguage(*model, dataFile, configFile, &options); !e.empty()) {
    std::fprintf(stderr, "%s: %s\n", program, e.c_str());
    return 1;
  }
  if (list) {
    const std::string offers = kvprint::ListPrinter(options.printer);
    if (offers.empty()) {
      std::fprintf(stderr, "%s: the printer's configuration could not be read\n", program);
      return 1;
    }
    std::printf("%s", offers.c_str());
    return 0;
  }
  // A name the printer does not offer is a bad command line.
  kvprint::Resolved resolved;
  if (std::string e = universal ? "" : kvprint::ResolveNames(options, &resolved); !e.empty())
    return Usage(program, e.c_str());
  // Extensions register through the user-interface library's export.
  for (const std::string& extension : extensions) {
    HMODULE ui = LoadLibraryW(configFile.c_str());
    using Register = uint32_t (*)(const char*, const char*, int32_t);
    auto enroll =
        ui ? reinterpret_cast<Register>(GetProcAddress(ui, "KVDrv_RegisterExtension")) : nullptr;
    const std::string printer(options.printer.begin(), options.printer.end());
    const uint32_t code = enroll ? enroll(printer.c_str(), extension.c_str(), 1) : 1;
    if (ui) FreeLibrary(ui);
    if (code != 0) {
      std::fprintf(stderr, "%s: the extension %s was refused (%u)\n", program, extension.c_str(),
                   code);
      return 1;
    }
  }
  // The driver is loaded by name, as the engine loads it.
  std::u16string name = Wide(driverPath);
  HMODULE module = LoadLibraryW(name.c_str());
  auto enable =
      module
          ? reinterpret_cast<kvgdi::EnableDriverFunction>(GetProcAddress(module, "DrvEnableDriver"))
          : nullptr;
  auto disable = module ? reinterpret_cast<kvgdi::DisableDriverFunction>(
                              GetProcAddress(module, "DrvDisableDriver"))
                        : nullptr;
  if (!enable || !disable) {
    std::fprintf(stderr, "%s: cannot load the driver %s\n", program, driverPath.c_str());
    return 1;
  }
  kvprint::PrintResult result;
  {
    std::unique_ptr<kvgdi::PrinterDriver> driver = kvgdi::PrinterDriver::Enable(enable, disable);
    if (!driver) {
      std::fprintf(stderr, "%s: the driver did not start\n", program);
      return 1;
    }
    options.documentName = Wide(fs::path(files[0]).filename().string());
    // The universal driver's print processor plays the job back from its
    // spool file and tells the plug-in of each page.
    options.pageWatermarkEscape = universal;
    if (universal) options.datatype = kvprint::kPlaybackDatatype;
    options.output = files[1];
    result = kvprint::PrintJob(job, options, *driver, fs::path(files[0]).parent_path().string());
  }
  // The driver stays loaded until the process ends, as the engine keeps a
  // printer driver: its process-wide objects live as long as it does.
  (void)module;
  if (!result.error.empty()) {
    std::fprintf(stderr, "%s: %s: %s\n", program, files[0].c_str(), result.error.c_str());
    return 1;
  }
  std::printf("%s: %d page(s), %llu bytes to %s\n", program, result.pages,
              static_cast<unsigned long long>(result.size), files[1].c_str());
  // The universal printer's dialogs are shown by an outside library, which
  // here only records what it was asked.
  for (const std::string& dialog : kvprint::TakeShownDialogs())
    std::printf("%s: the driver asked its dialog library for %s\n", program, dialog.c_str());
  return 0;
}
