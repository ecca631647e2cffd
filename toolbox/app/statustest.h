// The status tests' machine: the resource module with the status texts and
// the tray icons, the shell's notification area, a status page window with
// its gauge and notice controls, and a printer answering from a table.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/base/module.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/messagebox.h"
#include "platform/win32/window/shellapi.h"
#include "platform/win32/window/winuser.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/trayicon.h"

namespace kvstatustest {

inline constexpr char16_t kLocalePath[] = u"C:\\KV\\Status\\kvlocale.dll";
inline constexpr char16_t kServicesPath[] = u"C:\\KV\\Status\\kvservices.dll";

// A two by two picture of 24 bits.
inline std::vector<uint8_t> Picture() {
  // The bytes are a little-endian BITMAPINFOHEADER: size 40, width 2, height 2, one plane, 24 bits
  // a pixel, the rest zero.
  std::vector<uint8_t> b = {40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0};
  b.resize(40, 0);
  // Two pixels of 3 bytes make 6, padded to a multiple of 4, so each of the two rows takes 8
  // bytes.
  b.resize(40 + 16, 0x80);
  return b;
}

// Answers each query from its record; query 204 hands out the queued events
// in turn.
class TablePrinter : public CPrinterLink {
 public:
  int QueryPrinter(uint16_t query, void* buffer, uint32_t size) override {
    // Counted before the lookup, so fAsked includes the queries that are answered with 0.
    ++fAsked[query];
    if (query == kQueryNextEvent) {
      if (fEvents.empty()) return 0;
      // The event leaves the queue even when the encoding fails, so it is not offered again.
      const bool encoded = EncodeEventData(fEvents.front(), static_cast<uint8_t*>(buffer), size);
      fEvents.pop_front();
      return encoded ? 1 : 0;
    }
    auto it = fRecords.find(query);
    if (it == fRecords.end()) return 0;
    // Zeroing first makes a record shorter than the buffer read as zeros past its end; a longer
    // one is cut to size. A query without a record leaves the buffer untouched.
    std::memset(buffer, 0, size);
    std::memcpy(buffer, it->second.data(), std::min<size_t>(size, it->second.size()));
    return 1;
  }
  void Event(uint32_t type, uint32_t message, uint32_t kind = 1) {
    EventData e{};
    InitEventData(&e);
    e.fType = type;
    e.fKind = kind;
    e.fMessage = message;
    fEvents.push_back(e);
  }
  // A record of `size` zero bytes with `text` at `at`.
  void Text(uint16_t query, uint32_t size, size_t at, const std::string& text) {
    std::vector<uint8_t> r(size, 0);
    // The text is cut at the record's end and gets no NUL of its own: with size 8 and at 4,
    // "abcdef" leaves "abcd". The offset must not exceed size, as the unsigned difference would
    // wrap.
    std::memcpy(r.data() + at, text.data(), std::min(text.size(), size - at));
    fRecords[query] = r;
  }
  std::map<uint16_t, std::vector<uint8_t>> fRecords;
  std::deque<EventData> fEvents;
  std::map<uint16_t, int> fAsked;
};

// A printer whose PJL counters answer from a table.
class CounterPrinter : public TablePrinter {
 public:
  int QueryPjlCounter(int counter, std::string& value) override {
    auto it = fCounters.find(counter);
    // An unlisted counter leaves value as the caller had it.
    if (it == fCounters.end()) return 0;
    value = it->second;
    return 1;
  }
  std::map<int, std::string> fCounters;
};

// A status object that keeps the values set on its printer (a size of 0
// passes a 32-bit word, kept as its four bytes).
class SettingStatus : public CPrinterStatus {
 public:
  using CPrinterStatus::CPrinterStatus;
  int SetValue(uint16_t id, const void* buffer, uint32_t size) override {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    // The bytes are copied, so the entry stays good after the caller's buffer is gone.
    fSet.push_back({id, std::vector<uint8_t>(bytes, bytes + (size ? size : 4))});
    return 1;
  }
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> fSet;
};

// The status page as a status object sees it.
class RecordingView : public CStatusView {
 public:
  // A null text is kept as a marker, since a std::string cannot be made from null and a test must
  // tell it from an empty text.
  void SetStatusText(const char* text) override { fTexts.push_back(text ? text : "<ready>"); }
  const AlertOptions& GetAlertOptions() const override { return fOptions; }
  const char* GetJobIdentifier() const override { return fJobId.c_str(); }
  std::vector<std::string> fTexts;
  AlertOptions fOptions;
  std::string fJobId;
};

inline PrinterPortInfo Record(const char* printer, const char* port, const char* driver) {
  PrinterPortInfo r{};
  r.fOpenGuard = kPortInfoOpenGuard;
  r.fCloseGuard = kPortInfoCloseGuard;
  // strncpy writes no NUL when it cuts a name, so the end of a cut text is the zero left by the
  // initialisation.
  std::strncpy(r.fPrinterName, printer, 63);
  std::strncpy(r.fRealName, driver, 63);
  std::strncpy(r.fPortName, port, 255);
  return r;
}

// A test passes its own status object to Prepare, which ties it to this fixture's view and page,
// and then reads the effects from fView, TraySteps and ControlText.
class StatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    kvwin::InstallShell32Module();
    kvwin::ClearWinHelpCalls();
    kvwin::ResetMessageBeeps();
    KvRegisterModule(kLocalePath, {});
    // Several ids are written as a number plus 768: 16 gives string 784 and 0x104 gives string
    // 1028.
    KvSetModuleStrings(kLocalePath, 0,
                       {{16 + 768, u"The door is open"},
                        {0x37 + 768, u"The printer is off line"},
                        {0x63 + 768, u"A cartridge is missing"},
                        {0x104 + 768, u"Paused: drying"},
                        {0x105 + 768, u"Paused: cleaning"},
                        {0x106 + 768, u"Paused: cover"},
                        {0x135 + 768, u"Gathering usage data"},
                        {853, u"Change the cartridge"},
                        {884, u"Change the cartridge when idle"},
                        {1038, u"Change the colour pen"},
                        {4863, u"Change the black pen"},
                        {1792, u"Ready"},
                        {1801, u"No answer on %s"},
                        {1805, u"Printing"},
                        {1807, u"No status"},
                        {1808, u"Connecting"},
                        {2313, u"A file port has no status"},
                        {2934, u"Ready (infrared)"},
                        {2935, u"No status through infrared"}});
    // Icon groups 1 to 7 match the icon list Prepare sets, so TraySteps can name an icon by its
    // number.
    for (uint16_t icon = 1; icon <= 7; ++icon)
      KvSetModuleResource(kLocalePath, {kRtGroupIcon, u""}, {icon, u""}, 0, {1, 2});
    fModule = LoadLibraryW(reinterpret_cast<LPCWSTR>(kLocalePath));
    fApp.SetResourceModule(fModule);
    fMain = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"kvtoolbox_WndClass"),
                            reinterpret_cast<LPCWSTR>(u""), 0, 0, 0, 0, 0, nullptr, 0, nullptr,
                            nullptr);
    fApp.SetMainWindow(fMain);
    fPage = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"Page"), reinterpret_cast<LPCWSTR>(u""),
                            0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
    // For a child window the menu argument is its control id, by which GetDlgItem finds it in
    // ControlText; fPage must exist first as the parent.
    for (int id : {4,    956,  975,  976,  977,  978,  989,  991,  992,  993,  994,
                   995,  1027, 1028, 1029, 1030, 1037, 1038, 1040, 1606, 1607, 1620,
                   1621, 1622, 1623, 1624, 1625, 1626, 1627, 1628, 1713, 1714, 4014})
      CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"Static"), reinterpret_cast<LPCWSTR>(u""),
                      WS_CHILD, 0, 0, 0, 0, fPage, static_cast<uintptr_t>(id), nullptr, nullptr);
    // A failed assertion returns from SetUp at once and the test body is skipped, while TearDown
    // still runs.
    ASSERT_EQ(fTray.Init(nullptr), 1);
    fTray.SetCallback(fMain, 1053);
    CPrinterStatus::SetTrayIcon(&fTray);
    // Clearing comes last so that the tray and window records hold what the test causes, not the
    // calls made by SetUp.
    kvwin::ClearTrayNotifications();
    kvwin::ClearWindowCalls();
  }
  void TearDown() override {
    // The pointer is shared by all status objects while fTray belongs to this fixture, so it is
    // withdrawn before fTray is destroyed.
    CPrinterStatus::SetTrayIcon(nullptr);
    kvwin::RemoveShell32Module();
    FreeLibrary(fModule);
    KvClearModuleResources(kLocalePath);
    KvUnregisterModule(kLocalePath);
    kvwin::ResetWindows();
  }

  // A status object of the printer on `port` with the model's help base
  // 45000, icon list 1 to 7 and the ink-gauge layout.
  void Prepare(CPrinterStatus& status) {
    status.SetView(&fView);
    status.SetPageWindow(fPage);
    status.SetCapabilityWord(13, 0x01);
    status.SetCapabilityWord(18, 45000);
    for (unsigned i = 0; i < 7; ++i) status.SetCapabilityWord(20 + i, i + 1);
  }

  // The tips and icon numbers the tray was given, in order ("tip:..." or
  // "icon:N").
  static std::vector<std::string> TraySteps() {
    std::vector<std::string> out;
    for (const auto& n : kvwin::TrayNotifications()) {
      // One notification can carry both flags and then gives two entries, the tip first; with
      // neither flag it gives none.
      if (n.fData.uFlags & NIF_TIP) out.push_back(std::string("tip:") + n.fData.szTip);
      if (n.fData.uFlags & NIF_ICON)
        out.push_back("icon:" +
                      std::to_string(kvwin::IconNumber(KvULongToHandle<HICON>(n.fData.hIcon))));
    }
    return out;
  }
  std::string ControlText(int id) const {
    // The zeroed buffer gives an empty string when nothing is written to it.
    char text[512] = {};
    GetWindowTextA(GetDlgItem(fPage, id), text, sizeof text);
    return text;
  }

  CToolboxApp fApp;
  HMODULE fModule = nullptr;
  HWND fMain = nullptr;
  HWND fPage = nullptr;
  CTrayIcon fTray;
  RecordingView fView;
  TablePrinter fPrinter;
};

}  // namespace kvstatustest
