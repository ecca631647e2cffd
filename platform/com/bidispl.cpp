// The spooler's bidirectional COM objects.
#include "platform/com/bidispl.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/spool/portpath.h"
#include "platform/spool/router.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"

namespace {

// Packs a Win32 error into a failure HRESULT: the low 16 bits are kept under facility 7 with the
// sign bit set, so error 5 becomes 0x80070005. Zero must stay S_OK, because ORing the high bits
// onto it would read as a failure.
HRESULT HRESULT_FROM_WIN32(DWORD error) {
  return error == 0 ? S_OK : static_cast<HRESULT>((error & 0xFFFF) | 0x80070000u);
}

constexpr char16_t kServer[] = u"C:\\WINDOWS\\system32\\bidispl.dll";
constexpr HRESULT kNotBound = static_cast<HRESULT>(0x80070006u);  // E_HANDLE
std::atomic<int> gSends{0};

// One answer copied out of the monitor's response. It owns its bytes, so it outlives the response
// container that SendRecv frees.
struct Output {
  std::u16string fSchema;
  DWORD fType = BIDI_NULL;
  std::vector<BYTE> fData;
};

// Reference counting shared by the request and the spooler object. The count starts at 1 for the
// creator, which must drop that reference once QueryInterface has handed out another.
template <class Interface>
class Counted : public Interface {
 public:
  ULONG AddRef() override { return ++fRefs; }
  ULONG Release() override {
    const ULONG left = --fRefs;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~Counted() = default;
  HRESULT Answer(REFIID riid, REFIID own, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, own) ? this : nullptr;
    // A refused interface leaves a null pointer and an unchanged count; only a granted one adds a
    // reference.
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  std::atomic<ULONG> fRefs{1};
};

class Request final : public Counted<IBidiRequest> {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return Answer(riid, IID_IBidiRequest, ppv);
  }
  // The text is copied, so the caller may free its own buffer at once. Nothing is sent until
  // SendRecv reads the copy.
  HRESULT SetSchema(LPCWSTR schema) override {
    if (!schema) return E_POINTER;
    fSchema = KvWide(schema);
    return S_OK;
  }
  HRESULT SetInputData(DWORD, const BYTE*, UINT) override { return S_OK; }
  HRESULT GetResult(HRESULT* result) override {
    if (!result) return E_POINTER;
    *result = fResult;
    return S_OK;
  }
  // Copies one stored answer into two blocks that the caller then owns. Valid indexes run from 0
  // to GetEnumCount minus 1. Type and size are written only on success.
  HRESULT GetOutputData(DWORD index, LPWSTR* schema, DWORD* type, BYTE** data,
                        ULONG* size) override {
    if (!schema || !type || !data || !size) return E_POINTER;
    if (index >= fOutputs.size()) return E_INVALIDARG;
    const Output& o = fOutputs[index];
    *schema = static_cast<LPWSTR>(CoTaskMemAlloc((o.fSchema.size() + 1) * 2));
    *data = static_cast<BYTE*>(CoTaskMemAlloc(o.fData.size() ? o.fData.size() : 1));
    // Empty data still got a 1-byte block above, so a null pointer here can only mean that an
    // allocation failed. Either block may have succeeded alone, so both are released before the
    // failure is reported.
    if (!*schema || !*data) {
      CoTaskMemFree(*schema);
      CoTaskMemFree(*data);
      *schema = nullptr;
      *data = nullptr;
      return E_OUTOFMEMORY;
    }
    // Sizes are in bytes of UTF-16 with the terminator: a 3-character schema takes (3 + 1) * 2 =
    // 8.
    std::memcpy(*schema, o.fSchema.c_str(), (o.fSchema.size() + 1) * 2);
    if (!o.fData.empty()) std::memcpy(*data, o.fData.data(), o.fData.size());
    *type = o.fType;
    *size = static_cast<ULONG>(o.fData.size());
    return S_OK;
  }
  HRESULT GetEnumCount(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<DWORD>(fOutputs.size());
    return S_OK;
  }

  std::u16string fSchema;
  // Stays E_FAIL until an exchange succeeds, so GetResult on an unsent request reports a failure.
  HRESULT fResult = E_FAIL;
  std::vector<Output> fOutputs;
};

// Turns one response entry into an owned Output. The type decides which union member is read; a
// type without a case, or a null text or blob pointer, keeps its type with empty data.
Output OutputOf(const BIDI_RESPONSE_DATA& r) {
  Output o;
  o.fSchema = r.pSchema ? KvWide(r.pSchema) : u"";
  o.fType = r.data.dwBidiType;
  const auto put = [&](const void* p, size_t n) {
    o.fData.assign(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
  };
  switch (r.data.dwBidiType) {
    case BIDI_INT:
      put(&r.data.u.iData, 4);
      break;
    case BIDI_FLOAT:
      put(&r.data.u.fData, 4);
      break;
    case BIDI_BOOL:
      put(&r.data.u.bData, 4);
      break;
    case BIDI_STRING:
    case BIDI_TEXT:
    case BIDI_ENUM:
      // Text is stored with its terminator, so "Ready" gives (5 + 1) * 2 = 12 bytes and the reader
      // can use it as a C string.
      if (r.data.u.sData) put(r.data.u.sData, (KvWide(r.data.u.sData).size() + 1) * 2);
      break;
    case BIDI_BLOB:
      if (r.data.u.biData.pData) put(r.data.u.biData.pData, r.data.u.biData.cbBuf);
      break;
    default:
      break;
  }
  return o;
}

class Spooler final : public Counted<IBidiSpl> {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return Answer(riid, IID_IBidiSpl, ppv);
  }
  // Opens the printer only to prove that the name works, closes it again and keeps the name;
  // SendRecv later goes by that name. A failed call leaves an earlier binding as it was.
  HRESULT BindDevice(LPCWSTR device, DWORD access) override {
    if (!device) return E_POINTER;
    if (access != BIDI_ACCESS_USER && access != BIDI_ACCESS_ADMINISTRATOR) return E_INVALIDARG;
    HANDLE printer = nullptr;
    std::u16string name = KvWide(device);
    if (!OpenPrinterW(name.data(), &printer, nullptr)) return HRESULT_FROM_WIN32(GetLastError());
    ClosePrinter(printer);
    fPrinter = name;
    return S_OK;
  }
  HRESULT UnbindDevice() override {
    if (fPrinter.empty()) return kNotBound;
    fPrinter.clear();
    return S_OK;
  }
  // Sends the request's schema to the bound printer and stores the answers in the request. The
  // return value tells whether the exchange itself worked; a refusal by a single entry shows only
  // in GetResult.
  HRESULT SendRecv(LPCWSTR action, IBidiRequest* request) override {
    if (!action || !request) return E_POINTER;
    if (fPrinter.empty()) return kNotBound;
    auto* r = static_cast<Request*>(request);
    // Old answers go first, so a failed exchange leaves no outputs and E_FAIL rather than the
    // results of the previous send.
    r->fOutputs.clear();
    r->fResult = E_FAIL;
    std::vector<BYTE> bytes(sizeof(BIDI_REQUEST_CONTAINER), 0);
    auto* container = reinterpret_cast<BIDI_REQUEST_CONTAINER*>(bytes.data());
    container->Version = 1;
    container->Count = 1;
    // The container holds a bare pointer to this copy, so the copy must live until KvSendRecvBidi
    // returns.
    std::u16string schema = r->fSchema;
    KvBidiRequest(container, 0).pSchema = schema.data();
    BIDI_RESPONSE_CONTAINER* response = nullptr;
    // Counted before the status is known, so failed exchanges count too, while calls on an unbound
    // object do not.
    ++gSends;
    const DWORD status = KvSendRecvBidi(fPrinter, KvWide(action), container, &response);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    r->fResult = S_OK;
    for (DWORD i = 0; response && i < response->Count; ++i) {
      const BIDI_RESPONSE_DATA& entry = KvBidiResponse(response, i);
      // A refused entry yields its code but no output, so output indexes can differ from response
      // indexes. With three entries of which the second fails, GetEnumCount gives 2 and output 1
      // is the third entry. If several fail, the last code stays.
      if (entry.dwResult != 0) {
        r->fResult = static_cast<HRESULT>(entry.dwResult);
        continue;
      }
      r->fOutputs.push_back(OutputOf(entry));
    }
    if (response) RouterFreeBidiResponseContainer(response);
    return S_OK;
  }
  HRESULT MultiSendRecv(LPCWSTR, IUnknown*) override { return E_NOTIMPL; }

 private:
  // The bound printer's name; empty means unbound, which is what UnbindDevice and SendRecv test.
  std::u16string fPrinter;
};

// Class object for both classes. Its two instances are statics in GetClassObject, so AddRef and
// Release return fixed numbers and never delete.
class Factory final : public IClassFactory {
 public:
  explicit Factory(bool spooler) : fSpooler(spooler) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    IUnknown* made =
        fSpooler ? static_cast<IUnknown*>(new Spooler()) : static_cast<IUnknown*>(new Request());
    // QueryInterface takes the caller's reference, then Release drops the one from construction.
    // If the interface is refused, that Release brings the count to 0 and destroys the object.
    const HRESULT hr = made->QueryInterface(riid, ppv);
    made->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  bool fSpooler;
};

HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  static Factory spooler(true), request(false);
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGUID(clsid, CLSID_BidiSpl)) return spooler.QueryInterface(riid, ppv);
  if (IsEqualGUID(clsid, CLSID_BidiRequest)) return request.QueryInterface(riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

// S_FALSE keeps the module loaded, since CoFreeUnusedLibraries frees only on S_OK. The static
// factories therefore stay valid for callers that hold them.
HRESULT CanUnloadNow() { return S_FALSE; }

}  // namespace

// Makes both classes creatable: the module table gets the two entry points, and the registry maps
// each class to that same module path. CoGetClassObject needs both halves.
void KvRegisterBidiSpooler() {
  gSends = 0;
  KvRegisterModule(kServer, {{"DllGetClassObject", reinterpret_cast<FARPROC>(&GetClassObject)},
                             {"DllCanUnloadNow", reinterpret_cast<FARPROC>(&CanUnloadNow)}});
  for (const CLSID* clsid : {&CLSID_BidiSpl, &CLSID_BidiRequest}) {
    WCHAR text[40] = {};
    StringFromGUID2(*clsid, text, 40);
    KvMachineSetString(u"HKEY_CLASSES_ROOT\\CLSID\\" + KvWide(text) + u"\\InprocServer32", u"",
                       kServer);
  }
}

int KvBidiSendCount() { return gSends.load(); }
