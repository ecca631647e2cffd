// Fetching a new retailer list: a thread reads it from the web through the
// system's Internet library, chunk by chunk, while a progress dialog shows
// the address, a bar, a percentage and an animation.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "toolbox/app/toolboxdialog.h"

// A list is never longer than this, whatever the server announces.
inline constexpr uint32_t kRetailerListLimit = 64 * 1024;
// The progress dialog's controls.
inline constexpr int kProgressBar = 1700;
inline constexpr int kProgressAnimation = 1701;
inline constexpr int kProgressAddress = 1702;
inline constexpr int kProgressPercent = 1703;

// What the thread is given: its own copies, kept for its whole life.
struct RetailerDownloadRequest {
  std::string fSource;  // an http address
  std::string fTarget;  // the file to fill (an existing, empty file)
  HWND fDialog = nullptr;
  HINSTANCE fModule = nullptr;  // whose "WORKING_AVI" the animation plays
};

// What the thread tells the dialog, and the dialog the thread.
struct RetailerDownloadState {
  std::atomic<bool> fCancel{false};    // the dialog was closed: stop
  std::atomic<bool> fDone{false};      // the thread has finished its work
  std::atomic<bool> fComplete{false};  // the whole response is in the file
  std::atomic<uint32_t> fReads{0};     // reads that gave bytes
  std::atomic<uint32_t> fBytes{0};
};

// The thread's work: reads the request's address into its target until
// the response ends, then closes the dialog (always). 0.
DWORD RetailerListThread(const RetailerDownloadRequest& request, RetailerDownloadState& state);
// Whether a download thread runs now (for hosts that wait for one).
bool IsRetailerDownloadRunning();

class CDownloadProgressDialog : public CToolboxDialog {
 public:
  // Template 1699 over `parent`; the thread fetches `source` into `target`.
  CDownloadProgressDialog(HWND parent, std::string source, std::string target);
  ~CDownloadProgressDialog() override;
  // Starts the thread with its copy of the request; 1.
  INT_PTR OnInitDialog(HWND window, HWND focus, LPARAM param) override;
  // OK or Cancel stops the transfer; the dialog ends when the thread has
  // ended (it closes the dialog at its end).
  void OnCommand(HWND window, int id, HWND control, UINT code) override;
  bool Complete() const { return fState->fComplete.load(); }
  const RetailerDownloadState& State() const { return *fState; }

 private:
  RetailerDownloadRequest fRequest;
  std::shared_ptr<RetailerDownloadState> fState;
  HANDLE fThread = nullptr;  // the layer's thread, so timed waits follow its clock
  void JoinThread();
};
