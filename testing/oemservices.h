// The universal driver's services to the rendering plug-in for tests: the
// printer description's features and custom data from maps a test fills,
// spool writes into the test device, and its own reference count.
#pragma once

#include <map>
#include <string>

#include "platform/unidrv/renderoem.h"
#include "testing/oemdevice.h"

// Answers the plug-in's calls from members that a test sets beforehand, copying features and
// custom data into the caller's buffer and reporting the size needed. Spool writes pass through
// KvOemTestDevice, which counts them and stores them or cuts them short. Cursor moves succeed
// without being recorded, and standard variables and text output are refused. Releasing the last
// reference frees nothing, so the test keeps ownership.
class KvFakeDriverServices final : public IPrintOemDriverUni {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemDriverUni)) {
      *ppv = static_cast<IPrintOemDriverUni*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ULONG(++refs); }
  ULONG Release() override { return ULONG(--refs); }
  HRESULT DrvGetDriverSetting(PVOID, const char* feature, PVOID output, DWORD size, DWORD* needed,
                              DWORD*) override {
    auto it = features.find(feature);
    if (it == features.end()) return E_FAIL;
    *needed = DWORD(it->second.size() + 1);
    if (size < *needed) return E_FAIL;
    std::copy(it->second.c_str(), it->second.c_str() + *needed, static_cast<char*>(output));
    return S_OK;
  }
  HRESULT DrvWriteSpoolBuf(PDEVOBJ device, const void* buffer, DWORD size,
                           DWORD* written) override {
    *written = KvOemTestDevice::Write(device, buffer, size);
    // A short or failed write shows only in *written; the result is S_OK either way.
    return S_OK;
  }
  HRESULT DrvXMoveTo(PDEVOBJ, INT, DWORD, INT* residue) override {
    *residue = 0;
    return S_OK;
  }
  HRESULT DrvYMoveTo(PDEVOBJ, INT, DWORD, INT* residue) override {
    *residue = 0;
    return S_OK;
  }
  HRESULT DrvGetStandardVariable(PDEVOBJ, DWORD, PVOID, DWORD, DWORD*) override { return E_FAIL; }
  HRESULT DrvGetGPDData(PDEVOBJ, DWORD type, PVOID, PVOID buffer, DWORD size,
                        DWORD* needed) override {
    if (type != GPD_OEMCUSTOMDATA || customData.empty()) return E_FAIL;
    // Counted even when the buffer is missing or too small. With 10 bytes of data and a sizeGrowth
    // of 4, the first call reports 10 and later ones 14, though 10 bytes of buffer still suffice.
    ++gpdCalls;
    *needed = DWORD(customData.size()) + (gpdCalls > 1 ? sizeGrowth : 0);
    if (!buffer || size < customData.size()) return E_FAIL;
    std::copy(customData.begin(), customData.end(), static_cast<char*>(buffer));
    return S_OK;
  }
  HRESULT DrvUniTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                        POINTL*, ULONG) override {
    return E_FAIL;
  }

  std::map<std::string, std::string> features;
  std::string customData;
  DWORD sizeGrowth = 0;  // how much the second custom-data call reports more
  int gpdCalls = 0;
  long refs = 1;
};
