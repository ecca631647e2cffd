// The application's calls into the status objects of the status page, the
// polling thread and the pages' own dialogs.
#include "platform/outside/kvcommon.h"
#include "platform/win32/base/kernel.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/retailerdialogs.h"
#include "toolbox/app/statuspage.h"
#include "toolbox/app/statuspoll.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/toolboxsheet.h"
#include "toolbox/bus/bus.h"

// Has the bus fill the list through an iterator over it and passes on the bus's answer; without a
// bus the list is untouched and the answer is 0.
int CToolboxApp::EnumeratePrinters(CSList& list) {
  Bus* bus = Bus::Instance();
  if (!bus) return 0;
  CSListIterator it(list);
  return bus->EnumPrinterPortList(&list, &it);
}

// Null without a sheet, before the page is built, or when the page is of another class. The
// callers here test for it, so they can run at any stage of the sheet.
CStatusPage* CToolboxApp::GetStatusPage() const {
  return fSheet ? dynamic_cast<CStatusPage*>(fSheet->GetPage(kStatusPage)) : nullptr;
}

void CToolboxApp::BuildStatusObjects() {
  CStatusPage* page = GetStatusPage();
  if (!page) return;
  // The objects are built first, since the page's current status is chosen from them.
  page->BuildStatusObjects(page->GetWindow());
  SetCurrentStatus(page->CurrentStatus());
}

void CToolboxApp::RemoveStatusObjects() {
  // The application drops its current status before the page clears the objects, so it does not
  // keep a pointer to one that is gone.
  SetCurrentStatus(nullptr);
  if (CStatusPage* page = GetStatusPage()) page->ClearStatusObjects();
}

// Passes over objects already connected, so a repeated call only connects the rest.
void CToolboxApp::ConnectStatusObjects() {
  CStatusPage* page = GetStatusPage();
  if (!page) return;
  for (const auto& status : page->StatusObjects())
    if (!status->IsConnected()) status->Connect();
  SetCurrentStatus(page->CurrentStatus());
}

// Fills the whole poll context before the thread starts, because the thread works from that
// context. A second call while polling does nothing.
void CToolboxApp::StartStatusPolling() {
  if (fPolling) return;
  CStatusPage* page = GetStatusPage();
  CPrinterStatus::SetTrayIcon(fTray.get());
  CPrinterStatus::SetServicesModule(fSheet ? fSheet->GetServicesModule() : nullptr);
  fPolling = true;
  StatusPollContext& poll = *fPoll;
  poll.fEnableBidi = fEnableBidi;
  poll.fTimeOut = fTimeOut;
  poll.fActivityTick = GetTickCount();
  poll.fSemaphore = fSemaphore;
  poll.fMainWindow = fMainWindow;
  poll.fStatusPage = page ? page->GetWindow() : nullptr;
  // Called under the semaphore: the page's objects change only under it.
  poll.fCurrentStatus = [this] {
    CStatusPage* status = GetStatusPage();
    return status ? status->CurrentStatus() : nullptr;
  };
  // These callbacks hold this object's address, so the thread must be joined before the
  // application goes.
  poll.fRefreshPrinters = [this] { RefreshPrinters(); };
  poll.fStartStatus = [this] { StartStatus(); };
  if (page) page->SetPollContext(fPoll.get());
  // Otherwise the context is prepared but no thread is started here.
  if (PollsOnItsOwnThread())
    fPollThread = std::thread([context = fPoll.get()] { StatusPollThread(context); });
}

void CToolboxApp::StopStatusPolling() {
  // Set before the join, which would otherwise wait for a thread that was never told to end. The
  // page's context is taken away only after the join.
  fPoll->fClosing = true;
  if (fPollThread.joinable()) fPollThread.join();
  if (!fPolling) return;
  if (CStatusPage* page = GetStatusPage()) page->SetPollContext(nullptr);
  fPolling = false;
  CPrinterStatus::SetTrayIcon(nullptr);
}

// Without a status page the answer is false, as for a message no trap dialog took.
bool CToolboxApp::OfferToTrapDialogs(MSG* message) {
  CStatusPage* page = GetStatusPage();
  return page && page->RouteToTrapDialogs(message);
}

std::vector<std::pair<const PrinterPortInfo*, CPrinterStatus*>> CToolboxApp::StatusObjects() {
  CStatusPage* page = GetStatusPage();
  return page ? page->StatusPorts()
              : std::vector<std::pair<const PrinterPortInfo*, CPrinterStatus*>>{};
}

namespace {
CPrinterStatus* PageCurrent(const CToolboxApp& app) {
  CStatusPage* page = app.GetStatusPage();
  return page ? page->CurrentStatus() : nullptr;
}
}  // namespace

bool CToolboxApp::CurrentShowsEvent() {
  // The polling thread changes the event under the semaphore.
  const bool held = fSemaphore && WaitForSingleObject(fSemaphore, 1000) == WAIT_OBJECT_0;
  CPrinterStatus* status = PageCurrent(*this);
  const bool shown = status && status->IsEventShown();
  // Released only when the wait succeeded; a release without it would raise the count and let two
  // holders in.
  if (held) ReleaseSemaphore(fSemaphore, 1, nullptr);
  return shown;
}

void CToolboxApp::ReshowCurrentAlert() {
  if (CPrinterStatus* status = PageCurrent(*this)) status->ReshowAlert();
}

void CToolboxApp::AnswerCurrentEvent() {
  if (CPrinterStatus* status = PageCurrent(*this)) status->RespondToEvent();
}

// Not a plain query: when the current status is unconnected it also sets fReconnect in the poll
// context, and does no connecting itself. Without a current status it answers false and asks for
// nothing.
bool CToolboxApp::CurrentNeedsReconnect() {
  CPrinterStatus* status = PageCurrent(*this);
  const bool needed = status && !status->IsConnected();
  if (needed) fPoll->fReconnect = true;
  return needed;
}

// The leading :: reaches the free function, which the member of the same name hides.
void CToolboxApp::ShowDateCodes() { ::ShowDateCodes(fMainWindow); }
void CToolboxApp::ShowRetailerLinks() {
  CRetailerLinksDialog links(fMainWindow);
  links.DoModal();
}
