// The device configuration's export: when a sheet opened from the desktop
// shell is applied, every feature the store's factory context lists is
// worked out from the device mode, the driver's items or its settings, put
// back into the store's words and set in the store's current context.
#include "oem/oemui/cfxexport.h"

#include <algorithm>
#include <string>

#include "oem/oemui/cfximpl.h"
#include "oem/oemui/cfximport.h"
#include "oem/oemui/oemui.h"
#include "oem/shared/oemdevmode.h"
#include "platform/win32/base/module.h"

namespace {

// The id in otherPagesSource that "InputBin" exports as a fixed word, without a bin lookup.
constexpr DWORD kAutoSelectSource = 15;
constexpr DWORD kPubPageOrder = 17;

// Returns an empty string both when the driver has no such setting and when the read fails, so
// callers need only one test. The buffer is released on either path.
std::u16string Setting(OEMCUIPPARAM* p, LPCWSTR feature) {
  LPWSTR value = nullptr;
  std::u16string out;
  if (GetDriverSetting(p, feature, &value) == kOptionDone && value) out = KvWide(value);
  LocalFree(value);
  return out;
}

// Passes on a null pOEMDM as well as a null p, so each caller tests the result before reading a
// field.
const OemPrivateDevmode* Devmode(OEMCUIPPARAM* p) {
  return p ? static_cast<const OemPrivateDevmode*>(p->pOEMDM) : nullptr;
}

std::u16string Number(long n) { return KvFromUtf8(std::to_string(n)); }

}  // namespace

// Clears the result first, so every early return means "nothing to export". Both modes go from id
// to display name to keyword, because the driver's option lists are matched by name and not by id.
void BinOrMediaKeyword(OEMCUIPPARAM* p, DWORD id, LPWSTR out, int mode) {
  cfx::Put(out, u"");
  if (!p || !out) return;
  if (mode == 0) {
    OPTITEM* item = nullptr;
    if (FindOptItemByDMPubId(p, DMPUB_DEFSOURCE, -1, &item) != kOptionDone) return;
    // The feature's keyword is taken from the source item itself, so the option lists below belong
    // to whatever feature this driver uses for its bins.
    const std::u16string feature = cfx::ItemKeyword(item);
    cfx::BinList bins(p);
    if (feature.empty() || !bins.ok) return;
    cfx::Keywords keywords(p, feature.c_str(), 1);
    cfx::Names names(p, feature.c_str());
    for (DWORD b = 0; b < bins.count; ++b) {
      if (bins.ids[b] != id) continue;
      for (DWORD n = 0; n < names.count; ++n) {
        // The keyword list runs one entry ahead of the display names: a bin whose name is at index
        // 2 takes keyword 3. The bound is therefore tested on n + 1.
        if (KvWide(names[n]) == bins.Name(b) && n + 1 < keywords.count) {
          cfx::Put(out, keywords[n + 1]);
          return;
        }
      }
      // Only the first bin with this id counts; if its name is not among the options, the result
      // stays empty.
      return;
    }
    return;
  }
  // Both pointers start null because the second call is skipped when the first fails, while the
  // frees at the end run either way.
  DWORD* ids = nullptr;
  LPWSTR names = nullptr;
  DWORD idCount = 0, nameCount = 0;
  const OemHelper h;
  if (h.GetMediaTypeIds(p->pPrinterName, u"LPT1:", p->pPublicDM, &ids, &idCount) &&
      h.GetMediaTypeNames(p->pPrinterName, u"LPT1:", p->pPublicDM, &names, &nameCount) &&
      idCount == nameCount) {
    for (DWORD i = 0; i < idCount; ++i) {
      if (ids[i] != id) continue;
      // Names lie in fixed slots of 64 characters, so entry 2 starts at character 128. A name that
      // fills its slot has no terminator, hence the bounded search.
      const WCHAR* entry = names + static_cast<size_t>(i) * 64;
      const std::u16string name(entry, std::find(entry, entry + 64, u'\0'));
      LPWSTR keyword = nullptr;
      if (GetOptionKeywordByDisplayName(p, u"MediaType", name.c_str(), &keyword) == kOptionDone)
        cfx::Put(out, keyword);
      LocalFree(keyword);
      break;
    }
  }
  LocalFree(ids);
  LocalFree(names);
}

// Pairs the printer's paper ids with the driver's paper keywords by position: if fitPaperSize is
// the id at index 3, the keyword at index 3 is the answer. The loop stops at the shorter list.
void TargetSizeKeyword(OEMCUIPPARAM* p, LPWSTR out) {
  cfx::Put(out, u"");
  const OemPrivateDevmode* dm = Devmode(p);
  if (!dm || !out) return;
  cfx::PaperKeywords keywords(p);
  WORD* ids = nullptr;
  DWORD count = 0;
  OemHelper().GetPaperIds(p->pPrinterName, u"LPT1:", p->pPublicDM, &ids, &count);
  for (DWORD i = 0; i < count && i < keywords.cut.size(); ++i) {
    if (ids[i] == dm->fitPaperSize) {
      cfx::Put(out, keywords.cut[i]);
      break;
    }
  }
  LocalFree(ids);
}

void PostScriptItemValue(OEMCUIPPARAM* p, LPCWSTR feature, LPWSTR out) {
  cfx::Put(out, u"");
  // These three items have no public id, so they are looked up under DMPUB_NONE by a second
  // number. 0 marks any other feature and ends the call.
  const int n = cfx::Same(feature, u"MirrorPrint")     ? 6
                : cfx::Same(feature, u"LanguageLevel") ? 4
                : cfx::Same(feature, u"NegativePrint") ? 7
                                                       : 0;
  OPTITEM* item = nullptr;
  if (!n || FindOptItemByDMPubId(p, DMPUB_NONE, n, &item) != kOptionDone) return;
  // "LanguageLevel" exports the selection index itself, so Sel 2 gives "2". The other two are
  // switches whose first option means on: Sel 0 gives "True", anything else "False".
  cfx::Put(out, n == 4 ? Number(item->Sel) : item->Sel == 0 ? u"True" : u"False");
}

void SourceItemValue(COemUI* ui, OEMCUIPPARAM* p, LPCWSTR feature, LPWSTR out) {
  cfx::Put(out, u"");
  const OemPrivateDevmode* dm = Devmode(p);
  if (!dm || !feature) return;
  const auto is = [&](const char16_t* name) { return cfx::Same(feature, name); };
  if (is(u"InputBin")) {
    if (dm->otherPagesSource == kAutoSelectSource)
      cfx::Put(out, u"AutomaticallySelect");
    else
      BinOrMediaKeyword(p, dm->otherPagesSource, out, 0);
  } else if (is(u"InputBinRest")) {
    // Reads the same field as "InputBin", but has no fixed word for automatic selection: that id
    // goes through the bin lookup like any other.
    BinOrMediaKeyword(p, dm->otherPagesSource, out, 0);
  } else if (is(u"BackCoverTrayChoice")) {
    BinOrMediaKeyword(p, dm->backCoverSource, out, 0);
  } else if (is(u"MediaType") || is(u"MediaTypeRest")) {
    BinOrMediaKeyword(p, dm->otherPagesMediaType, out, 1);
  } else if (is(u"BackCoverMediaTypeSetting")) {
    BinOrMediaKeyword(p, dm->backCoverMediaType, out, 1);
  } else if (is(u"PrintQuality")) {
    CXmlRules& xml = ui->XmlRules();
    if (!xml.IsLoaded()) return;
    // Cut to leave room for the terminator, which copy does not write and the line after it adds.
    const std::u16string group = Setting(p, u"PrintQualityGroup").substr(0, kXmlValueChars - 1);
    group.copy(xml.file.qualityGroupValue, group.size());
    xml.file.qualityGroupValue[group.size()] = 0;
    // The group must be in place before the macros run, and the option is read only afterwards.
    // The new group value stays in the shared rules.
    xml.RunEventMacros(xml.file.eventList, u"CFXUpgradeTime");
    cfx::Put(out, xml.file.printQualityOption);
  } else if (is(u"TargetSizeChoice") || is(u"BookletTargetSize")) {
    // The driver's keyword is kept in its own buffer, so it can still be exported as it is when
    // the map has no store word for it.
    WCHAR keyword[kCfxTextChars] = {};
    TargetSizeKeyword(p, keyword);
    if (!keyword[0]) return;
    if (!ui->CfxItemMap().ExportOptionValue(u"PaperSize", keyword, out)) cfx::Put(out, keyword);
  } else if (is(u"MirrorPrint") || is(u"NegativePrint") || is(u"LanguageLevel")) {
    PostScriptItemValue(p, feature, out);
  }
}

void PhysicalExportValue(COemUI* ui, OEMCUIPPARAM* p, LPCWSTR feature, LPWSTR out) {
  cfx::Put(out, u"");
  if (!feature) return;
  WCHAR driverFeature[kCfxTextChars] = {};
  const CCfxItemMap& map = ui->CfxItemMap();
  // A feature without a mapping is looked up in the driver under the store's own name.
  if (!map.MapPhysicalName(feature, driverFeature)) cfx::Put(driverFeature, feature);
  if (cfx::Same(driverFeature, u"Memory")) {
    std::u16string setting = Setting(p, u"Memory");
    // An empty "Memory" setting switches to "InstalledMemory", and the flag tells the size
    // conversion which of the two it was given. A size of 0 exports nothing.
    const bool ps = setting.empty();
    if (ps) setting = Setting(p, u"InstalledMemory");
    const DWORD megabytes = CCfxItemMap::MemoryKeywordSize(setting.c_str(), ps);
    if (megabytes) cfx::Put(out, Number(megabytes));
    return;
  }
  cfx::Put(out, Setting(p, driverFeature));
  // Rewrites the driver's value in place, so the setting has to be in the buffer first.
  if (out[0]) map.ExportInstallableValue(driverFeature, out);
}

// Tries the special and device-mode items first, since those are not read through a driver
// keyword. The rest are decided by the selection of a public item where the kind has a case below,
// otherwise by the driver's setting.
void PrintingExportValue(COemUI* ui, OEMCUIPPARAM* p, LPCWSTR feature, LPWSTR out) {
  cfx::Put(out, u"");
  if (!feature || !p) return;
  const CCfxItemMap& map = ui->CfxItemMap();
  if (CCfxItemMap::IsSourceOrSpecialItem(feature)) return SourceItemValue(ui, p, feature, out);
  if (CCfxItemMap::IsDevModeExportItem(feature)) {
    map.ExportDevModeItem(p, feature, out);
    return;
  }
  WCHAR keyword[kCfxTextChars] = {};
  int kind = 0;
  OPTITEM* item = nullptr;
  // The kind found with the keyword serves as the item's public id. If either lookup fails, or the
  // kind has no case, control reaches the setting lookup after the switch.
  if (map.FindDriverKeyword(p, feature, keyword, &kind) == 1 &&
      FindOptItemByDMPubId(p, static_cast<DWORD>(kind), -1, &item) == kOptionDone) {
    switch (kind) {
      case DMPUB_DUPLEX: {
        const OemPrivateDevmode* dm = Devmode(p);
        // Manual duplex counts as duplex even when the item is off: Sel 0 with manualDuplex 1
        // exports "TRUE".
        const bool manual = dm && dm->manualDuplex == 1;
        cfx::Put(out, item->Sel != 0 || manual ? u"TRUE" : u"FALSE");
        return;
      }
      case kPubPageOrder:
        cfx::Put(out, item->Sel != 0 ? u"BackToFront" : u"FrontToBack");
        return;
      case DMPUB_COPIES_COLLATE:
        cfx::Put(out, Number(item->Sel));
        return;
      case DMPUB_FORMNAME: {
        LPWSTR name = nullptr, paper = nullptr;
        // The display name is needed first, as the keyword is found by it; "PageSize" is tried
        // only when "PaperSize" does not know the name.
        if (GetCurrentOptionDisplayName(p, DMPUB_FORMNAME, &name) == kOptionDone &&
            (GetOptionKeywordByDisplayName(p, u"PaperSize", name, &paper) == kOptionDone ||
             GetOptionKeywordByDisplayName(p, u"PageSize", name, &paper) == kOptionDone)) {
          std::u16string cut = KvWide(paper);
          // Drops a suffix from the first "~": "A4~1" becomes "A4". Without one, find returns npos
          // and the whole keyword stays.
          cut = cut.substr(0, cut.find(u'~'));
          if (!map.ExportOptionValue(u"PaperSize", cut.c_str(), out)) cfx::Put(out, cut);
        }
        LocalFree(name);
        LocalFree(paper);
        return;
      }
      default:
        break;
    }
  }
  const std::u16string setting = Setting(p, keyword);
  if (setting.empty()) return;
  if (!map.ExportOptionValue(feature, setting.c_str(), out)) cfx::Put(out, setting);
  // Replaces whatever the map gave: the store wants a switch here, and every setting but "None"
  // means on.
  if (cfx::Same(feature, u"StaplerChoice"))
    cfx::Put(out, KvNameEquals(setting, u"None") ? u"FALSE" : u"TRUE");
}

void COemUI::ExportCfxIfExplorerHost(LPCWSTR part) {
  WCHAR path[260] = {};
  GetModuleFileNameW(nullptr, path, 260);
  // A path too long for the buffer may come back without a terminator.
  path[259] = 0;
  const std::u16string full = KvWide(path);
  // The host's name is what follows the last separator; a path without one is compared whole.
  const size_t cut = full.find_last_of(u"\\,/");
  const std::u16string host = cut == std::u16string::npos ? full : full.substr(cut + 1);
  if (KvNameEquals(host, u"explorer.exe")) ExportCfxConfiguration(part);
}

void COemUI::ExportCfxConfiguration(LPCWSTR partText) {
  OEMCUIPPARAM* p = fFeatureRules.sheetParam;
  if (!p || !partText) return;
  LPWSTR flag = nullptr;
  // Only whether the value can be read matters, not its text. Either of the two flags is enough to
  // go on.
  const bool exist = ReadPrinterDataString(p->hPrinter, u"CFXExist", &flag);
  LocalFree(flag);
  flag = nullptr;
  const bool exportOnly = ReadPrinterDataString(p->hPrinter, u"CFXExportOnly", &flag);
  LocalFree(flag);
  if (!exist && !exportOnly) return;
  CfxLibrary library(p->hPrinter, true);
  if (!library.bound) return;
  const CfxEntryTable& e = library.entries;
  // Its result is ignored, while the registration that follows must return 0 before an export is
  // started.
  e.DllUnregisterServer();
  if (e.DllRegisterServer() != 0) return;
  if (e.CFXStartExport(p->pPrinterName, u"CFX_DRIVER", 1) != 1) return;
  const std::u16string part = KvWide(partText);
  // Empty values never reach the store. True means the store took the value, which the accessory
  // loop uses to stop.
  const auto set = [&](const std::u16string& feature, LPCWSTR value) {
    return value[0] && e.CFXSetExport(feature.c_str(), value) == 1;
  };
  if (part == u"Physical/") {
    e.CFXSetContextPRV(u"factory/physical/");
    cfx::ListBuffer list;
    const int listed = e.CFXEnumFeatures(u"", list.Out());
    // The features are listed from the factory context but set in the current one, so the switch
    // comes after the listing and before the first set.
    e.CFXSetContextPRV(u"current/physical/");
    if (listed == 1) {
      cfx::Walk(e, list, [&](const std::u16string& feature) {
        WCHAR value[kCfxTextChars] = {};
        if (!KvNameEquals(feature, u"AccessoryOutputBins")) {
          PhysicalExportValue(this, p, feature.c_str(), value);
          set(feature, value);
          return;
        }
        // Several product numbers can stand for one accessory: each is
        // offered until the store takes one.
        const std::u16string setting = Setting(p, u"AccessoryOutputBins");
        int row = -1;
        for (int start = 0;; start = row + 1) {
          // Restored on every round, because the previous one replaced the setting with a product
          // number. The search resumes after the row last found: a match in row 2 continues at row
          // 3.
          cfx::Put(value, setting);
          if (!fCfxItemMap.ExportAccessoryValue(value, start, &row)) break;
          if (set(feature, value)) break;
        }
      });
    }
  } else if (part == u"Printing/") {
    e.CFXSetContextPRV(u"factory/Printing/");
    cfx::ListBuffer list;
    const int listed = e.CFXEnumFeatures(u"", list.Out());
    e.CFXSetContextPRV(u"current/Printing/");
    const auto exportOne = [&](const std::u16string& feature) {
      WCHAR value[kCfxTextChars] = {};
      PrintingExportValue(this, p, feature.c_str(), value);
      set(feature, value);
    };
    if (listed == 1) {
      // Goes down three levels: feature, sub-feature, item. Each level keeps its own list buffer,
      // as walking a list hands its tokens out of that buffer.
      cfx::Walk(e, list, [&](const std::u16string& feature) {
        exportOne(feature);
        cfx::ListBuffer subs;
        // Leaves before the context has moved, so there is nothing to restore on this path.
        if (!cfx::SubFeatures(e, feature.c_str(), &subs)) return;
        e.CFXSetContextRelative(feature.c_str());
        cfx::Walk(e, subs, [&](const std::u16string& sub) {
          exportOne(sub);
          cfx::ListBuffer items;
          if (!cfx::SubFeatures(e, sub.c_str(), &items)) return;
          e.CFXSetContextRelative(sub.c_str());
          cfx::Walk(e, items, exportOne);
          // Returns to the parent feature, so that the next sub-feature is looked up beneath it
          // and not beneath this one.
          e.CFXSetContext((part + feature).c_str());
        });
        e.CFXSetContext(part.c_str());
      });
    }
  }
  // The size is in bytes and includes the terminator: five letters and a zero. It is written for
  // either part, even when no feature was listed.
  SetPrinterDataW(p->hPrinter, const_cast<LPWSTR>(u"Stale"), REG_SZ,
                  reinterpret_cast<LPBYTE>(const_cast<char16_t*>(u"False")), 6 * sizeof(WCHAR));
  // Closes the export begun by CFXStartExport; nothing between the two returns from this method,
  // and a new early exit would have to call it too.
  e.CFXEndExport();
}
