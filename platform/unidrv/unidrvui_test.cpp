// The universal driver's stand-in: which plug-in file it loads, and which
// device-mode call an input device mode earns.
#include "platform/unidrv/unidrvui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/spool/winspool.h"
#include "platform/unidrv/prcomoem.h"
#include "platform/unidrv/unidrvdm.h"
#include "platform/win32/base/module.h"
#include "testing/testmachine.h"

namespace {

// Drives the universal driver through DocumentPropertiesW with a fake vendor plug-in and checks
// which DevMode requests reach it. The fixture registers the plug-in's module under two
// directories, installs a printer that names it and opens that printer. Ask then makes a size
// query followed by an output call, and the driver creates a FakeUi through GetClassObject and
// FakeFactory. The tests have no pointer to that object, so it reports through the global gModes,
// which must be cleared before each measured call.
constexpr DWORD kBlock = 64;
constexpr DWORD kSignature = 0x54455354;  // "TEST"
constexpr DWORD kVersion = 7;
// DevMode requests in the order they arrived, across all FakeUi instances. It is global because
// the driver, not the test, creates and releases the plug-in object.
std::vector<DWORD> gModes;

// A plug-in with a 64-byte block that records its DevMode calls.
struct FakeUi final : IPrintOemUI2 {
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = IsEqualIID(riid, IID_IPrintOemUI2) ? this : nullptr;
    // The out pointer is already null here, so a refused interface leaves the caller nothing to
    // release and the count unchanged.
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++fRefs; }
  ULONG Release() override {
    const ULONG n = --fRefs;
    if (n == 0) delete this;
    return n;
  }
  HRESULT GetInfo(DWORD mode, void* buffer, DWORD, DWORD* needed) override {
    // Any mode other than OEMGI_GETSIGNATURE is answered with the version. These two words must
    // match the ones written in the default block, or a block made here would not count as the
    // plug-in's own.
    const DWORD word = mode == OEMGI_GETSIGNATURE ? kSignature : kVersion;
    std::memcpy(buffer, &word, 4);
    *needed = 4;
    return S_OK;
  }
  HRESULT DevMode(DWORD mode, OEMDMPARAM* p) override {
    gModes.push_back(mode);
    // Only the size and default requests produce output. Merge and convert are just recorded,
    // since the tests look at which request was made and not at the merged contents.
    if (mode == OEMDM_SIZE) p->cbBufSize = kBlock;
    if (mode == OEMDM_DEFAULT) {
      // The header's three words are size, signature and version, at offsets 0, 4 and 8 of the
      // block. The table of cases below patches these same offsets.
      const OEM_DMEXTRAHEADER header{kBlock, kSignature, kVersion};
      std::memcpy(p->pOEMDMOut, &header, sizeof header);
    }
    return S_OK;
  }
  HRESULT PublishDriverInterface(IUnknown*) override { return S_OK; }
  HRESULT CommonUIProp(DWORD, OEMCUIPPARAM*) override { return E_NOTIMPL; }
  HRESULT DocumentPropertySheets(PROPSHEETUI_INFO*, LPARAM) override { return E_NOTIMPL; }
  HRESULT DevicePropertySheets(PROPSHEETUI_INFO*, LPARAM) override { return E_NOTIMPL; }
  HRESULT DevQueryPrintEx(OEMUIOBJ*, DEVQUERYPRINT_INFO*, DEVMODEW*, void*) override {
    return S_OK;
  }
  HRESULT DeviceCapabilities(OEMUIOBJ*, HANDLE, LPWSTR, WORD, void*, DEVMODEW*, void*, DWORD old,
                             DWORD* result) override {
    *result = old;
    return S_OK;
  }
  HRESULT UpgradePrinter(DWORD, BYTE*) override { return E_NOTIMPL; }
  HRESULT PrinterEvent(LPWSTR, INT, DWORD, LPARAM) override { return E_NOTIMPL; }
  HRESULT DriverEvent(DWORD, DWORD, BYTE*, LPARAM) override { return E_NOTIMPL; }
  HRESULT QueryColorProfile(HANDLE, OEMUIOBJ*, DEVMODEW*, void*, ULONG, void*, ULONG*,
                            FLONG*) override {
    return E_NOTIMPL;
  }
  HRESULT FontInstallerDlgProc(HWND, UINT, WPARAM, LPARAM) override { return E_NOTIMPL; }
  HRESULT UpdateExternalFonts(HANDLE, HANDLE, LPWSTR) override { return E_NOTIMPL; }
  HRESULT QueryJobAttributes(HANDLE, DEVMODEW*, DWORD, BYTE*) override { return E_NOTIMPL; }
  HRESULT HideStandardUI(DWORD) override { return E_NOTIMPL; }
  HRESULT DocumentEvent(HANDLE, HDC, INT, ULONG, void*, ULONG, void*, INT*) override {
    return E_NOTIMPL;
  }
  ULONG fRefs = 1;
};

// Class factory with static lifetime: its reference counts are fixed numbers, so no Release can
// destroy it, and it answers every interface request with itself.
struct FakeFactory final : IClassFactory {
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = this;
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) override {
    auto* ui = new FakeUi;
    const HRESULT hr = ui->QueryInterface(riid, ppv);
    // Drops the creation reference. After a successful query the count goes 1, 2, 1 and the caller
    // holds the last reference; after a refused one it goes 1, 0 and the object deletes itself.
    ui->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};
FakeFactory gFactory;

HRESULT GetClassObject(REFCLSID, REFIID riid, void** ppv) {
  return gFactory.QueryInterface(riid, ppv);
}

class UniDrvTest : public ::testing::Test {
 protected:
  // Each test calls this first with the plug-in name to record for the printer; fPrinter is null
  // until it has run.
  void Install(const std::u16string& plugin) {
    KvRegisterModule(u"C:\\drivers\\uni\\kvoemui.dll",
                     {{"DllGetClassObject", reinterpret_cast<FARPROC>(&GetClassObject)}});
    // The same plug-in also exists outside the driver's directory, so a test that expects it not
    // to load cannot pass merely because the file is absent.
    KvRegisterModule(u"C:\\elsewhere\\kvoemui.dll",
                     {{"DllGetClassObject", reinterpret_cast<FARPROC>(&GetClassObject)}});
    KvInstallUniversalPrinter(u"Uni", u"LPT1:", u"C:\\drivers\\uni", plugin);
    std::u16string name = u"Uni";
    ASSERT_TRUE(OpenPrinterW(name.data(), &fPrinter, nullptr));
    // Empties the driver's log and the recorded modes after opening the printer, so that tests see
    // only what their own calls cause.
    KvUniDriverTakeLog();
    gModes.clear();
  }
  void TearDown() override {
    if (fPrinter) ClosePrinter(fPrinter);
    KvUnregisterModule(u"C:\\drivers\\uni\\kvoemui.dll");
    KvUnregisterModule(u"C:\\elsewhere\\kvoemui.dll");
    KvUnregisterModule(u"C:\\drivers\\uni\\unidrvui.dll");
  }
  // The driver's answer for an input device mode (null: its default).
  std::vector<BYTE> Ask(const std::vector<BYTE>* input) {
    std::u16string name = u"Uni";
    // With no output buffer and mode 0 the call answers the byte size of the whole device mode,
    // private part included. Zero or less is a failure, which Ask reports as an empty vector.
    const LONG size = DocumentPropertiesW(nullptr, fPrinter, name.data(), nullptr, nullptr, 0);
    if (size <= 0) return {};
    std::vector<BYTE> out(static_cast<size_t>(size));
    // The API takes a non-const pointer, hence the cast. A null input also leaves DM_IN_BUFFER out
    // of the mode below, which asks for the default.
    auto* in = input ? reinterpret_cast<DEVMODEW*>(const_cast<BYTE*>(input->data())) : nullptr;
    if (DocumentPropertiesW(nullptr, fPrinter, name.data(), reinterpret_cast<DEVMODEW*>(out.data()),
                            in, DM_OUT_BUFFER | (in ? DM_IN_BUFFER : 0)) != 1)
      return {};
    return out;
  }
  // A fixture member is destroyed after TearDown, so the printer is closed and the modules are
  // unregistered while this still exists.
  KvFreshMachine fMachine;
  HANDLE fPrinter = nullptr;
};

TEST_F(UniDrvTest, LoadsThePlugInOnlyFromTheDriversDirectory) {
  Install(u"kvoemui.dll\\..\\..\\..\\elsewhere\\kvoemui.dll");
  EXPECT_TRUE(Ask(nullptr).empty());
  EXPECT_TRUE(gModes.empty());
  const std::vector<std::string> log = KvUniDriverTakeLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "no user-interface plug-in among the driver's files");
}

TEST_F(UniDrvTest, TheInputBlockChoosesMergeConvertOrDefault) {
  Install(u"kvoemui.dll");
  const std::vector<BYTE> base = Ask(nullptr);
  ASSERT_EQ(base.size(), sizeof(DEVMODEW) + kUniDrvPrivHeader + kBlock);
  // These are the requests of both DocumentPropertiesW calls in Ask: the size is asked for twice
  // and the default once, as there is no input to merge.
  EXPECT_EQ(gModes, (std::vector<DWORD>{OEMDM_SIZE, OEMDM_SIZE, OEMDM_DEFAULT}));
  DWORD priv;
  std::memcpy(&priv, base.data() + sizeof(DEVMODEW), 4);
  EXPECT_EQ(priv, kUniDrvPrivSignature);

  // One damaged or intact input and the request it should end in. An fAt of 0 means that no word
  // is patched; fExtra is written in every case.
  struct Case {
    const char* fWhat;
    size_t fAt;  // offset in the device mode of the word changed
    DWORD fWord;
    WORD fExtra;
    DWORD fLast;  // the last call the plug-in saw
  };
  // The plug-in's block starts after the public DEVMODEW and the driver's private header, so block
  // + 4 is its signature and block + 8 its version.
  const size_t block = sizeof(DEVMODEW) + kUniDrvPrivHeader;
  const Case cases[] = {
      {"same version", 0, 0, kUniDrvPrivHeader + kBlock, OEMDM_MERGE},
      {"older version", block + 8, kVersion - 1, kUniDrvPrivHeader + kBlock, OEMDM_CONVERT},
      {"wrong signature", block + 4, 0x41414141, kUniDrvPrivHeader + kBlock, OEMDM_DEFAULT},
      {"wrong size", block, kBlock + 4, kUniDrvPrivHeader + kBlock, OEMDM_DEFAULT},
      {"not the driver's", sizeof(DEVMODEW), 0x4D524F46, kUniDrvPrivHeader + kBlock, OEMDM_DEFAULT},
      {"private part too short for the block", 0, 0, kUniDrvPrivHeader + kBlock - 1, OEMDM_DEFAULT},
      {"private part too short for PRIV", 0, 0, 3, OEMDM_DEFAULT},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> input = base;
    if (c.fAt) std::memcpy(input.data() + c.fAt, &c.fWord, 4);
    // Changes only the declared private size; the buffer keeps its full length. With kBlock - 1
    // the driver is told of 63 block bytes where 64 are needed, and with 3 not even the 4-byte
    // private signature fits.
    std::memcpy(input.data() + offsetof(DEVMODEW, dmDriverExtra), &c.fExtra, 2);
    gModes.clear();
    ASSERT_FALSE(Ask(&input).empty()) << c.fWhat;
    ASSERT_FALSE(gModes.empty());
    // Only the last request is compared, because size requests come before the one that fills the
    // block.
    EXPECT_EQ(gModes.back(), c.fLast) << c.fWhat;
  }
}

}  // namespace
