// A PCL 5 device over a capture port, for the device tests: settings go into
// its groups, its configuration and a test job state, and the port's bytes
// are read back as a disassembly.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/binarydata.h"
#include "framework/object/settings/configuration.h"
#include "framework/pdl/pcl5/pcl5e.h"
#include "framework/pdl/rasterpaintsource.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/commands/passthru.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/raster/bitmap.h"
#include "framework/pipeline/raster/dithermatrix.h"
#include "framework/pipeline/raster/paint.h"
#include "testing/captureport.h"
#include "testing/chainjobstate.h"
#include "testing/pcl5disasm.h"

// Letter at 600 dots per inch with quarter-inch margins left and right.
inline GMedia* LetterMedium(int16_t paperId = 2, int32_t orientation = 0,
                            const char* mediaType = "") {
  return new GMedia("Letter", {5100, 6600}, {4800, 6300}, {150, 150}, orientation, paperId, 600,
                    600, nullptr, 0, "", mediaType);
}

// A colour paint of red, green and blue.
inline GColorPaint ColourPaint(uint8_t red, uint8_t green, uint8_t blue) {
  return GColorPaint(new GRGBColor(red, green, blue, 0));
}

// A bitmap of width x height pixels of the depth, rows of the given bytes
// each (padded to whole bytes), with an optional palette (taken).
// Order 1 stores 24-bit pixels red first; compression 3 is a stored LZW
// stream.
inline GBitmap MakeBitmap(int16_t width, int16_t height, uint32_t bits,
                          const std::vector<uint8_t>& rows, GPaletteTable* palette = nullptr,
                          int32_t order = 0, int32_t compression = 0) {
  GBitmapDescription d;
  auto* data = new uint8_t[std::max<size_t>(rows.size(), 1)];
  std::copy(rows.begin(), rows.end(), data);
  d.ownsData = 1;
  d.data = data;
  d.dataSize = static_cast<uint32_t>(rows.size());
  d.right = width;
  d.bottom = height;
  d.bitsPerComponent = bits;
  d.palette = palette;
  d.order = order;
  d.compression = compression;
  return GBitmap(d);
}

// A raster (pattern) paint over a bitmap, with its two values.
class TestRasterPaint : public GPaint, public GRasterPaintSource {
 public:
  explicit TestRasterPaint(GBitmap bitmap, uint32_t first = 0, uint32_t second = 0)
      : fBitmap(bitmap), fFirst(first), fSecond(second) {}
  uint16_t AcceptAsPen(GPeripheral* device) override {
    auto* pdl = dynamic_cast<GPdlDevice*>(device);
    return pdl ? pdl->SetPenRasterPaint(this) : 0;
  }
  uint16_t AcceptAsBrush(GPeripheral* device) override {
    auto* pdl = dynamic_cast<GPdlDevice*>(device);
    return pdl ? pdl->SetBrushRasterPaint(this) : 0;
  }
  const GBitmap* GetPatternBitmap() const override { return &fBitmap; }
  uint32_t GetFirstValue() const override { return fFirst; }
  uint32_t GetSecondValue() const override { return fSecond; }

 private:
  GBitmap fBitmap;
  uint32_t fFirst, fSecond;
};

// Configuration parts the device reads. Capability set 136 of node 112
// with these bits.
inline void AddCapabilities(GConfiguration* configuration, std::vector<uint32_t> bits) {
  uint32_t nodeKey = 112, setKey = 136;
  auto* node = new MPersistentComposite(&nodeKey);
  node->AddChild(new GCapabilities(&setKey, 16, bits.data(), static_cast<uint16_t>(bits.size())));
  configuration->AddChild(node);
}
// Page sizes (node 192): paper id to a selection text and its value.
inline void AddPageSizes(GConfiguration* configuration,
                         std::vector<std::tuple<int16_t, std::string, int16_t>> entries) {
  uint32_t key = 192, zero = 0;
  auto* list = new MAssociationList(&key);
  for (auto& [id, text, value] : entries)
    list->Insert(new MPersistentAssociation(
        new GValueAttribute(id, &zero), new GSelectionString(text.c_str(), value, &zero), &zero));
  configuration->AddChild(list);
}
// A dither matrix list (node 330) with one matrix of these thresholds, row
// by row.
inline void AddMatrix(GConfiguration* configuration, uint16_t columns, uint16_t rows,
                      const std::vector<uint8_t>& thresholds) {
  uint32_t key = 330;
  auto* list = new MPersistentComposite(&key);
  list->AddChild(new GDitherMatrix(columns, rows, thresholds.data(), 600, nullptr));
  configuration->AddChild(list);
}
// A square matrix of side n whose threshold at row r, column c is
// (r x n + c) x step.
inline void AddSquareMatrix(GConfiguration* configuration, uint16_t n, uint8_t step) {
  std::vector<uint8_t> thresholds(size_t{n} * n);
  for (size_t i = 0; i < thresholds.size(); ++i) thresholds[i] = static_cast<uint8_t>(i * step);
  AddMatrix(configuration, n, n, thresholds);
}

class Pcl5Fixture {
 public:
  Pcl5Fixture() {
    configuration = new GConfiguration();
    device = std::make_unique<GPcl5e>(u"pcl5", new GState(), configuration, nullptr);
    port.Open(u"test");
  }

  void Doc(uint32_t key, int16_t value) { Set(device->FindAttributeGroup(246), key, value); }
  void Page(uint32_t key, int16_t value) { Set(device->FindAttributeGroup(256), key, value); }
  static void Set(GState* group, uint32_t key, int16_t value) {
    uint32_t k = key;
    kvsettings::Destroy(group, k);
    group->AddChild(new GValueAttribute(value, &k));
  }
  // The page's medium (taken); replaces the one before.
  void PageMedium(GMedia* medium) {
    GState* page = device->FindAttributeGroup(256);
    kvsettings::Destroy(page, 259);
    uint32_t key = 259;
    medium->SetKey(key);
    page->AddChild(medium);
  }
  // Capability set 136 of node 112 with these bits, read by the device.
  void Capabilities(std::initializer_list<uint32_t> bits) {
    AddCapabilities(configuration, bits);
    device->ReadCapabilities();
  }
  void PageSizes(std::vector<std::tuple<int16_t, std::string, int16_t>> entries) {
    AddPageSizes(configuration, std::move(entries));
  }
  // A choice-value list (node key) of the configuration: choice to value.
  void ChoiceValues(uint32_t key, std::vector<std::pair<int16_t, int16_t>> entries) {
    uint32_t zero = 0;
    auto* list = new MAssociationList(&key);
    for (auto [choice, value] : entries)
      list->Insert(new MPersistentAssociation(new GValueAttribute(choice, &zero),
                                              new GValueAttribute(value, &zero), &zero));
    configuration->AddChild(list);
  }
  // A dither matrix list (node 330) with one matrix of that many columns
  // and two rows.
  void DitherMatrix(uint16_t columns) {
    AddMatrix(configuration, columns, 2, std::vector<uint8_t>(size_t{columns} * 2, 10));
  }
  void Matrix(uint16_t columns, uint16_t rows, const std::vector<uint8_t>& thresholds) {
    AddMatrix(configuration, columns, rows, thresholds);
  }
  void SquareMatrix(uint16_t n, uint8_t step) { AddSquareMatrix(configuration, n, step); }

  // Capabilities 1 and 2, Letter paper and a 16-column matrix; the document
  // and the page started, and the lines so far marked as read.
  bool StartLetterPage() {
    Capabilities({1, 2});
    PageSizes({{2, "#1B&l2A", 2}});
    DitherMatrix(16);
    PageMedium(LetterMedium());
    if (StartDocument() != 0 || StartPage() != 0) return false;
    mark = Mark();
    return true;
  }
  // The lines since the last call (or StartLetterPage).
  std::vector<std::string> Sent() {
    std::vector<std::string> lines = LinesFrom(mark);
    mark = Mark();
    return lines;
  }

  // The colour set-up of document setting 296 (absent: monochrome) on a
  // Letter page with capabilities 1 and 2 and an 8 x 8 matrix of thresholds
  // 0, 4, ..., 252; the document and the page started, the lines marked.
  bool StartColourPage(std::optional<int16_t> setting296) {
    if (setting296) Doc(296, *setting296);
    Capabilities({1, 2});
    PageSizes({{2, "#1B&l2A", 2}});
    SquareMatrix(8, 4);
    PageMedium(LetterMedium());
    if (StartDocument() != 0 || StartPage() != 0) return false;
    mark = Mark();
    return true;
  }

  uint16_t StartDocument() {
    start = std::make_unique<GDocumentStart>(u"doc", u"LPT1:", &job, nullptr);
    start->SetOutputChannel(&port);
    return device->StartDocument(start.get());
  }
  uint16_t StartPage() {
    GPageStart page;
    return device->StartPage(&page);
  }
  uint16_t EndPage() {
    GPageEnd page;
    return device->EndPage(&page);
  }
  uint16_t EndDocument() {
    GDocumentEnd end;
    return device->EndDocument(&end);
  }
  std::string Bytes() {
    XLFlushStream(device->Stream());
    return port.Bytes();
  }
  std::vector<std::string> Lines() {
    PclDisassembly d = PclDisassemble(Bytes());
    if (!d.ok) d.lines.push_back("ERROR " + d.error);
    return d.lines;
  }
  size_t Mark() { return Lines().size(); }
  std::vector<std::string> LinesFrom(size_t mark) {
    std::vector<std::string> all = Lines();
    return std::vector<std::string>(
        all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
  }
  // How many lines from the mark on equal the line.
  int Count(size_t mark, const std::string& line) {
    int n = 0;
    for (const std::string& l : LinesFrom(mark)) n += l == line;
    return n;
  }

  ChainJobState job;
  GConfiguration* configuration;  // the device's
  std::unique_ptr<GPcl5e> device;
  std::unique_ptr<GDocumentStart> start;
  CapturePort port;
  size_t mark = 0;
};
