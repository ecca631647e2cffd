// The document sheet's working device mode brought up to date when the
// sheet is built: the print path, the groups from the sheet's device mode,
// the custom job name's automatic text and the rules' starting snapshots;
// and the printer's XML helper file loaded at the same time.
#include <cstring>
#include <vector>

#include "oem/oemui/oemui.h"
#include "oem/oemui/optitems.h"
#include "oem/shared/oemhelper.h"
#include "platform/spool/printprocessor.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"

namespace {

constexpr UINT kIdsAutomatic = 3058;
constexpr DWORD kAttributeDirect = 0x2, kAttributeRawOnly = 0x1000;

// Changes only the ASCII letters a to z; other characters pass through, and the length stays the
// same, which the port copy in DetectPrintPath relies on.
std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

}  // namespace

// The in-use flag is cleared before anything can fail, so a missing option, an empty name, an
// unbuilt path or a failed load leaves it at 0.
void COemUI::LoadXmlHelperFile() {
  OEMCUIPPARAM* p = fFeatureRules.sheetParam;
  if (!p) return;
  fXmlFileInUse = 0;
  LPWSTR* names = nullptr;
  DWORD count = 0;
  std::u16string name;
  if (GetOptionDisplayNames(p, u"KVXMLFileUsed", &names, &count) == kOptionDone && count &&
      names[0])
    name = KvWide(names[0]);
  // The name was copied out above, so the list can go before the early return, on success and
  // failure alike.
  OemHelper().FreeStringList(reinterpret_cast<void**>(names), count);
  if (name.empty()) return;
  DRIVER_INFO_3W* info = nullptr;
  std::u16string path;
  const bool built = OemHelper().GetPrinterDriverInfo3(p->hPrinter, nullptr, nullptr, &info) &&
                     info->pDriverPath &&
                     HelperFilePathInDriverFolder(info->pDriverPath, name.c_str(), &path);
  LocalFree(info);
  // The rules' headings and preset names come from the plug-in's strings.
  fXmlRules.strings.hStringLibrary = fStringLibrary;
  // The string library is set even when no path was built; only a load that returns 1 counts as a
  // file in use.
  if (built && fXmlRules.file.Load(path.c_str()) == 1) fXmlFileInUse = 1;
}

// Writes its results into dm and reads the printer from fPrinterContext, which must be filled
// first. For example, kvprintproc.dll on LPT1: with no attributes gives processor 1 and level 3;
// the same processor on FILE: gives level 1.
void COemUI::DetectPrintPath(OemPrivateDevmode* dm) {
  if (!fFeatureRules.sheetParam || !dm) return;
  PrinterContext& c = fPrinterContext;
  const std::u16string processorFile = KvWide(c.fPrintProcessorFile);
  dm->printProcessor = KvNameEquals(processorFile, u"kvprintproc.DLL") ? 1
                       : KvNameEquals(processorFile, u"WINPRINT.DLL")  ? 2
                                                                       : 3;
  DWORD datatypes = 0;
  if (c.fServerName && c.fServerName[0] && c.fPrintProcessor) {
    // The first call passes no buffer and only learns the size. The count is then zeroed, so it
    // comes from the second call alone.
    DWORD needed = 0;
    EnumPrintProcessorDatatypesW(c.fServerName, c.fPrintProcessor, 1, nullptr, 0, &needed,
                                 &datatypes);
    std::vector<BYTE> buffer(needed);
    datatypes = 0;
    if (needed)
      EnumPrintProcessorDatatypesW(c.fServerName, c.fPrintProcessor, 1, buffer.data(), needed,
                                   &needed, &datatypes);
  }
  // The port is kept upper-cased, as the print path reads it.
  const std::u16string port = Upper(KvWide(c.fPortName));
  // Copies no terminator: the upper-cased text is as long as the old one, so the terminator
  // already there still ends it.
  std::copy(port.begin(), port.end(), c.fPortName);
  // One of these is enough for level 1. Exactly one datatype counts; 0, the value when no server
  // is named, does not.
  const bool direct = port.find(u"FILE:") != std::u16string::npos ||
                      (c.fAttributes & (kAttributeDirect | kAttributeRawOnly)) != 0 ||
                      dm->printProcessor == 3 || datatypes == 1;
  dm->printPathLevel = direct ? 1 : dm->printProcessor == 2 ? 2 : 3;
}

void COemUI::RefreshWorkingDevmode() {
  OEMCUIPPARAM* p = fFeatureRules.sheetParam;
  if (!p || !p->pOEMDM) return;
  auto* sheet = static_cast<OemPrivateDevmode*>(p->pOEMDM);
  OemPrivateDevmode& working = fFeatureRules.workingDevmode;
  const DEVMODEW* in = p->pPublicDM;
  const OemHelper helper;
  // Runs on the sheet's record before the copy below, which takes the print path over to the
  // working device mode with the other leading words.
  DetectPrintPath(sheet);
  std::memcpy(&working, sheet, 11 * sizeof(DWORD));
  helper.OemDevModeMergeLayout(&working, in, sheet);
  helper.OemDevModeMergeColor(&working, in, sheet);
  fFeatureRules.BuildTintwiseSnapshotList();
  helper.OemDevModeMergeEffects(&working, in, sheet);
  helper.OemDevModeMergeFinishing(&working, in, sheet);
  // An empty job name is filled in the sheet's own record, ahead of the remaining merges, so that
  // the working copy receives it too. A name the user typed is left alone.
  if (OemFieldText(sheet->jobName).empty()) {
    WCHAR text[kUiTextChars] = {};
    const std::u16string automatic =
        fFeatureRules.LoadResString(kIdsAutomatic, text) ? KvWide(text) : u"<Automatic>";
    OemSetFieldText(sheet->jobName, automatic);
  }
  helper.OemDevModeMergePaper(&working, in, sheet);
  helper.OemDevModeMergeJobStorage(&working, in, sheet);
  helper.OemDevModeMergeMarginPairs(&working, in, sheet);
  fFeatureRules.SnapshotFeatureSelections();
  fFeatureRules.ForceSimplexWithoutDuplex(&working, in, nullptr);
  fFeatureRules.AdjustDevmodeForPaper(&working, &fPrinterContext);
}
