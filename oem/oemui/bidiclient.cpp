// The printer's status through the spooler's bidirectional interface.
#include "oem/oemui/bidiclient.h"

#include <cstring>

#include "platform/com/bidispl.h"

// Keeps one spooler object bound to one printer and asks it single questions by schema path. Open
// ends either bound or fully closed, and the getters test fBound before they call Ask, which uses
// fSpooler unchecked. Answers don't come back as return values: Ask writes them into the status
// fields and the getters return those.
BidiStatusClient::~BidiStatusClient() { Close(); }

BOOL BidiStatusClient::Open(LPCWSTR printerName) {
  Close();
  // S_FALSE means COM was already up on this thread, yet the call still has to be balanced. A
  // failure such as RPC_E_CHANGED_MODE must not be, so the flag stays false for it.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  fComInitialized = hr == S_OK || hr == S_FALSE;
  if (fComInitialized) {
    void* spooler = nullptr;
    hr = CoCreateInstance(CLSID_BidiSpl, nullptr, CLSCTX_INPROC_SERVER, IID_IBidiSpl, &spooler);
    fSpooler = SUCCEEDED(hr) ? static_cast<IBidiSpl*>(spooler) : nullptr;
    if (fSpooler) hr = fSpooler->BindDevice(printerName, BIDI_ACCESS_USER);
  }
  if (SUCCEEDED(hr) && fSpooler) {
    fBound = TRUE;
    return TRUE;
  }
  // Nothing of a failed open is kept: COM is left as it was.
  Close();
  // Set after Close, so the cleanup calls cannot replace the error.
  SetLastError(static_cast<DWORD>(FAILED(hr) ? hr : E_FAIL));
  return FALSE;
}

void BidiStatusClient::Close() {
  if (fSpooler) {
    if (fBound) fSpooler->UnbindDevice();
    // The object has to go before CoUninitialize, which may unload the server's DLL.
    fSpooler->Release();
    fSpooler = nullptr;
  }
  fBound = FALSE;
  if (fComInitialized) CoUninitialize();
  fComInitialized = false;
}

// The type of the reply, not the schema, picks the field that is filled. A failed request leaves
// the fields as they were.
void BidiStatusClient::Ask(const char16_t* schema) {
  void* made = nullptr;
  if (FAILED(CoCreateInstance(CLSID_BidiRequest, nullptr, CLSCTX_INPROC_SERVER, IID_IBidiRequest,
                              &made)) ||
      !made)
    return;
  auto* request = static_cast<IBidiRequest*>(made);
  HRESULT hr = request->SetSchema(schema);
  if (SUCCEEDED(hr)) {
    hr = fSpooler->SendRecv(BIDI_ACTION_GET, request);
    if (FAILED(hr)) SetLastError(static_cast<DWORD>(hr));
  }
  HRESULT result = E_FAIL;
  DWORD count = 0;
  if (SUCCEEDED(hr) && SUCCEEDED(request->GetResult(&result)) &&
      SUCCEEDED(request->GetEnumCount(&count))) {
    for (DWORD i = 0; i < count; ++i) {
      LPWSTR name = nullptr;
      DWORD type = 0;
      BYTE* data = nullptr;
      ULONG size = 0;
      if (FAILED(request->GetOutputData(i, &name, &type, &data, &size))) break;
      // An answer of another type or size says nothing about the printer.
      if (size == 4 && data) {
        if (type == BIDI_INT) {
          std::memcpy(&fPenStatus, data, 4);
        } else if (type == BIDI_FLOAT) {
          std::memcpy(&fInputBin, data, 4);
        } else if (type == BIDI_BOOL) {
          BOOL on = FALSE;
          std::memcpy(&on, data, 4);
          fDuplexUnit = on ? TRUE : FALSE;
        }
      }
      // The caller owns both buffers, even for a skipped answer; CoTaskMemFree accepts null.
      CoTaskMemFree(name);
      CoTaskMemFree(data);
    }
  }
  request->Release();
}

int BidiStatusClient::GetPenStatus() {
  if (!fBound) return fPenStatus;
  fPenStatus = 0;
  Ask(u"/Printer/PenStatus");
  return fPenStatus;
}

BOOL BidiStatusClient::GetDuplexUnit() {
  if (fBound) Ask(u"/Printer/Installableoption/Duplexunit");
  return fDuplexUnit;
}

float BidiStatusClient::GetInputBin() {
  if (fBound) Ask(u"/Printer/InputBin");
  return fInputBin;
}
