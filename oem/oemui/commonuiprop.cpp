// The driver's two sheet-building calls: how many option items the plug-in
// adds to the driver's tree, then the items, with the driver items the
// plug-in's pages replace hidden and the private device mode brought up to
// date with the printer's device class.
#include <cstring>

#include "oem/oemui/oemoperations.h"
#include "oem/oemui/oemui.h"
#include "oem/oemui/optitems.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/wstr.h"

namespace {

constexpr DWORD kDocumentItemCount = 3;
constexpr DWORD kPubPageOrder = 17;

void FillDocumentSheet(COemUI* ui, OEMCUIPPARAM* p) {
  CFeatureRules& rules = ui->FeatureRules();
  auto* dm = static_cast<OemPrivateDevmode*>(p->pOEMDM);
  if (dm) rules.NormalizeNoneWatermark(dm);
  for (DWORD id :
       {DWORD{DMPUB_ORIENTATION}, DWORD{DMPUB_DUPLEX}, kPubPageOrder, DWORD{DMPUB_FORMNAME}})
    HideOptItemByDMPubId(p, id, -1);
  rules.ReadDeviceClassOptions();
  rules.HideDriverItems();
  if (dm && dm->pdlType == PDL_PS)
    rules.ApplyFeatureHelpIndexes(ui->ItemExtension(), OEMCUIP_DOCPROP);
  OPTITEM* item = nullptr;
  if (dm && dm->colorMode == 2 && FindOptItemByKeyword(p, u"KVTintwise", &item) == kOptionDone)
    rules.BuildTintwiseList();
}

void FillDeviceSheet(COemUI* ui, OEMCUIPPARAM* p) {
  CFeatureRules& rules = ui->FeatureRules();
  rules.ReadPdlType();
  const bool postScript = rules.pdlType == PDL_PS;
  if (postScript) rules.ApplyFeatureHelpIndexes(ui->ItemExtension(), OEMCUIP_PRNPROP);
  rules.HideDeviceItems();
  rules.WriteCombinedMediaStatus();
  if (!postScript) rules.HideOversizedTrayForms();
  p->cOEMOptItems = 0;
}

}  // namespace

BOOL COemUI::EnsureStringLibrary(LPCWSTR printerName) {
  if (!fStringLibrary) {
    CUiHelper loader;
    if (loader.LoadStringLibrary(printerName)) fStringLibrary = loader.hStringLibrary;
  }
  fFeatureRules.hStringLibrary = fStringLibrary;
  return fStringLibrary != nullptr;
}

BOOL OemCommonUIProp(COemUI* ui, DWORD mode, OEMCUIPPARAM* p) {
  if (!ui || !p || (mode != OEMCUIP_DOCPROP && mode != OEMCUIP_PRNPROP)) return FALSE;
  ui->EnsureStringLibrary(p->pPrinterName);
  CFeatureRules& rules = ui->FeatureRules();
  if (!p->pOEMOptItems) {
    p->cOEMOptItems = mode == OEMCUIP_DOCPROP ? kDocumentItemCount : 0;
    if (mode == OEMCUIP_PRNPROP) rules.sheetParam = p;
    return TRUE;
  }
  rules.sheetParam = p;
  rules.devmode = static_cast<OemPrivateDevmode*>(p->pOEMDM);
  if (mode == OEMCUIP_DOCPROP)
    FillDocumentSheet(ui, p);
  else
    FillDeviceSheet(ui, p);
  return TRUE;
}
