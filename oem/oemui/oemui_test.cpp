// The plug-in object: its class object and counts, its interfaces, the
// device-mode stamps and media rules, and the document-event gate.
#include "oem/oemui/oemui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "oem/oemui/oemmodule.h"
#include "oem/oemui/testitems.h"
#include "oem/shared/oemhelper.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/actctx.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "testing/testmachine.h"

namespace {

// {6D6ABF26-9F38-11D1-882A-00C04FB961EC}, the rendering plug-in's class.
constexpr CLSID kRenderClass = {
    0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

// Hands the caller one reference on a plug-in object made through the real class-object path. The
// factory is released before the return because the object does not depend on it; the caller must
// release the object, or the live count stays above zero.
IPrintOemUI2* NewObject() {
  IClassFactory* factory = nullptr;
  EXPECT_EQ(
      OemDllGetClassObject(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
      S_OK);
  IPrintOemUI2* ui = nullptr;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUI2, reinterpret_cast<void**>(&ui)),
            S_OK);
  factory->Release();
  return ui;
}

// Refusals come first, then the two counts that hold the module in memory. The zero counts can
// only hold if objects made earlier in the process have been released.
TEST(OemUiTest, ClassObjectAndCountsBackToZero) {
  // A non-null start value gives the later null check its meaning. The wrong class returns before
  // the pointer is touched; the wrong interface goes through the factory's QueryInterface, which
  // clears it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(OemDllGetClassObject(kRenderClass, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(OemDllGetClassObject(CLSID_OEMUI, IID_IPrintOemUI, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(
      OemDllGetClassObject(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
      S_OK);
  void* ui = nullptr;
  // CreateInstance only compares the outer pointer with null and never calls through it, so any
  // non-null address will do here.
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(&factory), IID_IPrintOemUI2, &ui),
            CLASS_E_NOAGGREGATION);
  // CreateInstance builds the object before asking it for the interface, so a refusal must also
  // destroy what was built. The live count below checks that.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &ui), E_NOINTERFACE);
  EXPECT_EQ(ui, nullptr);
  // The class object is still held at this point, so the zero also shows that it is not counted as
  // a live object.
  EXPECT_EQ(OemLiveObjects(), 0);
  EXPECT_EQ(OemDllCanUnloadNow(), S_OK);

  // A server lock alone, with no object alive, is enough to turn the answer to S_FALSE.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(OemDllCanUnloadNow(), S_FALSE);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUI2, &ui), S_OK);
  factory->Release();
  auto* object = static_cast<IPrintOemUI2*>(ui);
  EXPECT_EQ(OemLiveObjects(), 1);
  EXPECT_EQ(OemDllCanUnloadNow(), S_FALSE);

  void* older = nullptr;
  // The older interface comes back as the same pointer with one more reference, which is why the
  // first Release answers 1 and only the second ends the object.
  ASSERT_EQ(object->QueryInterface(IID_IPrintOemUI, &older), S_OK);
  EXPECT_EQ(older, ui);
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(OemLiveObjects(), 0);
  EXPECT_EQ(OemServerLocks(), 0);
  EXPECT_EQ(OemDllCanUnloadNow(), S_OK);
}

// A driver helper that lives on the test's stack. Its Release never deletes, so the count can
// still be read after the plug-in has let go, and fAnswers decides whether it hands out the driver
// interface at all.
struct Helper final : IPrintOemDriverUI {
  explicit Helper(bool answers) : fAnswers(answers) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = fAnswers && IsEqualIID(riid, IID_IPrintOemDriverUI) ? this : nullptr;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++fRefs; }
  ULONG Release() override { return --fRefs; }
  HRESULT DrvGetDriverSetting(void*, LPCSTR, void*, DWORD, DWORD*, DWORD*) override {
    return E_FAIL;
  }
  HRESULT DrvUpgradeRegistrySetting(HANDLE, LPCSTR, LPCSTR) override { return E_FAIL; }
  HRESULT DrvUpdateUISetting(void*, void*, DWORD, DWORD) override { return E_FAIL; }
  bool fAnswers;
  // One is the test's own hold, so 2 means that the plug-in keeps a reference and 1 that it does
  // not.
  ULONG fRefs = 1;
};

TEST(OemUiTest, PublishDriverInterfaceKeepsTheFirstHelper) {
  Helper refusing(false), first(true), second(true);
  IPrintOemUI2* ui = NewObject();
  EXPECT_EQ(ui->PublishDriverInterface(&refusing), E_FAIL);
  EXPECT_EQ(ui->PublishDriverInterface(&first), S_OK);
  // A second helper is answered with success although the first one stays in use; its count of 1
  // below shows that no reference to it was kept.
  EXPECT_EQ(ui->PublishDriverInterface(&second), S_OK);
  EXPECT_EQ(static_cast<COemUI*>(ui)->DriverHelper(), &first);
  EXPECT_EQ(first.fRefs, 2u);
  EXPECT_EQ(second.fRefs, 1u);
  ui->Release();
  EXPECT_EQ(first.fRefs, 1u);  // released with the object
}

TEST(OemUiTest, MethodsWithoutAnOperationOfTheirOwn) {
  IPrintOemUI2* ui = NewObject();
  // Both DriverEvent calls return the same code, so the last error is what tells them apart: it is
  // cleared before each, and only the call whose final argument is 0 sets ERROR_INVALID_DATA.
  SetLastError(0);
  BYTE info[4] = {};
  EXPECT_EQ(ui->DriverEvent(1, 1, info, 0), E_NOTIMPL);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  SetLastError(0);
  EXPECT_EQ(ui->DriverEvent(1, 1, info, 5), E_NOTIMPL);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(ui->QueryColorProfile(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr),
            E_NOTIMPL);
  EXPECT_EQ(ui->QueryJobAttributes(nullptr, nullptr, 1, nullptr), E_NOTIMPL);
  EXPECT_EQ(ui->HideStandardUI(1), E_NOTIMPL);
  EXPECT_EQ(ui->DevQueryPrintEx(nullptr, nullptr, nullptr, nullptr), S_OK);
  // The font installer's feature cannot be read yet.
  EXPECT_EQ(ui->UpdateExternalFonts(nullptr, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(ui->FontInstallerDlgProc(nullptr, 0, 0, 0), E_NOTIMPL);
  DWORD word = 0, needed = 0;
  EXPECT_EQ(ui->GetInfo(OEMGI_GETSIGNATURE, &word, 4, &needed), S_OK);
  EXPECT_EQ(word, 0x4B565549u);
  EXPECT_EQ(ui->GetInfo(OEMGI_GETVERSION, &word, 2, &needed), E_FAIL);
  for (WORD capability : {DC_BINS, DC_BINNAMES, DC_PAPERS}) {
    // Starting from 0 proves that the call wrote the result. The earlier answer, passed just
    // before the result pointer, must come back unchanged.
    DWORD result = 0;
    EXPECT_EQ(ui->DeviceCapabilities(nullptr, nullptr, nullptr, capability, nullptr, nullptr,
                                     nullptr, 0xFFFFFFFF, &result),
              S_OK);
    EXPECT_EQ(result, 0xFFFFFFFFu);
  }
  ui->Release();
}

// Gives each test an open printer, a plug-in object and a pair of private blocks with their public
// device modes. Tests change the input, call Merge and read both sides; the public structures keep
// their changes from one Merge to the next.
class OemUiPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fPrinter = OpenOfficePrinter();
    ASSERT_NE(fPrinter, nullptr);
    fUi = NewObject();
    fIn.assign(kOemDevmodeSize, 0);
    // The fill pattern keeps the output block from looking like a valid or zeroed one before a
    // merge has written it.
    fOut.assign(kOemDevmodeSize, 0xA5);
    OEMDMPARAM p = Param(OEMDM_DEFAULT);
    // The default request writes through the output pointer, so that pointer is turned to fIn: the
    // input block then holds proper defaults for later merges.
    p.pOEMDMOut = fIn.data();
    ASSERT_TRUE(OemHelper().OemDevMode(OEMDM_DEFAULT, &p));
  }
  void TearDown() override {
    fUi->Release();
    ClosePrinter(fPrinter);
    // Clears the program path a test may have set, so that the next one does not run under that
    // name.
    KvSetProgramPath(u"");
  }
  // The request points into the fixture's own buffers, so results are read back from there after
  // the call. The mode does not shape it; callers pass the mode to DevMode themselves.
  OEMDMPARAM Param(DWORD mode) {
    OEMDMPARAM p{};
    p.cbSize = sizeof p;
    p.hPrinter = fPrinter;
    p.hModule = reinterpret_cast<HANDLE>(1);
    p.pPublicDMIn = &fPublicIn;
    p.pPublicDMOut = &fPublicOut;
    p.pOEMDMIn = fIn.data();
    p.pOEMDMOut = fOut.data();
    p.cbBufSize = kOemDevmodeSize;
    (void)mode;
    return p;
  }
  HRESULT Merge() {
    OEMDMPARAM p = Param(OEMDM_MERGE);
    return fUi->DevMode(OEMDM_MERGE, &p);
  }
  OemPrivateDevmode* In() { return reinterpret_cast<OemPrivateDevmode*>(fIn.data()); }
  OemPrivateDevmode* Out() { return reinterpret_cast<OemPrivateDevmode*>(fOut.data()); }
  // The name is copied because SetPrinterDataW takes a writable pointer. Type and size must be
  // REG_DWORD and 4, or ReadDword treats the value as unreadable.
  void SetDword(const char16_t* name, DWORD value) {
    std::u16string copy = name;
    SetPrinterDataW(fPrinter, copy.data(), REG_DWORD, reinterpret_cast<BYTE*>(&value), 4);
  }

  // Built before SetUp opens the printer and destroyed after TearDown has closed it.
  KvFreshMachine fMachine;
  HANDLE fPrinter = nullptr;
  IPrintOemUI2* fUi = nullptr;
  std::vector<BYTE> fIn, fOut;
  DEVMODEW fPublicIn{}, fPublicOut{};
};

TEST_F(OemUiPrinterTest, MergeStampsTheHostApplicationAndTheUser) {
  struct Case {
    const char16_t* fProgram;
    const char16_t* fUser;
    DWORD fCustomUser;
    std::string fHostApp;
    std::u16string fJobUser;
  };
  // In the fourth case 14 letters are followed by a two-byte character at bytes 14 and 15. A cut
  // at 15 would split it, so the length steps back to 14. In the fifth, the capitals do not equal
  // "spoolsv.exe" under strcmp, so the name is stamped, and the 20-letter user is cut to 16. The
  // last keeps the typed user because customUserName is set.
  const Case cases[] = {
      {u"C:\\WINDOWS\\system32\\spoolsv.exe", u"jdoe", 0, "", u"JDOE"},
      {u"C:\\Office\\winword.exe", u"jdoe", 0, "winword.exe", u"JDOE"},
      {u"C:\\Apps\\abcdefghijklmnop.exe", u"jdoe", 0, "abcdefghijklmno", u"JDOE"},
      {u"C:\\Apps\\abcdefghijklmn\u00f6.exe", u"jdoe", 0, "abcdefghijklmn", u"JDOE"},
      {u"C:\\Apps\\a,SPOOLSV.EXE", u"abcdefghijklmnopqrst", 0, "SPOOLSV.EXE", u"ABCDEFGHIJKLMNOP"},
      {u"C:\\Office\\excel.exe", u"jdoe", 1, "excel.exe", u"Typed"},
  };
  for (const Case& c : cases) {
    KvSetProgramPath(c.fProgram);
    KvMachineSetUserName(c.fUser);
    In()->customUserName = c.fCustomUser;
    OemSetFieldText(In()->jobUserName, u"Typed");
    // For spoolsv.exe the stamp leaves the field as the merge made it, so the empty result
    // expected there depends on this clearing.
    std::memset(In()->hostApp, 0, kOemHostAppBytes);
    ASSERT_EQ(Merge(), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Out()->hostApp)), c.fHostApp)
        << KvToUtf8(c.fProgram);
    EXPECT_EQ(Out()->hostApp[15], 0);
    EXPECT_EQ(OemFieldText(Out()->jobUserName), c.fJobUser) << KvToUtf8(c.fProgram);
  }
}

TEST_F(OemUiPrinterTest, CombinedMediaStatusCarriesMediaInTheSource) {
  // Without the value, or with a value of another type, nothing moves.
  fPublicIn.dmDefaultSource = 1003;
  ASSERT_EQ(Merge(), S_OK);
  EXPECT_EQ(fPublicIn.dmMediaType, 0u);
  std::u16string name = u"CombinedMediaStatus";
  // Four bytes is the right size for a DWORD, so only the type check can reject this value.
  SetPrinterDataW(fPrinter, name.data(), REG_SZ, reinterpret_cast<BYTE*>(name.data()), 4);
  ASSERT_EQ(Merge(), S_OK);
  EXPECT_EQ(fPublicIn.dmMediaType, 0u);

  SetDword(u"CombinedMediaStatus", 1);
  // The source is still 1003, and 1003 - 1000 gives media type 3 in both public structures.
  ASSERT_EQ(Merge(), S_OK);
  EXPECT_EQ(fPublicIn.dmMediaType, 3u);
  EXPECT_EQ(fPublicOut.dmMediaType, 3u);

  // A source below 1000 whose media changed since the block last saw it.
  KvSetProgramPath(u"C:\\Office\\winword.exe");
  fPublicIn.dmDefaultSource = 7;
  fPublicIn.dmMediaType = 5;
  // Media type 5 differs from the remembered 4 and equals the other pages' 5, so the rule goes on
  // to compare sources. 8 against 7 differs, and it then only saves the 7.
  In()->rememberedMediaType = 4;
  In()->otherPagesMediaType = 5;
  In()->otherPagesSource = 8;
  In()->savedSource = 0;
  ASSERT_EQ(Merge(), S_OK);
  EXPECT_EQ(Out()->savedSource, 7u);
  EXPECT_EQ(fPublicIn.dmDefaultSource, 7);
  In()->otherPagesSource = 7;
  ASSERT_EQ(Merge(), S_OK);
  EXPECT_EQ(fPublicIn.dmDefaultSource, 7);  // no KVMediaCount
  // With the sources now equal, this value was the last condition missing: 5 + 1000 gives source
  // 1005.
  SetDword(u"KVMediaCount", 6);
  ASSERT_EQ(Merge(), S_OK);
  EXPECT_EQ(fPublicIn.dmDefaultSource, 1005);
  EXPECT_EQ(fPublicOut.dmDefaultSource, 1005);
  // In capitals the name still counts as the spooler for this rule, although the host-application
  // stamp compares by exact case.
  KvSetProgramPath(u"C:\\WINDOWS\\system32\\SPOOLSV.EXE");
  // The last merge left 1005 here, and a source of 1000 or more ends the rule before the program
  // name is looked at.
  fPublicIn.dmDefaultSource = 7;
  fPublicOut.dmDefaultSource = 7;
  ASSERT_EQ(Merge(), S_OK);
  EXPECT_EQ(fPublicIn.dmDefaultSource, 7);
}

TEST_F(OemUiPrinterTest, DocumentEventsWaitForTheInstallationPass) {
  std::vector<BYTE> filter(20, 0xA5);
  auto* f = reinterpret_cast<DOCEVENT_FILTER*>(filter.data());
  f->cElementsAllocated = 1;
  f->cElementsReturned = 0;
  // DocumentEvent returns S_OK both while it waits and when it answers, so an untouched 77 is the
  // sign that it returned early.
  INT result = 77;
  EXPECT_EQ(fUi->DocumentEvent(fPrinter, nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr, 20,
                               filter.data(), &result),
            S_OK);
  EXPECT_EQ(result, 77);
  EXPECT_EQ(f->cElementsReturned, 0u);
  // The gate opens at 0: a value of 1 holds events back just as a missing one does.
  SetDword(u"InstallationComplete", 1);
  EXPECT_EQ(fUi->DocumentEvent(fPrinter, nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr, 20,
                               filter.data(), &result),
            S_OK);
  EXPECT_EQ(result, 77);

  SetDword(u"InstallationComplete", 0);
  EXPECT_EQ(fUi->DocumentEvent(fPrinter, nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr, 20,
                               filter.data(), &result),
            S_OK);
  EXPECT_EQ(result, DOCUMENTEVENT_SUCCESS);
  EXPECT_EQ(f->cElementsReturned, 1u);
  EXPECT_EQ(f->cElementsNeeded, 1u);
  EXPECT_EQ(f->aDocEventCall[0], 13u);
}

TEST_F(OemUiPrinterTest, QueryFilterWritesOnlyWhatTheFilterHolds) {
  SetDword(u"InstallationComplete", 0);
  struct Case {
    ULONG fBytes;
    UINT fAllocated;
    UINT fReturned;
  };
  // The event list starts at byte 16 and one entry takes 4 bytes, so 20 bytes hold one event while
  // 19 and 16 hold none. The last case has the bytes but declares no room. The needed count is
  // written in all four.
  const Case cases[] = {{20, 1, 1}, {19, 1, 0}, {16, 1, 0}, {20, 0, 0}};
  for (const Case& c : cases) {
    std::vector<BYTE> filter(c.fBytes, 0);
    auto* f = reinterpret_cast<DOCEVENT_FILTER*>(filter.data());
    f->cElementsAllocated = c.fAllocated;
    INT result = 0;
    ASSERT_EQ(fUi->DocumentEvent(fPrinter, nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr, c.fBytes,
                                 filter.data(), &result),
              S_OK);
    EXPECT_EQ(f->cElementsNeeded, 1u) << c.fBytes;
    EXPECT_EQ(f->cElementsReturned, c.fReturned) << c.fBytes << " " << c.fAllocated;
  }
  INT result = 5;
  // Eight bytes cannot hold even the filter's header, so nothing may be written.
  std::vector<BYTE> tiny(8, 0xA5);
  EXPECT_EQ(fUi->DocumentEvent(fPrinter, nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr, 8,
                               tiny.data(), &result),
            S_OK);
  EXPECT_EQ(tiny, std::vector<BYTE>(8, 0xA5));
}

TEST_F(OemUiPrinterTest, BeforeXpTheUniversalDriversDevmodeIsUnsupported) {
  SetDword(u"InstallationComplete", 0);
  // The block is a public DEVMODEW followed by eight driver bytes, and dmDriverExtra must say 8
  // for them to count as part of it.
  std::vector<BYTE> dm(sizeof(DEVMODEW) + 8, 0);
  DEVMODEW pub{};
  pub.dmSize = sizeof(DEVMODEW);
  pub.dmDriverExtra = 8;
  std::memcpy(dm.data(), &pub, sizeof pub);
  std::memcpy(dm.data() + sizeof pub, "PRIV", 4);
  PRINTER_INFO_2W info{};
  info.pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
  ASSERT_TRUE(SetPrinterW(fPrinter, 2, reinterpret_cast<BYTE*>(&info), 0));
  INT result = 9;
  // Version 5.0 falls short of the 5.1 that XpOrLater asks for, so the printer's device mode is
  // examined and the event refused.
  KvMachineSetVersion(VER_PLATFORM_WIN32_NT, 5, 0, 2195);
  EXPECT_EQ(fUi->DocumentEvent(fPrinter, nullptr, DOCUMENTEVENT_STARTDOCPOST, 0, nullptr, 0,
                               nullptr, &result),
            E_NOTIMPL);
  EXPECT_EQ(result, DOCUMENTEVENT_UNSUPPORTED);
  result = 9;
  KvMachineSetVersion(VER_PLATFORM_WIN32_NT, 5, 1, 2600);
  EXPECT_EQ(fUi->DocumentEvent(fPrinter, nullptr, DOCUMENTEVENT_STARTDOCPOST, 0, nullptr, 0,
                               nullptr, &result),
            S_OK);
  // From 5.1 on the device mode is not examined, and the job-start path is not given the result
  // pointer, so the 9 stays.
  EXPECT_EQ(result, 9);
}

TEST(OemUiModuleTest, DetachReleasesTheSheetsActivationContextsFoundByName) {
  KvFreshMachine machine;
  KvRegisterKernelModule();
  // The counter may already hold releases from earlier work, so only the difference is tested.
  const int before = KvActivationContextCalls().fReleased;
  OemSetSheetActivationContext(OemSheet::kDocument, reinterpret_cast<HANDLE>(0x10));
  OemProcessDetach();
  EXPECT_EQ(KvActivationContextCalls().fReleased, before + 1);
  EXPECT_EQ(OemSheetActivationContext(OemSheet::kDocument), INVALID_HANDLE_VALUE);
  // Where the system has no activation contexts, nothing is released.
  KvMachineSetActivationContexts(false);
  KvRegisterKernelModule();
  OemSetSheetActivationContext(OemSheet::kDevice, reinterpret_cast<HANDLE>(0x14));
  OemProcessDetach();
  EXPECT_EQ(KvActivationContextCalls().fReleased, before + 1);
  KvUnregisterModule(u"C:\\WINDOWS\\system32\\kernel32.dll");
}

}  // namespace
