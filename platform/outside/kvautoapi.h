// The automatic-configuration servers of the printing system as their
// callers see them: the probe (kvautocfg, a local server, with its proxy
// library kvautocfgPS), the device channel and request list (kvautoapi)
// and the second probe server (Kvprobe, with Kvprobeps). The channel
// carries the list's object requests to the printer's port over SNMP.
// Methods are virtual in slot order; the reserved slots answer E_NOTIMPL.
#pragma once

#include <string>

#include "platform/com/objbase.h"

// {5A5AA0AA-1DEB-4683-96B0-B43301E83971}, {454CB2AB-0024-4434-A5C0-0DF0FB3C3E74}
inline constexpr CLSID CLSID_AutoConfigProbe = {
    0x5A5AA0AA, 0x1DEB, 0x4683, {0x96, 0xB0, 0xB4, 0x33, 0x01, 0xE8, 0x39, 0x71}};
inline constexpr IID IID_IAutoConfigProbe = {
    0x454CB2AB, 0x0024, 0x4434, {0xA5, 0xC0, 0x0D, 0xF0, 0xFB, 0x3C, 0x3E, 0x74}};
// {88721C50-...}, {88721C4F-...}, {88721C4D-...}, {88721C4C-BC58-11D3-A99D-81EAEC5E8E45}
inline constexpr CLSID CLSID_DeviceChannel = {
    0x88721C50, 0xBC58, 0x11D3, {0xA9, 0x9D, 0x81, 0xEA, 0xEC, 0x5E, 0x8E, 0x45}};
inline constexpr IID IID_IDeviceChannel = {
    0x88721C4F, 0xBC58, 0x11D3, {0xA9, 0x9D, 0x81, 0xEA, 0xEC, 0x5E, 0x8E, 0x45}};
inline constexpr CLSID CLSID_RequestList = {
    0x88721C4D, 0xBC58, 0x11D3, {0xA9, 0x9D, 0x81, 0xEA, 0xEC, 0x5E, 0x8E, 0x45}};
inline constexpr IID IID_IRequestList = {
    0x88721C4C, 0xBC58, 0x11D3, {0xA9, 0x9D, 0x81, 0xEA, 0xEC, 0x5E, 0x8E, 0x45}};
// {D713F357-7920-4B91-9EB6-49054709EC7A}, {8AF30D93-D46B-456E-8F70-ED6A07197A3F}
inline constexpr CLSID CLSID_SecondProbe = {
    0xD713F357, 0x7920, 0x4B91, {0x9E, 0xB6, 0x49, 0x05, 0x47, 0x09, 0xEC, 0x7A}};
inline constexpr IID IID_ISecondProbe = {
    0x8AF30D93, 0xD46B, 0x456E, {0x8F, 0x70, 0xED, 0x6A, 0x07, 0x19, 0x7A, 0x3F}};

struct IAutoConfigProbe : IUnknown {
  // 1: ready is non-zero when the port's device answers.
  virtual HRESULT Probe(LPCWSTR printerName, LPCWSTR portName, LONG* ready, LONG* reserved) = 0;

 protected:
  ~IAutoConfigProbe() = default;
};

struct IRequestList;

struct IDeviceChannel : IUnknown {
  virtual HRESULT Open(LPCWSTR printerName) = 0;  // 1
  virtual HRESULT Reserved2() = 0;
  virtual HRESULT Get(IRequestList* list) = 0;  // 3
  virtual HRESULT Reserved4() = 0;
  virtual HRESULT Set(IRequestList* list) = 0;                                            // 5
  virtual HRESULT Close() = 0;                                                            // 6
  virtual HRESULT Configure(LONG a, LONG b, LONG c, LONG d, LONG e, LONG f, LONG g) = 0;  // 7

 protected:
  ~IDeviceChannel() = default;
};

struct IRequestList : IUnknown {
  virtual HRESULT Reserved1() = 0;
  virtual HRESULT Reserved2() = 0;
  virtual HRESULT Reserved3() = 0;
  virtual HRESULT Add(LONG index, LPCWSTR oidText) = 0;  // 4
  virtual HRESULT Reserved5() = 0;
  virtual HRESULT Clear() = 0;  // 6
  virtual HRESULT Reserved7() = 0;
  virtual HRESULT Reserved8() = 0;
  virtual HRESULT Reserved9() = 0;
  virtual HRESULT Reserved10() = 0;
  // 11: the value a set sends for the row.
  virtual HRESULT SetValue(LONG index, BYTE type, const BYTE* data, DWORD length) = 0;
  // 12: the row's answer; *data is the server's, freed with CoTaskMemFree.
  virtual HRESULT GetValue(LONG index, BYTE* type, BYTE** data, DWORD* length) = 0;
  virtual HRESULT Reserved13() = 0;
  virtual HRESULT Reserved14() = 0;
  virtual HRESULT Reserved15() = 0;
  virtual HRESULT GetStatus(LONG index, HRESULT* status) = 0;  // 16

 protected:
  ~IRequestList() = default;
};

// Type bytes of the list's values: integers 1 (INTEGER), 2 (counter,
// gauge) and 8 (time ticks, unsigned); byte strings 4 (OCTET STRING), 5
// (Opaque) and 0 (any other kind, as its bytes).
inline constexpr BYTE kAutoTypeInteger = 1, kAutoTypeCounter = 2, kAutoTypeUnsigned = 8,
                      kAutoTypeOctets = 4, kAutoTypeOpaque = 5, kAutoTypeOther = 0;

// The five server files of the printing system, in the order the plug-in
// looks them up among the driver's files.
inline constexpr const char16_t* kAutoConfigServerFiles[] = {
    u"kvautocfgPS.dll", u"kvautocfg.exe", u"kvautoapi.dll", u"Kvprobeps.dll", u"Kvprobe.exe"};

// Enters the five server files and the mini installer "kvminisetup.dll"
// of `directory` (with its trailing "\") as modules and programs of the
// simulated machine, unregistered. The readiness probe reads the device's
// system up-time.
void KvInstallAutoConfigServers(const std::u16string& directory);
// The community of gets and sets (machine settings, "public" and "private"
// by default) under HKLM "SOFTWARE\Kelvane\KV Printers\AutoConfig".
inline constexpr char16_t kAutoConfigSettingsKey[] = u"SOFTWARE\\Kelvane\\KV Printers\\AutoConfig";
