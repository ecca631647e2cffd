// Tests: the whole document sheet opened headless, as the driver opens it,
// on the printer "Office": the sheet's record over a public part and the
// plug-in's block, the driver's items, and the sheet's function that hands
// them to the plug-in. A test sets the user's gestures with
// kvwin::SetSheetWindowUser and runs the sheet.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "oem/oemui/oemui.h"
#include "oem/oemui/pages/pagetest.h"
#include "oem/oemui/testitems.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/privateheap.h"
#include "platform/win32/window/compstui.h"
#include "testing/testmachine.h"

void RegisterOemUiResources();

namespace pagetest {

class DocumentSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fPrinter = OpenOfficePrinter();
    ASSERT_NE(fPrinter, nullptr);
    RegisterOemUiResources();
    // An installed printer: the sheet shows itself rather than apply itself.
    DWORD installed = 0;
    SetPrinterDataW(fPrinter, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD,
                    reinterpret_cast<BYTE*>(&installed), 4);
    fHeap = HeapCreate(0, 0, 0);
    // The block of a PCL 5 printer on the system's own print processor:
    // portrait, one-sided, one page a sheet at 100 %, on Letter.
    StampDevmode(&fDm);
    fDm.printPathLevel = 3;
    fDm.pdlType = 2;
    fDm.orientation = 1;
    fDm.duplex = 1;
    fDm.nupChoice = 1;
    fDm.scalePercent = 100;
    fDm.sheetOpened = 1;
    fPublic.dmPaperSize = 1;
    FillSheetRecord(&fParam, fPrinter, u"Office", fHeap, &fPublic, &fDm);
  }
  void TearDown() override {
    kvwin::SetSheetWindowUser(nullptr);
    HeapDestroy(fHeap);
    ClosePrinter(fPrinter);
    sCurrent = nullptr;
  }
  // The driver's items of the sheet, over the sheet's block.
  void UseItems(std::vector<KvUniFeature> features, std::vector<KvUniSetting> settings = {}) {
    fItems = std::make_unique<KvUniItems>(std::move(features), std::vector<KvUniConstraint>{},
                                          std::move(settings));
    fItems->Param()->pOEMDM = &fDm;
  }
  // Opens the sheet on a working copy of the block as it stands; it ends
  // when the user's gestures press a button.
  void RunSheet() {
    fUi.FeatureRules().workingDevmode = fDm;
    fUi.FeatureRules().sheetParam = fItems->Param();
    sCurrent = this;
    DWORD result = 0;
    CommonPropertySheetUIW(nullptr, &Function, 0, &result);
    kvwin::SetSheetWindowUser(nullptr);
  }
  static LONG Function(PROPSHEETUI_INFO* info, LPARAM lParam) {
    DocumentSheetTest* t = sCurrent;
    const LPARAM param = SheetArgument(*info, lParam, &t->fParam);
    const HRESULT hr = t->fUi.DocumentPropertySheets(info, param);
    return SUCCEEDED(hr) ? static_cast<LONG>(info->Result) : 0;
  }

  static inline DocumentSheetTest* sCurrent = nullptr;
  KvFreshMachine fMachine;
  HANDLE fPrinter = nullptr;
  HANDLE fHeap = nullptr;
  std::unique_ptr<KvUniItems> fItems;
  COemUI fUi;
  OemPrivateDevmode fDm{};
  DEVMODEW fPublic{};
  OEMUIPSPARAM fParam{};
};

}  // namespace pagetest
