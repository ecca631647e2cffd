// Apply on the document sheet: every present page's groups are merged into
// the sheet's private device mode, and the user's job-storage dialog
// choice is kept per user.
#include <cstring>

#include "oem/oemui/oemui.h"
#include "oem/shared/oemhelper.h"
#include "platform/win32/base/wstr.h"

namespace {

constexpr char16_t kShowJobStorageDlg[] = u"ShowJobStorageDlg";

}  // namespace

void COemUI::CommitPaperGroup(OemPrivateDevmode* out, const DEVMODEW* in) {
  OemHelper().OemDevModeMergePaper(out, in, &fPaperQualityPage.Groups());
}

void COemUI::CommitLayoutGroups(OemPrivateDevmode* out, const DEVMODEW* in) {
  const OemHelper helper;
  helper.OemDevModeMergeLayout(out, in, &fFinishingPage.Groups());
  helper.OemDevModeMergeFinishing(out, in, &fFinishingPage.Groups());
}

void COemUI::CommitEffectsGroup(OemPrivateDevmode* out, const DEVMODEW* in) {
  OemHelper().OemDevModeMergeEffects(out, in, &fEffectsPage.Groups());
}

void COemUI::CommitJobStorageGroup(OemPrivateDevmode* out, const DEVMODEW* in) {
  OemHelper().OemDevModeMergeJobStorage(out, in, &fDestinationPage.Groups());
}

void COemUI::CommitColorGroup(OemPrivateDevmode* out, const DEVMODEW* in) {
  OemHelper().OemDevModeMergeColor(out, in, &fColorPage.Groups());
}

void COemUI::CommitPageSettings() {
  OEMUIPSPARAM* sheet = fDocumentSheet;
  if (!sheet || !sheet->pOEMDM) return;
  auto* out = static_cast<OemPrivateDevmode*>(sheet->pOEMDM);
  const DEVMODEW* in = sheet->pPublicDM;
  const OemHelper helper;
  // After each group: the rules' snapshot again, and on a printer that may
  // not retain jobs the user name the Destination page keeps.
  const auto merged = [&] {
    fFeatureRules.SnapshotFeatureSelections();
    if (!helper.JobRetentionAllowed(out))
      std::memcpy(out->jobUserName, fDestinationPage.Groups().jobUserName, sizeof out->jobUserName);
  };
  CommitPaperGroup(out, in);
  merged();
  CommitLayoutGroups(out, in);
  merged();
  if (out->printPathLevel == 3) {
    CommitEffectsGroup(out, in);
    merged();
    if (fEffectsPage.WatermarkListChanged()) fEffectsPage.SaveWatermarkPool();
  }
  if (fFeatureRules.HasOutputBinFeature(out) || out->jobRetentionInstalled) {
    CommitJobStorageGroup(out, in);
    merged();
    std::u16string guid;
    if (helper.ReadUserGuid(sheet->hPrinter, &guid)) {
      const BYTE show = fDestinationPage.ShowJobStorageDialog() ? 1 : 0;
      helper.WritePerUserValue(guid.c_str(), kShowJobStorageDlg, &show, 1);
    }
  }
  if (out->colorMode == 2) {
    CommitColorGroup(out, in);
    merged();
  }
  fQuickSets.UpdateCurrentName(&fFeatureRules.workingDevmode);
  std::memcpy(out->quickSetName, fFeatureRules.workingDevmode.quickSetName,
              sizeof out->quickSetName);
}
