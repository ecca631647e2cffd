// The application object's one instance, its help file and the kinds of
// its printers' ports.
#include <atomic>
#include <cstring>

#include "platform/outside/kvcommon.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/processa.h"
#include "platform/win32/gdi/gdi.h"
#include "platform/win32/window/menus.h"
#include "toolbox/app/aboutdialog.h"
#include "toolbox/app/commandline.h"
#include "toolbox/app/statuspoll.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/toolboxsheet.h"
#include "toolbox/app/trayicon.h"
#include "toolbox/bus/bus.h"
#include "toolbox/services/captable.h"

namespace {

// It can be read from any thread without a lock; the constructor, the destructor and
// ExchangeInstance are what write it.
std::atomic<CToolboxApp*> gInstance{nullptr};

bool StartsWith(const char* text, const char* prefix) {
  return CSiStrncmpi(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

CToolboxApp::CToolboxApp() : fPoll(std::make_unique<StatusPollContext>()) {
  CToolboxApp* none = nullptr;
  // The exchange succeeds only while the pointer is null, so an application built while another is
  // current doesn't displace it; that takes ExchangeInstance.
  gInstance.compare_exchange_strong(none, this);
}

CToolboxApp::~CToolboxApp() {
  fPoll->fClosing = true;
  // The polling thread is stopped and waited for first: it steps the tray
  // icon and takes the semaphore, both given back below.
  StopStatusPolling();
  for (HBITMAP* bitmap : {&fPrinterPicture, &fBanner, &fSecondBitmap})
    if (*bitmap && fSheet) {
      // Tested against fSheet, so this has to run before the sheet is reset further down.
      DeleteObject(*bitmap);
      *bitmap = nullptr;
    }
  fTray.reset();
  if (fTrayMenu) DestroyMenu(fTrayMenu);
  if (fServiceThread.joinable()) fServiceThread.join();
  if (fSemaphore) {
    // Waits at most one second for a holder to give the semaphore back, so a stuck holder delays
    // the end but can't prevent it.
    WaitForSingleObject(fSemaphore, 1000);
    CloseHandle(fSemaphore);
  }
  fSheet.reset();
  // fOptions is set by Start; an object that was never started leaves the window and the help card
  // alone.
  if (fMainWindow && fOptions && IsWindow(fMainWindow)) DestroyWindow(fMainWindow);
  if (fBusStarted)
    if (Bus* bus = Bus::Instance()) bus->StopStatusSystem();
  // Comes after the status system has stopped, because the bus takes the list's records back.
  DestroyPrinterList();
  if (fOptions)
    if (HWND card = FindWindowA("MS_TCARDHELP", nullptr)) DestroyWindow(card);
  CToolboxApp* self = this;
  // Clears the pointer only if it still names this object; another instance may have been
  // exchanged in since.
  gInstance.compare_exchange_strong(self, nullptr);
}

CToolboxApp* CToolboxApp::Instance() { return gInstance.load(); }

CToolboxApp* CToolboxApp::ExchangeInstance(CToolboxApp* app) { return gInstance.exchange(app); }

void CToolboxApp::SetHelpFilePath(const char* path) {
  CSStrncpy(fHelpFile, path ? path : "", sizeof fHelpFile - 1);
  // Set whatever the copy did, so a path too long for the buffer is cut but still terminated.
  fHelpFile[sizeof fHelpFile - 1] = 0;
}

// The first fitting prefix decides: "LPT1:" gives ePort_LocalLPT and a name starting with two
// backslashes ePort_LShared. A null port counts as ePort_FILE, a name that fits no prefix as
// ePort_SNMP.
EnumPortType CToolboxApp::GetPrinterPortType(const char*, const char* port) {
  if (Bus* bus = Bus::Instance()) return bus->GetPrinterPortType(port);
  // Without the bus: the port monitors' own spellings of their ports.
  struct Prefix {
    const char* fText;
    EnumPortType fType;
  };
  static constexpr Prefix kPrefixes[] = {
      {"LPT", ePort_LocalLPT}, {"COM", ePort_LocalCOM}, {"USB", ePort_LocalUSB},
      {"DOT4", ePort_Dot4},    {"FILE:", ePort_FILE},   {"\\\\", ePort_LShared},
  };
  if (!port) return ePort_FILE;
  for (const Prefix& p : kPrefixes)
    if (StartsWith(port, p.fText)) return p.fType;
  return ePort_SNMP;
}

int CToolboxApp::GetCapabilityRecord(const char* realName, uint32_t words[20]) {
  constexpr int kCapabilityRecordItem = 23;
  // Zeroed first, so a null name leaves the caller with twenty zero words.
  std::memset(words, 0, 20 * sizeof(uint32_t));
  DWORD size = 20 * sizeof(uint32_t);
  return realName ? GetDataFromSPC(realName, kCapabilityRecordItem, words, &size) : 0;
}
