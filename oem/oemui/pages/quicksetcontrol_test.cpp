// The Quick Sets control driven as a user drives it, on a test tab that
// carries the four controls and passes their commands on as a document
// tab does: typing, Save with its name dialog, the messages, Delete,
// choosing a set and the name written at apply time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/pages/poolstore.h"
#include "oem/oemui/pages/testpools.h"
#include "oem/oemui/quicksets.h"
#include "oem/oemui/testitems.h"
#include "oem/shared/oemdevmode.h"
#include "platform/outside/kvsvctab.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/gdi.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/messagebox.h"
#include "platform/win32/window/winuser.h"
#include "support/lebytes.h"

// The plug-in module's resources, entered into the program's own module.
void RegisterOemUiResources();

namespace {

// The LoadLibraryExW path in SetUp spells out the same folder, so the two must change together.
constexpr char16_t kDriverDir[] = u"C:\\drivers\\3";
constexpr char16_t kPrompt[] = u"Type new Quick Set name here";
// The leading space is part of the name, and exact comparisons fail without it.
constexpr char16_t kDefault[] = u" Default Print Settings";

constexpr WORD kComboDropDown = 7;  // CBN_DROPDOWN
// The window procedure has no other way to reach the fixture's object. While this is null,
// commands go to DefWindowProcW.
CQuickSets* gSets = nullptr;

HWND Item(HWND tab, int id) { return GetDlgItem(tab, id); }

// The tab's procedure: what every document tab does with the controls.
LRESULT TabProc(HWND tab, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COMMAND || !gSets) return DefWindowProcW(tab, message, wParam, lParam);
  HWND combo = Item(tab, kQuickSetComboId), save = Item(tab, kQuickSetSaveId),
       del = Item(tab, kQuickSetDeleteId);
  const WORD id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == kQuickSetSaveId && code == BN_CLICKED)
    gSets->SaveSet(tab, combo, save, del, gSets->Working(), FALSE);
  else if (id == kQuickSetDeleteId && code == BN_CLICKED)
    gSets->DeleteSet(tab, combo, save, del);
  else if (id == kQuickSetComboId && code == CBN_SELCHANGE)
    gSets->ApplySelectedSet(tab, combo, save, del, nullptr);
  else if (id == kQuickSetComboId && code == CBN_EDITCHANGE)
    gSets->OnEditChange(combo, save, del);
  else if (id == kQuickSetComboId && code == kComboDropDown)
    SetComboDroppedWidth(combo);
  return 0;
}

// SetUp prepares the printer, the string module and a tab with its controls, but does not load the
// pool. Open does that, so a case can first write stored sets or change fDm.
class QuickSetControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each case starts on a machine of its own.
    KvMachine::Get().Reset();
    RegisterOemUiResources();
    fPrinter = OpenOfficePrinter();
    ASSERT_NE(fPrinter, nullptr);
    KvInstallSvcTabModule(kDriverDir);
    // Loaded only for its strings: with this flag the module's entry point does not run.
    fLibrary =
        LoadLibraryExW(u"C:\\drivers\\3\\kvsvctab.DLL", nullptr, DONT_RESOLVE_DLL_REFERENCES);
    fItems = std::make_unique<KvUniItems>(
        std::vector<KvUniFeature>{Feature("OutputBin", DMPUB_NONE, {"Upper", "Lower"}),
                                  Feature("", DMPUB_COPIES_COLLATE, {"0", "1", "2", "3"}, 1)},
        std::vector<KvUniConstraint>{}, std::vector<KvUniSetting>{});
    // The record points into the fixture's own members, so a change a case makes to fDm is seen
    // through it without another call.
    OEMCUIPPARAM* p = fItems->Param();
    p->hPrinter = fPrinter;
    p->pPrinterName = fName.data();
    p->pOEMDM = &fDm;
    fDm.orientation = 1;
    fDm.duplex = 1;
    WNDCLASSW tabClass{};
    tabClass.lpfnWndProc = TabProc;
    tabClass.lpszClassName = u"QuickSetsTab";
    RegisterClassW(&tabClass);
    fTab =
        CreateWindowExW(0, u"QuickSetsTab", u"", 0, 0, 0, 400, 300, nullptr, 0, nullptr, nullptr);
    const struct {
      const char16_t* cls;
      int id;
      DWORD style;
    } controls[] = {{u"Button", kQuickSetGroupId, 0},
                    {u"ComboBox", kQuickSetComboId, CBS_DROPDOWN | CBS_SORT | 0x0040},
                    {u"Button", kQuickSetSaveId, 0},
                    {u"Button", kQuickSetDeleteId, 0},
                    {u"ListBox", 370, LBS_SORT}};
    for (const auto& c : controls)
      CreateWindowExW(0, c.cls, u"", WS_CHILD | c.style, 0, 0, 100, 20, fTab,
                      static_cast<uintptr_t>(c.id), nullptr, nullptr);
  }
  // gSets is cleared before the object it points to is destroyed, because destroying the window
  // could still send the tab messages. The dialog hook, the message box records and the write
  // failure live outside the fixture and would leak into the next case.
  void TearDown() override {
    gSets = nullptr;
    fSets.reset();
    kvwin::SetDialogIdleHook(nullptr);
    kvwin::ResetMessageBoxes();
    KvSpoolFailDataWritesAfter(-1);
    DestroyWindow(fTab);
    FreeLibrary(fLibrary);
    KvRemoveSvcTabModule(kDriverDir);
    ClosePrinter(fPrinter);
  }
  // The sheet opens: the pool loads and the tab fills its controls.
  CQuickSets& Open() {
    // The order matters: the string library and the record are in place before Initialize, and the
    // combo box is filled only once the pool is loaded and the controls are set up.
    fSets = std::make_unique<CQuickSets>();
    gSets = fSets.get();
    fSets->hStringLibrary = fLibrary;
    fSets->TakeRecord(fItems->Param());
    fSets->Initialize(nullptr, nullptr);
    fSets->InitControls(fTab);
    fSets->FillCombo(Combo(), Save(), Delete());
    return *fSets;
  }
  HWND Combo() { return Item(fTab, kQuickSetComboId); }
  HWND Save() { return Item(fTab, kQuickSetSaveId); }
  HWND Delete() { return Item(fTab, kQuickSetDeleteId); }
  std::u16string ComboText() { return kvwin::WindowText(Combo()); }
  std::vector<std::u16string> ComboItems() {
    std::vector<std::u16string> items;
    for (LRESULT i = 0; i < SendMessageW(Combo(), CB_GETCOUNT, 0, 0); ++i) {
      // Large enough for the longest name that can be saved, 81 characters and a null.
      WCHAR text[100] = {};
      SendMessageW(Combo(), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      items.push_back(KvWide(text));
    }
    return items;
  }
  // What the user does in the name dialog when it opens.
  void AnswerNameDialog(std::vector<std::u16string> typed, bool ok) {
    // Must be called before the click on Save. The name dialog is modal, so the click returns only
    // after this hook has typed the texts and pressed a button.
    fOkStates.clear();
    // The texts are captured by value since the hook runs after this function has returned. It
    // stays installed until another one replaces it or TearDown removes it.
    kvwin::SetDialogIdleHook([this, typed, ok](HWND dialog) {
      for (const std::u16string& t : typed) {
        kvwin::TypeText(dialog, kQuickSetNameEditId, t);
        fOkStates.push_back(IsWindowEnabled(GetDlgItem(dialog, IDOK)) != 0);
      }
      fDialogCaption = kvwin::WindowText(dialog);
      kvwin::ClickButton(dialog, ok ? IDOK : IDCANCEL);
    });
  }
  // Reads the printer's data and not the pool, so it shows what was really stored.
  std::vector<std::u16string> StoredNames() { return StoredSetNames(fPrinter); }
  // The buffer starts at zero, so a counter that was never written reads as 0.
  DWORD Counter() {
    BYTE value[4] = {};
    DWORD type = 0, needed = 0;
    GetPrinterDataExW(fPrinter, kPresetRootKey, kPresetMaxIndexValue, &type, value, 4, &needed);
    return LoadU32(value);
  }
  std::u16string fName = u"Office";
  HANDLE fPrinter = nullptr;
  HMODULE fLibrary = nullptr;
  std::unique_ptr<KvUniItems> fItems;
  std::unique_ptr<CQuickSets> fSets;
  OemPrivateDevmode fDm{};
  HWND fTab = nullptr;
  std::vector<bool> fOkStates;
  std::u16string fDialogCaption;
};

TEST_F(QuickSetControlTest, SaveFromThePromptAsksForANameAndStoresTheSet) {
  Open();
  // With nothing stored the box shows the prompt text, and UpdateButtons finds no set in force:
  // Save on, Delete off.
  EXPECT_EQ(ComboText(), kPrompt);
  EXPECT_TRUE(IsWindowEnabled(Save()));
  EXPECT_FALSE(IsWindowEnabled(Delete()));
  EXPECT_EQ(kvwin::WindowText(Item(fTab, kQuickSetSaveId)), u"&Save");

  // A cancelled name dialog stores nothing.
  AnswerNameDialog({u"Memo"}, false);
  // The prompt text is still currentName, so SaveSet goes to the name dialog instead of storing.
  kvwin::ClickButton(fTab, kQuickSetSaveId);
  EXPECT_TRUE(StoredNames().empty());
  EXPECT_FALSE(fSets->selected);

  AnswerNameDialog({u"", u"   ", u" Memo "}, true);
  kvwin::ClickButton(fTab, kQuickSetSaveId);
  // One state for each typed text: empty and three spaces leave OK off, " Memo " turns it on.
  EXPECT_EQ(fOkStates, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(fDialogCaption, u"Print Task Quicksets");
  // The spaces around the name are stored with it, and the first set takes index 0.
  EXPECT_EQ(StoredNames(), (std::vector<std::u16string>{u"PresetPool:0= Memo "}));
  // The counter holds the next free index, so it is 1 after index 0 was used.
  EXPECT_EQ(Counter(), 1u);
  EXPECT_EQ(ComboItems(), (std::vector<std::u16string>{u" Memo "}));
  EXPECT_EQ(ComboText(), u" Memo ");
  EXPECT_TRUE(fSets->selected);
  EXPECT_FALSE(IsWindowEnabled(Save()));  // a user set in force
  EXPECT_TRUE(IsWindowEnabled(Delete()));

  // A name that differs only in case is a new set; the same name replaces
  // the set under its own value name after a Yes.
  kvwin::TypeText(fTab, kQuickSetComboId, u" MEMO ");
  // Typing dropped the selection, which turns Save back on after the saved set had switched it
  // off.
  EXPECT_TRUE(IsWindowEnabled(Save()));
  kvwin::ClickButton(fTab, kQuickSetSaveId);
  EXPECT_EQ(StoredNames().size(), 2u);
  kvwin::TypeText(fTab, kQuickSetComboId, u" Memo ");
  kvwin::QueueMessageBoxAnswer(IDYES);
  kvwin::ClickButton(fTab, kQuickSetSaveId);
  // The records were not reset in this case, so a count of one also proves that saving " MEMO "
  // asked nothing.
  ASSERT_EQ(kvwin::MessageBoxRecords().size(), 1u);
  EXPECT_EQ(kvwin::MessageBoxRecords()[0].type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(StoredNames(),
            (std::vector<std::u16string>{u"PresetPool:0= Memo ", u"PresetPool:1= MEMO "}));
  // Still 2, since replacing a set uses up no index.
  EXPECT_EQ(Counter(), 2u);
}

TEST_F(QuickSetControlTest, TheMessagesRefuseWhatCannotBeSaved) {
  // The default set is read-only; the 25th set fills the pool.
  for (int i = 0; i < 25; ++i) {
    QuickSet s;
    // The default set and "Set 1" to "Set 24" make 25 in all.
    s.name = i == 0 ? kDefault : u"Set " + KvFromUtf8(std::to_string(i));
    // The records are written straight to the printer's data before Open, as if an earlier session
    // had saved them.
    const std::vector<BYTE> record = SerializeQuickSet(&s);
    SetPrinterDataExW(fPrinter, kPresetPoolKey, PoolValueName(kPresetPoolValue, i).c_str(),
                      REG_BINARY, record.data(), static_cast<DWORD>(record.size()));
  }
  Open();
  struct Case {
    const char16_t* typed;
    UINT type;
    const char16_t* start;
  };
  // The pool is full in both cases, yet the default name gets the read-only message: that check
  // comes before the one for the limit.
  const Case cases[] = {
      {kDefault, MB_OK | MB_ICONERROR, u"A Print Task Quick Set with that name already exists and"},
      {u"New one", MB_OK | MB_ICONWARNING, u"The maximum number"},
  };
  for (const Case& c : cases) {
    kvwin::ResetMessageBoxes();
    kvwin::TypeText(fTab, kQuickSetComboId, c.typed);
    kvwin::ClickButton(fTab, kQuickSetSaveId);
    ASSERT_EQ(kvwin::MessageBoxRecords().size(), 1u) << KvToUtf8(c.typed);
    EXPECT_EQ(kvwin::MessageBoxRecords()[0].type, c.type);
    // Searching backwards from position 0 finds the text only at the very start, so this tests the
    // beginning of the message.
    EXPECT_EQ(kvwin::MessageBoxRecords()[0].text.rfind(c.start, 0), 0u);
    EXPECT_EQ(kvwin::MessageBoxRecords()[0].caption, u"Print Task Quicksets");
    EXPECT_FALSE(fSets->selected);
  }
  EXPECT_EQ(StoredNames().size(), 25u);

  // With room, a reserved name in any language or case is refused.
  kvwin::ChooseListItem(fTab, kQuickSetComboId, u"Set 3");
  // The answer is queued before the click because the message box is already closed again when the
  // click returns.
  kvwin::QueueMessageBoxAnswer(IDOK);
  kvwin::ClickButton(fTab, kQuickSetDeleteId);
  // 24 sets are below the limit, so the saves below get past that check and reach the one for
  // reserved names.
  EXPECT_EQ(StoredNames().size(), 24u);
  // Neither text equals the prompt exactly, so no name dialog opens and both names go through the
  // checks.
  for (const char16_t* reserved :
       {u" standarddruckeinstellungen", u"TYPE NEW QUICK SET NAME HERE"}) {
    kvwin::ResetMessageBoxes();
    kvwin::TypeText(fTab, kQuickSetComboId, reserved);
    kvwin::ClickButton(fTab, kQuickSetSaveId);
    ASSERT_EQ(kvwin::MessageBoxRecords().size(), 1u);
    EXPECT_EQ(kvwin::MessageBoxRecords()[0].text.rfind(u"This name can not be saved", 0), 0u);
    // The refused name stays in the box for the user to change.
    EXPECT_EQ(ComboText(), reserved);
  }
  EXPECT_EQ(StoredNames().size(), 24u);
}

TEST_F(QuickSetControlTest, AStoreThatFailsSaysSoAndChangesNothing) {
  Open();
  kvwin::TypeText(fTab, kQuickSetComboId, u"Lost");
  // With 0 the very next write fails; -1 switches the failure off again before the results are
  // checked.
  KvSpoolFailDataWritesAfter(0);
  kvwin::ClickButton(fTab, kQuickSetSaveId);
  KvSpoolFailDataWritesAfter(-1);
  ASSERT_EQ(kvwin::MessageBoxRecords().size(), 1u);
  EXPECT_EQ(
      kvwin::MessageBoxRecords()[0].text.rfind(u"The Print Task Quick Set could not be saved", 0),
      0u);
  // Nothing was added before the failed write, so the pool, the list and the selection are as they
  // were.
  EXPECT_TRUE(fSets->sets.empty());
  EXPECT_TRUE(ComboItems().empty());
  EXPECT_FALSE(fSets->selected);
  // SaveSet put the counter back to its value from before the write.
  EXPECT_EQ(fSets->printerIndex, 0u);
}

TEST_F(QuickSetControlTest, DeletingTheLastUserSetKeepsTheCounter) {
  Open();
  kvwin::TypeText(fTab, kQuickSetComboId, u"Only");
  // A typed name is used as it is, so no name dialog needs an answer here.
  kvwin::ClickButton(fTab, kQuickSetSaveId);
  ASSERT_EQ(Counter(), 1u);
  // Cancel keeps the set in force.
  kvwin::QueueMessageBoxAnswer(IDCANCEL);
  kvwin::ClickButton(fTab, kQuickSetDeleteId);
  // Save had made the set the selected one, and Cancel in DeleteSet keeps it so.
  EXPECT_TRUE(fSets->selected);
  EXPECT_EQ(StoredNames().size(), 1u);
  kvwin::QueueMessageBoxAnswer(IDOK);
  kvwin::ClickButton(fTab, kQuickSetDeleteId);
  EXPECT_EQ(kvwin::MessageBoxRecords().back().type, MB_OKCANCEL | MB_ICONWARNING);
  EXPECT_TRUE(StoredNames().empty());
  EXPECT_EQ(ComboText(), kPrompt);
  // With the prompt text as currentName, a further Save would ask for a name again.
  EXPECT_EQ(fSets->currentName, kPrompt);
  EXPECT_TRUE(IsWindowEnabled(Save()));
  EXPECT_FALSE(IsWindowEnabled(Delete()));
  // The index of the deleted set is not given back, so the counter stays at 1 although nothing is
  // stored.
  EXPECT_EQ(Counter(), 1u);
}

TEST_F(QuickSetControlTest, TypingIsLimitedAndSpacesSaveNothing) {
  Open();
  // Opening the list widens it to the widest name, a scroll bar and two edges.
  for (const char16_t* name : {u"A", u"A much longer name of a set"})
    SendMessageW(Combo(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  // The notification is sent by hand, as the combo box would send it on opening its list.
  SendMessageW(fTab, WM_COMMAND, MAKEWPARAM(kQuickSetComboId, kComboDropDown),
               reinterpret_cast<LPARAM>(Combo()));
  HDC dc = GetDC(Combo());
  SIZE longest{};
  // 27 is the number of characters in the text, so it must change along with it.
  GetTextExtentPoint32W(dc, u"A much longer name of a set", 27, &longest);
  ReleaseDC(Combo(), dc);
  // If the text measured zero, the width check below would prove nothing about the names.
  ASSERT_GT(longest.cx, 0);
  EXPECT_EQ(SendMessageW(Combo(), CB_GETDROPPEDWIDTH, 0, 0), longest.cx + 17 + 2 * 2);

  kvwin::TypeText(fTab, kQuickSetComboId, std::u16string(82, u'x'));
  // One character of the 82 is refused by the limit that InitControls sets, and the name taken
  // from the box has the same 81.
  EXPECT_EQ(ComboText().size(), 81u);
  EXPECT_EQ(fSets->currentName.size(), 81u);
  kvwin::TypeText(fTab, kQuickSetComboId, u"   ");
  // Only the buttons follow the blank text; currentName keeps its last value.
  EXPECT_FALSE(IsWindowEnabled(Save()));
  EXPECT_FALSE(IsWindowEnabled(Delete()));
}

TEST_F(QuickSetControlTest, TheDefaultSetAppliedUnchangedWritesItsName) {
  QuickSet def;
  def.name = kDefault;
  def.flags = kQuickSetReadOnly;
  // Set before the capture, so the default set holds the same value that the sheet opens with.
  OemSetFieldText(fDm.wmName, u" [none]");
  {
    CQuickSets capture;
    // A separate object does the capture. It needs only the record, and it is gone before the pool
    // is opened.
    capture.TakeRecord(fItems->Param());
    capture.CaptureSet(fDm, &def);
  }
  const std::vector<BYTE> record = SerializeQuickSet(&def);
  SetPrinterDataExW(fPrinter, kPresetPoolKey, u"PresetPool:0", REG_BINARY, record.data(),
                    static_cast<DWORD>(record.size()));
  // Names a set that is not in the pool, so Open falls back to the prompt text.
  OemSetFieldText(fDm.quickSetName, u"Gone");
  CQuickSets& q = Open();
  EXPECT_EQ(ComboText(), kPrompt);
  q.TakeDevmode(fDm);
  // Choosing the item sends CBN_SELCHANGE through the tab to ApplySelectedSet.
  ASSERT_TRUE(kvwin::ChooseListItem(fTab, kQuickSetComboId, kDefault));
  EXPECT_TRUE(q.selected);
  EXPECT_FALSE(IsWindowEnabled(Save()));  // read-only: both off
  EXPECT_FALSE(IsWindowEnabled(Delete()));

  // A change on a tab drops the selection; changed back, the apply-time
  // test still finds the default set.
  OemPrivateDevmode changed = *q.Working();
  // Only this copy changes; the working settings keep matching the default set.
  changed.printAsGray = 1;
  // Group 1 is compared by ColorDiffers.
  q.CheckTabSettings(changed, Combo(), Save(), Delete(), 1);
  EXPECT_EQ(ComboText(), kPrompt);
  EXPECT_FALSE(q.selected);
  OemPrivateDevmode out = *q.Working();
  q.UpdateCurrentName(&out);
  // Nothing is selected any more, so the name comes from the search for a default set that matches
  // the settings.
  EXPECT_EQ(OemFieldText(out.quickSetName), kDefault);
  out.printAsGray = 1;
  q.UpdateCurrentName(&out);
  // With the field changed the default set no longer matches, and the prompt text written first is
  // what remains.
  EXPECT_EQ(OemFieldText(out.quickSetName), kPrompt);
}

}  // namespace
