// The spooler's bidirectional interface as COM objects: the bidi spooler
// object (CLSID_BidiSpl, IBidiSpl) bound to one printer, and the request
// object (CLSID_BidiRequest, IBidiRequest) that carries one schema and
// takes back its answers. SendRecv hands the request to the printer's port
// path (the language monitor stacked on the port's monitor) and keeps the
// monitor's answers in the request. KvRegisterBidiSpooler enters the
// server "C:\WINDOWS\system32\bidispl.dll" and both classes.
#pragma once

#include "platform/com/objbase.h"
#include "platform/spool/bidi.h"

// {2A614240-A4C5-4C33-BD87-1BC709331639}
inline constexpr CLSID CLSID_BidiSpl = {
    0x2A614240, 0xA4C5, 0x4C33, {0xBD, 0x87, 0x1B, 0xC7, 0x09, 0x33, 0x16, 0x39}};
// {B9162A23-45F9-47CC-80F5-FE0FE9B9E1A2}
inline constexpr CLSID CLSID_BidiRequest = {
    0xB9162A23, 0x45F9, 0x47CC, {0x80, 0xF5, 0xFE, 0x0F, 0xE9, 0xB9, 0xE1, 0xA2}};
// {D580DC0E-DE39-4649-BAA8-BF0B85A03A97}
inline constexpr IID IID_IBidiSpl = {
    0xD580DC0E, 0xDE39, 0x4649, {0xBA, 0xA8, 0xBF, 0x0B, 0x85, 0xA0, 0x3A, 0x97}};
// {8F348BD7-4B47-4755-8A9D-0F422DF3DC89}
inline constexpr IID IID_IBidiRequest = {
    0x8F348BD7, 0x4B47, 0x4755, {0x8A, 0x9D, 0x0F, 0x42, 0x2D, 0xF3, 0xDC, 0x89}};

inline constexpr DWORD BIDI_ACCESS_ADMINISTRATOR = 0x1;
inline constexpr DWORD BIDI_ACCESS_USER = 0x2;
inline constexpr char16_t BIDI_ACTION_GET[] = u"Get";

struct IBidiRequest : IUnknown {
  virtual HRESULT SetSchema(LPCWSTR schema) = 0;
  virtual HRESULT SetInputData(DWORD type, const BYTE* data, UINT size) = 0;
  virtual HRESULT GetResult(HRESULT* result) = 0;
  // The entry's schema and data in new task-memory blocks (CoTaskMemFree).
  virtual HRESULT GetOutputData(DWORD index, LPWSTR* schema, DWORD* type, BYTE** data,
                                ULONG* size) = 0;
  virtual HRESULT GetEnumCount(DWORD* count) = 0;

 protected:
  ~IBidiRequest() = default;
};

struct IBidiSpl : IUnknown {
  virtual HRESULT BindDevice(LPCWSTR deviceName, DWORD access) = 0;
  virtual HRESULT UnbindDevice() = 0;
  virtual HRESULT SendRecv(LPCWSTR action, IBidiRequest* request) = 0;
  virtual HRESULT MultiSendRecv(LPCWSTR action, IUnknown* requests) = 0;

 protected:
  ~IBidiSpl() = default;
};

void KvRegisterBidiSpooler();
// How many SendRecv calls reached a printer since the registration.
int KvBidiSendCount();
