// Random imported values (the printer data a configuration store left:
// names and texts of the store's vocabulary or any other) through the
// plug-in's apply steps and the device mode's export on a fixed printer
// description: nothing is written past a field, every table field keeps a
// number one of its rows has, and every exported text fits its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "oem/oemui/cfximpl.h"
#include "oem/oemui/testitems.h"
#include "oem/shared/oemdevmode.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"

namespace {

// Word picks from this list by position, and the export loop at the end runs over the same list,
// so a name added here is both imported and exported. Adding or moving entries changes what stored
// inputs decode to.
constexpr const char* kNames[] = {"Watermarks",
                                  "WMColor",
                                  "WMShadeLevel",
                                  "WMFontStyle",
                                  "WMFontEscapement",
                                  "WMCustomAngle",
                                  "WMFont",
                                  "WMFontSize",
                                  "DuplexEdge",
                                  "NUpChoice",
                                  "NUpBordersChoice",
                                  "NUpPageOrderChoice",
                                  "PageOrder",
                                  "JobRetentionModeChoice",
                                  "EconoMode",
                                  "ColorMode",
                                  "PrintColorAsGray",
                                  "UseDiffFirstPageChoice",
                                  "BackCoverChoice",
                                  "KVTintwise",
                                  "FitToOtherSizeChoice",
                                  "ScalePageChoice",
                                  "ScaleChoice",
                                  "BookletPrintingChoice",
                                  "WMFirstPageOnly",
                                  "Orientation",
                                  "Collate",
                                  "OutputBin",
                                  "Copies",
                                  "InputBin",
                                  "MediaType",
                                  "PaperSize",
                                  "InputBinRest",
                                  "MediaTypeRest",
                                  "TargetSizeChoice",
                                  "MirrorPrint",
                                  "LanguageLevel",
                                  "Memory",
                                  "AccessoryOutputBins",
                                  "JobRetention",
                                  "ManualDuplex",
                                  "MailboxModes",
                                  "Duplex",
                                  "StaplerChoice"};
// Ordinary choices stand beside numbers at the edges: 400 and 401 lie on either side of the scale
// limit checked below, and 2147483648 is one more than a signed 32-bit integer holds.
constexpr const char* kValues[] = {"ON",
                                   "OFF",
                                   "Reverse",
                                   "TRUE",
                                   "FALSE",
                                   "Red",
                                   "Custom",
                                   "Vertical",
                                   "Horizontal",
                                   "FourUp",
                                   "SixteenUp",
                                   "AllPages",
                                   "NoPages",
                                   "FirstPageOnly",
                                   "None",
                                   "SAMPLE",
                                   "Draft",
                                   "80",
                                   "400",
                                   "401",
                                   "-5",
                                   "2147483648",
                                   "RotatedLandscape",
                                   "Separator",
                                   "KV4462B",
                                   "Enabled",
                                   "Letter",
                                   "Tray1",
                                   "48",
                                   "200",
                                   "LeftEdge",
                                   "Automatic",
                                   "NoBackPage",
                                   "DifferentFirstPage",
                                   ""};
// Indexed by a byte modulo 4 in the entry function; that literal has to follow the length of this
// array.
constexpr const char16_t* kKeys[] = {kCfxDevModeItemsKey, cfx::kOptItemsKey, cfx::kPhysicalKey,
                                     cfx::kLockPrintingKey};

// Hands out the input front to back. Past the end Byte answers 0 instead of failing, so an input
// cut in the middle of a triple still gives a whole one, with the first word of a list for each
// missing text.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  // The first byte decides: below 0xE0 it selects a listed word modulo the count, otherwise it
  // starts a raw text whose length it helps to set.
  std::string Word(const char* const* words, size_t count) {
    const uint8_t b = Byte();
    if (b < 0xE0) return words[b % count];
    // Raw bytes, up to 300 of them: long texts and names.
    std::string text;
    // The length comes from two bytes: 0xE3 followed by 25 asks for 3 * 10 + 5 = 35 characters,
    // and the largest request is 31 * 10 + 9 = 319. The end of the input cuts it short. Setting
    // the low bit keeps each character nonzero, so no text ends early at a terminator of its own.
    for (size_t n = (b - 0xE0) * 10 + Byte() % 10; n > 0 && More(); --n)
      text += static_cast<char>(Byte() | 1);
    // May be empty, when the length came out as 0 or the input ran out.
    return text;
  }
};

// Built anew on each call. The option check below takes the size of this list as the number of
// items, so one feature has to give one item.
std::vector<KvUniFeature> Description() {
  std::vector<KvUniFeature> f;
  f.push_back(Feature("", DMPUB_ORIENTATION, {"PORTRAIT", "LANDSCAPE"}));
  f.push_back(Feature("Duplex", DMPUB_DUPLEX, {"NONE", "VERTICAL", "HORIZONTAL"}));
  f.push_back(Feature("InputBin", DMPUB_DEFSOURCE, {"Auto", "Tray1", "Tray2"}));
  f.push_back(Feature("MediaType", DMPUB_MEDIATYPE, {"Plain", "Glossy"}));
  f.push_back(Feature("PaperSize", DMPUB_FORMNAME, {"Letter", "A4~1", "Custom"}));
  f.push_back(Feature("", 16, {"1", "2", "4", "6", "9", "16", "Booklet"}));
  f.push_back(Feature("PageOrder", 17, {"0", "1"}));
  f.push_back(Feature("", DMPUB_COPIES_COLLATE, {"1", "2", "3"}));
  f.push_back(Feature("OutputBin", DMPUB_NONE, {"Upper", "Seperator", "Stacker"}));
  f.push_back(Feature("Memory", DMPUB_NONE, {"32MB", "64MB", "128MB"}));
  f.push_back(Feature("AccessoryOutputBins", DMPUB_NONE, {"NotInstalled", "500Stapler"}));
  f.push_back(Feature("Stapling", DMPUB_NONE, {"None", "TopLeft"}));
  f.push_back(Feature("KVOrientRotate180", DMPUB_NONE, {"False", "True"}));
  return f;
}

// The field is bytes but the count is in UTF-16 characters. Only a zero pair at an even offset
// ends the text: 41 00 00 42 holds two zero bytes in a row and no terminator.
bool Terminated(const BYTE* field, size_t chars) {
  for (size_t i = 0; i < chars; ++i)
    if (field[2 * i] == 0 && field[2 * i + 1] == 0) return true;
  return false;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Opened once for the process and kept between inputs, which is why the stored values have to be
  // removed by hand below.
  static HANDLE printer = OpenOfficePrinter();
  Check(printer != nullptr);
  // The keys afresh: each input's values alone.
  KvMachine::Get().Write([](KvRegKey& root) {
    KvRegPath path = KvSplitKeyPath(
        u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Office\\"
        u"PrinterDriverData");
    KvRegKey* data = KvMachine::Find(root, path);
    // Without the key there is nothing to remove.
    if (!data) return false;
    // Values left by an earlier input would otherwise be applied together with this one's, and a
    // failure could not be repeated from its input alone.
    data->RemoveSubkey(u"CFXDriverData");
    data->RemoveSubkey(u"CFXLockData");
    return true;
  });
  std::vector<std::pair<int, std::pair<std::u16string, std::u16string>>> values;
  Reader r{data, size};
  // Each turn uses at least one byte, so the loop ends. After 64 triples the remaining bytes are
  // ignored, though the total size still picks the printer language below.
  while (r.More() && values.size() < 64) {
    // One triple is key, name, value: the bytes 01 08 07 give the second key, "DuplexEdge" and
    // "Vertical".
    const int key = r.Byte() % 4;
    const std::u16string name = KvFromUtf8(r.Word(kNames, std::size(kNames)));
    const std::u16string value = KvFromUtf8(r.Word(kValues, std::size(kValues)));
    values.push_back({key, {name, value}});
  }
  KvUniItems items(Description(), {}, {{"AccessoryOutputBins", "500Stapler"}});
  // Everything starts at zero, then the fields whose checked range excludes zero get a valid
  // start. Without these an input that never touches the scale, for example, would fail the check
  // for 25 to 400.
  OemPrivateDevmode dm{};
  dm.nupChoice = 1;
  dm.orientation = 1;
  dm.duplex = 1;
  dm.scalePercent = 100;
  dm.snapColor = 2;
  DEVMODEW pub{};
  pub.dmSize = sizeof pub;
  OEMCUIPPARAM* p = items.Param();
  // The parameter block only points at these locals, so both must outlive the apply steps and the
  // exports.
  p->pOEMDM = &dm;
  p->pPublicDM = &pub;
  p->hPrinter = printer;
  p->pPrinterName = const_cast<LPWSTR>(u"Office");
  for (const auto& [key, nv] : values) {
    // A pair with an empty name is dropped; an empty value is still stored.
    if (nv.first.empty()) continue;
    // The size is in bytes and includes the terminator: "48" is stored as (2 + 1) * 2 = 6 bytes.
    // When a key and name come twice, the later value replaces the earlier.
    SetPrinterDataExW(printer, kKeys[key], nv.first.c_str(), REG_SZ,
                      reinterpret_cast<const BYTE*>(nv.second.c_str()),
                      static_cast<DWORD>((nv.second.size() + 1) * 2));
  }
  CCfxItemMap map;
  // The parity of the input size picks the language, so no input byte is spent on it.
  map.pdlType = size % 2 ? PDL_PS : PDL_PCL6;
  // All four steps work on the same device mode and items, so the checks below judge their
  // combined result, not each step alone.
  map.ApplyDevModeItems(p);
  map.ApplyOptItems(p);
  map.ApplyPhysicalItems(p);
  map.ApplyLocks(p);

  Check(Terminated(dm.wmName, kOemNameChars) && Terminated(dm.wmText, kOemNameChars) &&
        Terminated(dm.wmFont, kOemNameChars));
  // These bounds are the highest numbers the fields may hold; a table that gains a row needs its
  // bound raised here.
  Check(dm.nupChoice >= 1 && dm.nupChoice <= 6);
  Check(dm.booklet <= 2 && dm.wmColor <= 6 && dm.wmShadeLevel <= 8 && dm.wmFontStyle <= 3);
  Check(dm.wmDirection <= 2 && dm.wmFirstPageOnly <= 1 && dm.nupBorders <= 1);
  Check(dm.nupPageOrder <= 3 && dm.retentionMode <= 4 && dm.pageOrder <= 1);
  Check(dm.duplex >= 1 && dm.duplex <= 3 && (dm.orientation == 1 || dm.orientation == 2));
  // An imported 400 may stand, while 401 or -5 must not reach the field.
  Check(dm.scalePercent >= 25 && dm.scalePercent <= 400);
  Check(dm.flipPagesUp <= 1 && dm.fitToOtherSize <= 1 && dm.scaleToFit <= 1);
  // An option of each item; the copies item holds its count.
  for (const OPTITEM* item = items.Items(); item != items.Items() + Description().size(); ++item)
    Check(item->DMPubID == DMPUB_COPIES_COLLATE
              ? item->Sel >= 0 && item->Sel <= 9999
              : !item->pOptType || (item->Sel >= 0 && item->Sel < item->pOptType->Count));

  // Runs over the whole list whatever was imported, so names the input never set are exported too.
  for (const char* name : kNames) {
    WCHAR out[kCfxTextChars + 1];
    // The filler is not zero, so a terminator found later was written by the export, and the extra
    // last element serves as a fence.
    std::fill(std::begin(out), std::end(out), u'#');
    const std::u16string wide = KvFromUtf8(name);
    // The call is given no buffer size; the callee has to keep to kCfxTextChars by itself.
    map.ExportDevModeItem(p, wide.c_str(), out);
    // The fence must be untouched and the terminator must lie before it, so the export has to
    // leave a terminated text for every name.
    Check(out[kCfxTextChars] == u'#' && KvWideLength(out) < kCfxTextChars);
  }
  // The items and the map are still alive here, so neither may be holding a local block at this
  // point.
  Check(KvLocalBlockCount() == 0);
  return 0;
}
