// The status object of one printer on one port: its bus ticket, connection
// and trap registration; the events it turns into the status text, the tray
// icon and alerts; the records of the last full status the gauges draw; and
// the periodic work of the polling thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/window/winuser.h"
#include "toolbox/app/printerlink.h"
#include "toolbox/bus/busrecords.h"

class CTrayIcon;
struct DRAWITEMSTRUCT;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;

// The user's alert options, each 0 or 1 (the status page reads them from
// the settings store; these are the values without a store).
struct AlertOptions {
  uint32_t fDisplay = 1;   // "Display Error Messages"
  uint32_t fAudio = 0;     // "AudioAlert"
  uint32_t fMail = 0;      // "Send Mail"
  uint32_t fAllUsers = 0;  // "All Users"
  uint32_t fPaper = 1;     // "Paper"
  uint32_t fInk = 1;       // "Ink"
  uint32_t fWarnings = 0;  // "Warnings"
  uint32_t fHardware = 1;  // "Hardware"
};

// What a status object shows its printer's state on and reads its user's
// choices from: the status page.
class CStatusView {
 public:
  virtual ~CStatusView() = default;
  // Control 956's text for the current printer; null gives the ready text.
  virtual void SetStatusText(const char* text) = 0;
  virtual const AlertOptions& GetAlertOptions() const = 0;
  // The user's job identifier (empty when there is none).
  virtual const char* GetJobIdentifier() const = 0;
};

// Message words of the model's event table.
inline constexpr uint32_t kMessageNone = 0;
inline constexpr uint32_t kMessageKeepDisplay = 0x21000000;
inline constexpr uint32_t kMessageUsageGathering = 0x80000135;
// Records the status object reads.
inline constexpr uint16_t kQueryHardwareInfo = 110;
inline constexpr uint16_t kQueryPauseReason = 119;
inline constexpr uint16_t kQueryCurrentJob = 120;
inline constexpr uint16_t kQueryNetworkJobs = 133;
inline constexpr uint16_t kQueryTwoGauges = 137;
inline constexpr uint16_t kQueryOnePenPrinter = 143;
inline constexpr uint16_t kQueryPrinterState = 144;
inline constexpr uint16_t kQueryOnePenLevels = 154;
inline constexpr uint16_t kQueryNextEvent = 204;
// The bus's trap message to the hidden trap dialog.
inline constexpr UINT kTrapMessage = 1030;

class CPrinterStatus {
 public:
  // An object on a port of the given type, reaching its printer through
  // `link` (null: through the bus once connected).
  CPrinterStatus(EnumPortType portType, CPrinterLink* link);
  // The object of a printer record of the application's list (borrowed);
  // the port type comes from the bus.
  explicit CPrinterStatus(const PrinterPortInfo* record, CPrinterLink* link = nullptr);
  // Disconnects and destroys the trap dialog.
  virtual ~CPrinterStatus();
  CPrinterStatus(const CPrinterStatus&) = delete;
  CPrinterStatus& operator=(const CPrinterStatus&) = delete;

  EnumPortType GetPortType() const { return fPortType; }
  // Network (ePort_SNMP) or shared by another machine (ePort_LShared); every
  // other port is local.
  bool IsNetworkOrShared() const;
  // LPT, COM, USB and IEEE 1284.4 ports, polled often.
  bool IsLocalPort() const;
  const PrinterPortInfo* GetRecord() const { return fRecord; }

  // The model's capability record (item 23) and icon list (item 24): 1, or
  // 0 with both zeroed when the record names no known model.
  int LoadCapabilities();
  // Ticket, connection, trap registration and the first full status.
  int Connect();
  // Trap, connection and ticket are given back; nothing without a ticket.
  void Disconnect();
  bool IsConnected() const {
    return fConnectResult == CONNECT_OK || fConnectResult == CONNECT_OK_DIFFERENT_MODEL;
  }
  uint32_t GetConnectResult() const { return fConnectResult; }
  int GetTrapResult() const { return fTrapResult; }

  // A bus query of the printer: 0, with the buffer as it was, when the
  // printer is not connected or does not answer.
  int Query(uint16_t query, void* buffer, uint32_t size);
  virtual int SetValue(uint16_t id, const void* buffer, uint32_t size);
  // A numbered PJL counter of a printer on a local port: 1 with its value
  // text, else 0 with an empty text.
  int QueryPjlCounter(int counter, std::string& value);
  // Answers the current event when it asks for an answer (kind 3).
  void RespondToEvent();

  // The trap dialog's message 1030: one event when bit 0 of the bits is set.
  void OnTrap(WPARAM bits);
  // Reads and shows the next pending event: 1, or 0 when out of memory.
  int ProcessEvent();
  // Raises the alert of a message word when the user's options allow it
  // (0x80000135: the training card shown while the usage report asks a
  // local printer).
  virtual void Alert(uint32_t code);
  void ReshowAlert();
  void ShowAlertTopic(bool alreadyOpen);
  // One step of the tray icon: the alert frames, the idle icon, or the
  // four animation frames.
  void AnimateTrayIcon(bool blink, bool idle);
  // The status text while no event is shown.
  void GetReadyText(char* buffer, int size) const;
  // The full status by display layout: 1 when the records were read.
  int RefreshFullStatus();
  // Whether the printer has jobs: the spooler queue of a local port, the
  // printer's job count of a network port.
  int UpdateJobState();
  virtual int PrinterHasJobs();
  // The first job of the printer's spooler queue: 1 with its status word,
  // else 0 with a status of 0.
  virtual int ReadFirstJob(uint32_t& status);
  // In power mode 2, a connection without jobs for 30 s is closed.
  void DropIdleConnection();
  // Sets the own-job flag from the printer's current job name.
  void IsOwnJob();
  bool IsPowerMode1() const;
  bool IsPowerMode2() const;

  // The model's capability words; an index past them reads 0 and is not
  // stored.
  static constexpr unsigned kCapabilityWords = 27;
  void SetCapabilityWord(unsigned index, uint32_t value) {
    if (index < kCapabilityWords) fCapabilities[index] = value;
  }
  uint32_t CapabilityWord(unsigned index) const {
    return index < kCapabilityWords ? fCapabilities[index] : 0;
  }
  // The display layout (capability word 13) has the four ink gauges.
  bool HasInkGauges() const;
  // The gauges' controls of the display layout, and the notice shown when
  // the printer gives no status.
  void HideStatusControls();
  void ShowStatusControls();
  void ShowNoStatusMessage(HWND page);
  // The owner-drawn gauges of the status page (statusgauges.cpp): each
  // draws its picture into the record's context and writes its texts;
  // 1 when a picture was drawn.
  int DrawInkGauge(const DRAWITEMSTRUCT* item, int gauge);
  int DrawTwoGauges(const DRAWITEMSTRUCT* item, int gauge);
  int DrawLevelGauge(const DRAWITEMSTRUCT* item, int gauge);
  int DrawBatteryGauge(const DRAWITEMSTRUCT* item);
  int DrawOnePenBattery(const DRAWITEMSTRUCT* item);
  int DrawPenType(const DRAWITEMSTRUCT* item);
  // The power-mode texts: the label in `label` and the mode in `mode`, or
  // both in `mode` alone.
  void ShowPowerMode(int label, int mode);
  void ShowPowerMode(int mode);
  // The picture a gauge shows now (0-3 ink or two gauges, 4-6 the one-pen
  // levels, 7 the battery or pen); null before it was drawn.
  static constexpr unsigned kGaugeBitmaps = 8;
  HBITMAP GaugeBitmap(unsigned index) const {
    return index < kGaugeBitmaps ? fGauges[index] : nullptr;
  }
  // The services library, whose pictures the two-gauge, battery and pen
  // gauges draw.
  static void SetServicesModule(HMODULE services);
  static HMODULE ServicesModule();

  // The object's bus ticket; 0 while it has none.
  void SetTicket(uint32_t ticket) { fTicket = ticket; }
  uint32_t GetTicket() const { return fTicket; }

  // The device-status decoder (devicestatus.cpp): reads the printer's device
  // identifier and turns its "S" value into bus events. Nothing happens
  // while a usage worker runs or when the identifier cannot be read.
  void DecodeDeviceStatus();
  // The events of one "S" value, as DecodeDeviceStatus adds and deletes them.
  void DecodeStatusValue(std::string_view value);

  // What the status page and the application give the object.
  void SetView(CStatusView* view) { fView = view; }
  CStatusView* GetView() const { return fView; }
  void SetPageWindow(HWND page) { fPageWindow = page; }
  HWND GetPageWindow() const { return fPageWindow; }
  void SetTrapWindow(HWND window) { fTrapWindow = window; }
  HWND GetTrapWindow() const { return fTrapWindow; }
  void SetCurrent(bool current) { fCurrent = current; }
  bool IsCurrent() const { return fCurrent; }
  // The application's tray icon, which every status object steps.
  static void SetTrayIcon(CTrayIcon* tray);

  // State the polling thread and the pages read.
  const char* GetEventText() const { return fEventText; }
  bool IsEventShown() const { return fEventShown; }
  bool HasJobs() const { return fJobsPresent; }
  bool HasFullStatus() const { return fFullStatus; }
  bool IsAlertShown() const { return fAlertShown; }
  bool IsOwnJobFlag() const { return fOwnJob; }
  uint32_t GetAlertTopic() const { return fAlertTopic; }
  const EventData& GetCurrentEvent() const { return fEvent; }
  const uint8_t* GetHardwareInfo() const { return fHardwareInfo; }
  const uint8_t* GetInkLevels() const { return fInkLevels; }
  bool HasLevelData() const { return fLevelData; }
  bool HasTwoGaugeData() const { return fTwoGaugeData; }
  bool IsStoreOpen() const { return fStoreOpen; }
  void SetStoreOpen(bool open) { fStoreOpen = open; }

  // The polling schedule's counters (statuspoll.cpp).
  struct PollCounters {
    uint32_t fFullStatus = 0;
    uint32_t fDisplay = 0;
    uint32_t fTrapPoll = 0;
    uint32_t fJobs = 0;
  };
  PollCounters& Counters() { return fCounters; }
  uint32_t& TrapFailures() { return fTrapFailures; }

 protected:
  // The bus's event list for this object's ticket, with no event record.
  virtual int AddEvent(uint32_t type);
  virtual int DeleteEvent(uint32_t type);
  // A string of the resource module, empty when absent.
  virtual std::string LoadString(uint32_t id) const;
  // The web analysis the full status sends once its date has come (the
  // information page's, when the sheet has one).
  virtual void RunAutomaticUsageReport();

 private:
  void ShowMessage(uint32_t word);
  void ShowReady();
  void ShowPauseReason();
  void ShowChangeCartridge();
  void SetTrayTipFromDriverName();
  void CheckAutomaticUsageReport();
  void SetText(const char* text);
  int DrawPicture(const DRAWITEMSTRUCT* item, unsigned slot, HINSTANCE module, uint16_t picture);
  void SetControlText(int control, const std::string& text) const;
  uint32_t MessageWord() const { return fEvent.fMessage; }
  int TakeTicket();

  char fEventText[256] = {};
  uint32_t fTicket = 0;
  HWND fPageWindow = nullptr;
  HWND fTrapWindow = nullptr;
  uint8_t fInkLevels[20] = {};
  uint8_t fOnePenLevels[32] = {};
  uint8_t fHardwareInfo[240] = {};
  bool fCurrent = false;
  uint32_t fConnectResult = 0;
  int fTrapResult = 0;
  bool fEventShown = false;
  bool fJobsPresent = false;
  bool fFullStatus = true;
  uint8_t fTwoGauges[8] = {};
  uint32_t fTrapFailures = 0;
  uint8_t fOnePenPrinter[24] = {};
  bool fAlertShown = false;
  PollCounters fCounters;
  bool fStoreOpen = false;
  uint32_t fCapabilities[kCapabilityWords] = {};
  const PrinterPortInfo* fRecord = nullptr;  // borrowed
  bool fLevelData = false;
  bool fTwoGaugeData = false;
  EnumPortType fPortType;
  EventData fEvent{};
  uint8_t fPauseReason[200] = {};
  bool fOwnJob = false;
  uint32_t fAlertTopic = 0;
  uint64_t fJobsSeenTick = 0;
  uint32_t fFirstJobStatus = 0;
  CPrinterLink* fLink;  // not owned; null: the bus
  CStatusView* fView = nullptr;
  HBITMAP fGauges[kGaugeBitmaps] = {};
  uint16_t fGaugePictures[kGaugeBitmaps] = {};
};

// String `id` of the application's resource module, read with at most
// `capacity` characters; empty when absent.
std::string ToolboxString(UINT id, int capacity = 256);
// The format with its first "%s" replaced by the text (the format as it
// is without one): resource texts are filled, never handed to a formatter.
std::string FillFirstField(std::string format, const std::string& text);

// The status object whose trap dialog is `window`, among the objects that
// registered one; null for none.
CPrinterStatus* FindStatusByTrapWindow(HWND window);
// The hidden trap dialog's procedure; its parameter is the status object.
INT_PTR TrapDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
