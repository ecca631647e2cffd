// COM basics: the per-thread count, GUID texts, and in-process servers
// found through HKEY_CLASSES_ROOT.
#include <gtest/gtest.h>

#include <thread>

#include "platform/com/objbase.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "testing/testmachine.h"

namespace {

// {ABCE80D7-9F46-11D1-882A-00C04FB961EC}
constexpr CLSID kClass = {
    0xABCE80D7, 0x9F46, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
constexpr IID kThing = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

// Number of living Thing objects; the creation test uses it to detect a leaked or an early
// released reference.
int gLive = 0;

// A minimal counted object. It starts with one reference, which Factory::CreateInstance gives up
// after QueryInterface has added the caller's.
struct Thing final : IUnknown {
  Thing() { ++gLive; }
  ~Thing() { --gLive; }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!IsEqualIID(riid, kThing) && !IsEqualIID(riid, IID_IUnknown)) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++fRefs; }
  ULONG Release() override {
    const ULONG n = --fRefs;
    if (n == 0) delete this;
    return n;
  }
  ULONG fRefs = 1;
};

// A class object with static lifetime, hence the constant reference counts: nothing is ever
// deleted through Release.
struct Factory : IClassFactory {
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = IsEqualIID(riid, IID_IClassFactory) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* thing = new Thing;
    const HRESULT hr = thing->QueryInterface(riid, ppv);
    thing->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};
Factory gFactory;

// The entry point that the test module exports. CoGetClassObject reaches it through GetProcAddress
// and passes IID_IClassFactory when it is called by CoCreateInstance.
HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!IsEqualCLSID(clsid, kClass)) return CLASS_E_CLASSNOTAVAILABLE;
  return gFactory.QueryInterface(riid, ppv);
}

// Writes the InprocServer32 path for kClass; a second call replaces the first path. A failed
// ASSERT leaves only this helper, not the test that called it.
void RegisterServer(const std::u16string& path) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT,
                            u"CLSID\\{ABCE80D7-9F46-11D1-882A-00C04FB961EC}\\InprocServer32", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and includes the terminator: "thing.dll" takes (9 + 1) * 2 = 20.
  RegSetValueExW(key, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                 static_cast<DWORD>((path.size() + 1) * 2));
  RegCloseKey(key);
}

TEST(ComTest, InitialisationIsCountedPerThread) {
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  // The refused call must not count, so the total below is 2 and not 3.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  EXPECT_EQ(KvComInitCount(), 2);
  // A new thread starts at 0 although this one stands at 2, which shows that the count is not
  // shared.
  std::thread([] { EXPECT_EQ(KvComInitCount(), 0); }).join();
  CoUninitialize();
  CoUninitialize();
  CoUninitialize();  // one too many changes nothing
  EXPECT_EQ(KvComInitCount(), 0);
}

TEST(ComTest, GuidTextsRoundTrip) {
  WCHAR text[39];
  // One character short of the 39 needed, so the call must return 0.
  EXPECT_EQ(StringFromGUID2(kClass, text, 38), 0);
  ASSERT_EQ(StringFromGUID2(kClass, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{ABCE80D7-9F46-11D1-882A-00C04FB961EC}");
  CLSID back{};
  EXPECT_EQ(CLSIDFromString(u"{abce80d7-9f46-11d1-882a-00c04fb961ec}", &back), NOERROR);
  EXPECT_TRUE(IsEqualCLSID(back, kClass));
  // These cover a text without braces (36 characters), one digit too few (37), one too many (39),
  // a plus in place of a dash, and a G among the digits. The length check alone catches the first
  // three.
  for (const char16_t* bad :
       {u"ABCE80D7-9F46-11D1-882A-00C04FB961EC", u"{ABCE80D7-9F46-11D1-882A-00C04FB961E}",
        u"{ABCE80D7-9F46-11D1-882A-00C04FB961ECC}", u"{ABCE80D7+9F46-11D1-882A-00C04FB961EC}",
        u"{ABCE80D7-9F46-11D1-882A-00C04FB961EG}", u""})
    EXPECT_EQ(CLSIDFromString(bad, &back), CO_E_CLASSSTRING) << KvToUtf8(bad);
  GUID a{}, b{};
  EXPECT_EQ(CoCreateGuid(&a), S_OK);
  EXPECT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_FALSE(IsEqualGUID(a, b));
}

// Takes the same creation call through its failures in the order the code checks them: no
// initialisation, no registry entry, a path that is not full, and then success.
TEST(ComTest, CreatesInProcessServersByTheirFullPathOnly) {
  KvFreshMachine machine;
  const std::u16string path = u"C:\\Program Files\\Kelvane\\thing.dll";
  // Registering the module alone does not make the class creatable. The lookup starts in the
  // registry, so the second attempt still answers REGDB_E_CLASSNOTREG.
  KvRegisterModule(path, {{"DllGetClassObject", reinterpret_cast<FARPROC>(&GetClassObject)}});
  // Starts non-null so that the check below proves the failing call cleared it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, kThing, &out),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(out, nullptr);
  CoInitialize(nullptr);
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, kThing, &out),
            REGDB_E_CLASSNOTREG);
  RegisterServer(u"thing.dll");  // a bare name could be any file on the search path
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, kThing, &out),
            CO_E_DLLNOTFOUND);
  RegisterServer(path);
  ASSERT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, kThing, &out), S_OK);
  // Exactly one object lives, held by the one reference in `out`; the Release that follows must
  // therefore destroy it.
  EXPECT_EQ(gLive, 1);
  static_cast<IUnknown*>(out)->Release();
  EXPECT_EQ(gLive, 0);
  CoFreeUnusedLibraries();
  CoUninitialize();
  KvUnregisterModule(path);
}

TEST(ComTest, TaskMemory) {
  void* block = CoTaskMemAlloc(16);
  ASSERT_NE(block, nullptr);
  // The block may move, so the old pointer is replaced by the result and only that one is freed.
  block = CoTaskMemRealloc(block, 64);
  ASSERT_NE(block, nullptr);
  CoTaskMemFree(block);
}

}  // namespace
