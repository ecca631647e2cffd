// The print host's road: installs the Corvid 4400 on the simulated machine
// on first use, makes the job's device mode through the driver core, and
// plays a job file on a printer context of the loaded rendering driver;
// the spooled bytes are the job stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/kvprint/jobfile.h"
#include "platform/ddi/gdi/printdc.h"

class MPersistentObject;

namespace kvprint {

inline constexpr const char16_t* kPrinterName = u"Kelvane Corvid 4400";
inline constexpr const char16_t* kPortName = u"FILE:";

struct Options {
  int16_t paper = 1;        // spooler paper id: 1 Letter, 5 Legal, 9 A4
  int16_t orientation = 1;  // 1 portrait, 2 landscape
  int16_t copies = 1;
  int16_t duplex = 1;  // 1 simplex, 2 the paper's long edge, 3 its short edge
  int16_t color = 2;   // 1 monochrome, 2 colour
  int16_t resolution = 600;
  // Job setting 255: 1 record every call, 2 rasterise graphics, 3
  // rasterise everything; 0 leaves the printer's choice.
  int16_t renderingMode = 0;
  // What the printer's property sheet sets, by the names the printer gives
  // them (empty: the printer's default); ResolveNames turns them into
  // numbers.
  std::string tray, media, outputBin, quality, fitPaper, watermark, backCover;
  bool collate = false;
  int16_t scale = 100;  // percent
  int16_t nup = 1;      // pages per sheet: 1, 2, 4, 6, 9 or 16
  bool nupBorders = false;
  int16_t nupOrder = 0;  // 0 right then down, 1 down then right, 2 left then down, 3 down then left
  bool watermarkFirstPage = false, grayscale = false;
  bool reverse = false;  // the pages last first
  bool booklet = false;  // the pages on folded sheets, two a side, in booklet order
  // Two-sided by hand: the printer's manual two-sided printing (a device
  // setting it stores apart from the device mode) is on for the job and its
  // duplex unit left out, so the fronts print first and then the backs.
  bool manualDuplex = false;
  std::u16string documentName = u"kvprint";
  // Playing the universal driver's print processor: escape 3888 before each
  // page, with the page's words for the watermark (see PageWatermarkEscape).
  bool pageWatermarkEscape = false;
  // The data type the job is spooled as (kPlaybackDatatype for a job the
  // print processor plays back); empty: RAW.
  std::u16string datatype;
  // A device mode the job prints with as it stands, in place of the one
  // made from the fields above (a sheet's applied settings, read from a
  // file); empty: made.
  std::vector<uint8_t> devMode;
  // The installed printer the job goes to (one a model, see InstallPrinter).
  std::u16string printer = kPrinterName;
  // The host file the job prints to (its spool file moved there); empty:
  // the job's bytes come back in the result.
  std::string output;
};

// Where an installed printer's jobs go and what plays them back.
struct PrinterRoad {
  std::u16string port = kPortName;
  std::u16string printProcessor = u"WinPrint";
  // PRINTER_ATTRIBUTE_ bits: one that keeps printed documents leaves each
  // job's spool file in place.
  DWORD attributes = 0;
};
// The universal driver's printer keeps printed documents and is on the
// system's own print processor kvprintproc, which plays its jobs back. Its
// port is the host's own, which takes each job to the output file: the
// plug-in takes a printer on a file port for one the processor cannot serve.
inline constexpr const char16_t* kHostPortName = u"KVPRINT:";
PrinterRoad UniversalPrinterRoad();
// The data type a job is spooled as when kvprintproc plays it back.
inline constexpr const char16_t* kPlaybackDatatype = u"NT EMF 1.008";

// Installs the driver and printer with the data file (copied into the
// machine's folder) unless the printer exists with a data file of the same
// bytes on the same road; one installed otherwise is removed, with its
// stored settings, and installed anew. The configuration file is the
// user-interface library the spooler loads for the printer. Empty on
// success.
std::string InstallCorvid4400(const std::string& dataFile,
                              const std::u16string& configFile = u"kvdrvui");
// The same for a printer of another model: its driver and printer both
// take the model's name.
std::string InstallPrinter(const std::u16string& printer, const std::string& dataFile,
                           const std::u16string& configFile = u"kvdrvui",
                           const PrinterRoad& road = {});

// The names of Options resolved against the installed printer.
struct Resolved {
  int16_t bin = 0;            // dmDefaultSource; 0: not chosen
  int16_t backCoverTray = 0;  // the tray id of the back cover
  int16_t quality = 0;        // dmPrintQuality (DMRES_...); 0: not chosen
  int16_t documentQuality = 0;
  int16_t fitPaper = 0;  // driver paper id to fit to
  int16_t outputBin = 0;
  std::string media, watermark;  // as the printer spells them
};

// Resolves the option names (trays and bins as DC_BINNAMES and the
// configuration give them, media types, qualities, papers, watermarks),
// ignoring case. Empty on success, else the message naming the valid
// choices.
std::string ResolveNames(const Options& options, Resolved* resolved);

// What the printer offers, one line a kind: trays, bins, media, qualities
// and watermarks, as DeviceCapabilities and the printer's settings answer.
std::string ListPrinter(const std::u16string& printer);

// The job's device mode, as an application makes it: the size and the
// default from the printer's user-interface library, the options set in
// the public fields and checked against the printer's capabilities, then
// merged by the library. A host whose printer has no loadable library (an
// in-process host) gets the driver core's default with the options in its
// public fields. Empty on failure, with the reason in *error.
std::vector<uint8_t> MakeDevMode(const Options& options, std::string* error = nullptr);

// The job's device mode from the printer's driver alone (a printer the
// driver core does not configure, as the universal driver's): its default
// with the public fields of the options set, checked against the printer's
// capabilities and merged by the driver. Empty on failure, with the reason
// in *error.
std::vector<uint8_t> DriverDevMode(const Options& options, std::string* error = nullptr);

struct PrintResult {
  std::string error;           // empty on success
  std::vector<uint8_t> bytes;  // the job stream, when no output file was named
  uint64_t size = 0;           // bytes of the job stream
  int pages = 0;
};

// Plays the job on a printer context of the installed printer over the
// driver; the printer's user-interface library hears the context's document
// events. Image file names are relative to `folder`.
PrintResult PrintJob(const JobFile& job, const Options& options, const kvgdi::PrinterDriver& driver,
                     const std::string& folder);

// The settings tree that a device mode of the installed printer carries, as
// the driver core reads it (merged into the printer's default when its
// private part is the driver's own); a copy the caller owns, or none.
std::unique_ptr<MPersistentObject> DevModeSettings(const std::u16string& printer,
                                                   const std::vector<uint8_t>& dm);

// The printer's settings that it stores apart from the device mode, by
// their ids (365 the device settings, 366 the shared ones with the
// watermarks): a copy of each that the printer has, in the order asked.
std::vector<std::unique_ptr<MPersistentObject>> StoredSettings(const std::u16string& printer,
                                                               const std::vector<uint32_t>& ids);

// Escape 3888 as the print processor's stand-in sends it before each page:
// 444 bytes, little-endian 32-bit words: 0 the page number (from 1), 4 to
// 16 the printable area in device units (left, top, right, bottom, from the
// physical page's corner), 20 and 24 the page's width and height as the
// application lays it out, 28 and 32 the physical page's width and height
// (the same two here: the job is laid out on the page it prints on), 36 the
// orientation (16 bits: 1 portrait, 2 landscape), 40 the document's page
// count, 56 0 (no half-turned sheet); every other byte 0.
inline constexpr int kPageWatermarkEscape = 3888;
inline constexpr size_t kPageWatermarkEscapeSize = 444;
std::vector<uint8_t> PageWatermarkEscape(const GDIINFO& info, int16_t orientation, int32_t page,
                                         int32_t pages);

}  // namespace kvprint
