// The usage worker: on its own thread it collects the current printer's
// identity, counters, supplies and options, writes the printer-information
// document and then carries out its job's final action. One runs at a time.
#pragma once

#include <cstdint>

#include "platform/win32/base/windef.h"

class CToolboxApp;

// The window class of the usage agent, and the message that tells it a
// fresh document is ready (wParam 1, lParam 0).
inline constexpr const char16_t* kUsageAgentClass = u"USAGETRAIL - KVCB";
inline constexpr UINT kUsageReadyMessage = 251;
// The alert whose help topic is the training card shown while a local
// printer is asked, and the window class of that card.
inline constexpr uint32_t kUsageTrainingAlert = 0x80000135u;
inline constexpr const char16_t* kTrainingCardClass = u"MS_TCARDHELP";

// True while a worker runs; the device-status decoder stands still then.
bool IsUsageWorkerBusy();

// Marks the worker busy when it is idle, in one step: false when one runs.
bool TryMarkUsageWorkerBusy();
void ClearUsageWorkerBusy();

// One run for the application and job: 1 after a finished run, 0 when it
// gave up at the start (no status object, no device identifier). Does not
// touch the busy mark.
DWORD RunUsageReport(CToolboxApp& app, uint32_t job);

// The thread procedure: takes the run that StartUsageWorker made, runs it
// and clears the busy mark.
DWORD UsageWorkerThread(LPVOID run);
