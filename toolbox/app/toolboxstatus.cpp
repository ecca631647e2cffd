// The application's calls into the status objects, the polling thread and
// the pages' own dialogs. These are their least forms, for a toolbox whose
// status page keeps no status objects: the printers are listed, nothing is
// polled, and no event is ever shown.
#include "platform/outside/kvcommon.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/bus/bus.h"

int CToolboxApp::EnumeratePrinters(CSList& list) {
  Bus* bus = Bus::Instance();
  if (!bus) return 0;
  CSListIterator it(list);
  return bus->EnumPrinterPortList(&list, &it);
}

void CToolboxApp::BuildStatusObjects() {}
void CToolboxApp::RemoveStatusObjects() {}
void CToolboxApp::ConnectStatusObjects() {}
void CToolboxApp::StartStatusPolling() {}
void CToolboxApp::StopStatusPolling() {}
bool CToolboxApp::OfferToTrapDialogs(MSG*) { return false; }

std::vector<std::pair<const PrinterPortInfo*, CPrinterStatus*>> CToolboxApp::StatusObjects() {
  return {};
}

bool CToolboxApp::CurrentShowsEvent() { return false; }
void CToolboxApp::ReshowCurrentAlert() {}
void CToolboxApp::AnswerCurrentEvent() {}
bool CToolboxApp::CurrentNeedsReconnect() { return false; }
void CToolboxApp::ShowDateCodes() {}
void CToolboxApp::ShowAbout(HWND) {}
void CToolboxApp::ShowRetailerLinks() {}
