// The class object of the plug-in and the server's entries.
#include <new>

#include "oem/oemui/oemmodule.h"
#include "oem/oemui/oemui.h"
#include "platform/win32/base/interlocked.h"

// Serves the plug-in object through COM. OemDllGetClassObject makes a new class object for each
// accepted request, its CreateInstance makes the COemUI, and OemDllCanUnloadNow agrees to
// unloading only when no live object and no server lock remains. Both creation steps query the new
// object for the wanted interface and then release their own reference: on success the caller
// holds the only one, and after a refused interface the release destroys the object.
HRESULT COemUIClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG COemUIClassFactory::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&fRefs)); }

ULONG COemUIClassFactory::Release() {
  const LONG n = InterlockedDecrement(&fRefs);
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT COemUIClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* ui = new (std::nothrow) COemUI;
  if (!ui) return E_OUTOFMEMORY;
  const HRESULT hr = ui->QueryInterface(riid, ppv);
  ui->Release();
  return hr;
}

HRESULT COemUIClassFactory::LockServer(BOOL lock) {
  OemLockServer(lock != FALSE);
  return S_OK;
}

HRESULT OemDllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!IsEqualCLSID(rclsid, CLSID_OEMUI)) return CLASS_E_CLASSNOTAVAILABLE;
  if (!ppv) return E_POINTER;
  auto* factory = new (std::nothrow) COemUIClassFactory;
  if (!factory) return E_OUTOFMEMORY;
  const HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

HRESULT OemDllCanUnloadNow() {
  return OemLiveObjects() == 0 && OemServerLocks() == 0 ? S_OK : S_FALSE;
}
