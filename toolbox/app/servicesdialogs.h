// Dialogs of the services page that write settings into the printer: the
// printer defaults (values 602 to 604) and the link password (value 608).
#pragma once

#include <cstdint>

#include "toolbox/app/toolboxdialog.h"

class CPrinterStatus;

inline constexpr uint32_t kPrinterDefaultsTemplate = 1715;
inline constexpr uint32_t kPasswordTemplate = 1712;

inline constexpr int kDefaultsDarkest = 4069;   // query 155 byte 1 up to 0x21
inline constexpr int kDefaultsLightest = 4067;  // 0x43 to 0x64
inline constexpr int kDefaultsNormal = 4068;
inline constexpr int kDefaultsFirstList = 4073;
inline constexpr int kDefaultsSecondList = 4071;
inline constexpr uint32_t kLinkSettingsTemplate = 1711;
inline constexpr int kLinkText = 4048;
inline constexpr int kLinkSendable = 4049;
inline constexpr int kLinkName = 4050;
inline constexpr int kLinkModeTwo = 4055;
inline constexpr int kLinkModeFifteen = 4056;
inline constexpr int kLinkModeZero = 4057;
inline constexpr int kLinkBoth = 4058;
inline constexpr int kLinkPassword = 4052;
inline constexpr int kLinkReset = 4053;
inline constexpr int kPasswordEntry = 4059;
inline constexpr int kPasswordAgain = 4060;

// The two fixed lists: each entry's string and the value it sends.
struct DefaultsEntry {
  uint16_t fString;
  uint32_t fValue;
};
inline constexpr DefaultsEntry kFirstDefaults[] = {{2071, 2},  {2072, 26}, {2073, 1},
                                                   {2074, 3},  {2075, 25}, {2076, 81},
                                                   {2077, 92}, {2078, 90}, {2079, 71}};
inline constexpr DefaultsEntry kSecondDefaults[] = {{2080, 3}, {2081, 4}, {2082, 6}, {2083, 7}};

// A dialog that writes values through a status object.
class CPrinterValueDialog : public CToolboxDialog {
 public:
  CPrinterValueDialog(uint32_t templateId, HWND parent);
  // The status object the dialog reads and writes; by default the
  // application's current one.
  void SetStatus(CPrinterStatus* status) { fStatus = status; }

 protected:
  CPrinterStatus* Status() const;

 private:
  CPrinterStatus* fStatus = nullptr;
};

class CPrinterDefaultsDialog : public CPrinterValueDialog {
 public:
  explicit CPrinterDefaultsDialog(HWND parent);
  INT_PTR OnInitDialog(HWND window, HWND focus, LPARAM param) override;
  void OnCommand(HWND window, int id, HWND control, UINT code) override;
};

// The link settings: the link's name and its mode byte (value 605: the
// low four bits 0, 2 or 15, bits 0x30 for both ways, 0x80 on every write).
class CLinkSettingsDialog : public CPrinterValueDialog {
 public:
  CLinkSettingsDialog(HWND parent, const char* linkText);
  INT_PTR OnInitDialog(HWND window, HWND focus, LPARAM param) override;
  void OnCommand(HWND window, int id, HWND control, UINT code) override;
  // The mode byte the controls give.
  uint8_t ModeByte(HWND window) const;

 private:
  char fLinkText[21] = {};
};

class CPasswordDialog : public CPrinterValueDialog {
 public:
  explicit CPasswordDialog(HWND parent);
  INT_PTR OnInitDialog(HWND window, HWND focus, LPARAM param) override;
  void OnCommand(HWND window, int id, HWND control, UINT code) override;
};
