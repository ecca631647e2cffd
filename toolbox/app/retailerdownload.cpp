// The retailer-list download.
#include "toolbox/app/retailerdownload.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/module.h"
#include "platform/win32/inet/wininet.h"
#include "platform/win32/thread/synch.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/windowansi.h"
#include "toolbox/app/retailerlist.h"

namespace {

// Fetches a retailer list over HTTP into a file while a modal dialog shows the progress.
// OnInitDialog starts a thread with its own copy of the request and a shared state; the thread
// runs Transfer, records the outcome in the state and posts a close to the dialog. Cancelling goes
// the other way: the dialog sets a flag that Transfer looks at before each read. The dialog ends
// only after the thread has reported that it is done, and it joins the thread first.
constexpr uint32_t kProgressTemplate = 1699;
constexpr DWORD kContentLengthNumber = 0x20000005;
constexpr DWORD kRequestFlags = 0xA4000000;
// Without a length the list is read in pieces of this size.
constexpr uint32_t kUnknownLengthChunk = 1024;
// Tied to the bar's step of 5 and to the 5 added to the percentage for each read: 20 steps of 5
// make 100, so a change here needs the other two changed as well.
constexpr int kSteps = 20;

// Raised by whoever starts a thread and lowered by RetailerListThread at its end, which never
// raises it itself.
std::atomic<int> gRunning{0};

// The ten functions, looked up by name.
struct Internet {
  InternetOpenAFn fOpen = nullptr;
  HttpQueryInfoAFn fQuery = nullptr;
  InternetReadFileFn fRead = nullptr;
  InternetCloseHandleFn fClose = nullptr;
  InternetOpenUrlAFn fOpenUrl = nullptr;
  InternetConnectAFn fConnect = nullptr;
  HttpOpenRequestAFn fRequest = nullptr;
  HttpSendRequestAFn fSend = nullptr;
  InternetAttemptConnectFn fAttempt = nullptr;
  InternetCheckConnectionAFn fCheck = nullptr;

  // Succeeds only when all ten entries are found, so Transfer can call through the pointers
  // without testing each one.
  bool Find(HMODULE library) {
    auto get = [library](const char* name) { return GetProcAddress(library, name); };
    fOpen = reinterpret_cast<InternetOpenAFn>(get("InternetOpenA"));
    fQuery = reinterpret_cast<HttpQueryInfoAFn>(get("HttpQueryInfoA"));
    fRead = reinterpret_cast<InternetReadFileFn>(get("InternetReadFile"));
    fClose = reinterpret_cast<InternetCloseHandleFn>(get("InternetCloseHandle"));
    fOpenUrl = reinterpret_cast<InternetOpenUrlAFn>(get("InternetOpenUrlA"));
    fConnect = reinterpret_cast<InternetConnectAFn>(get("InternetConnectA"));
    fRequest = reinterpret_cast<HttpOpenRequestAFn>(get("HttpOpenRequestA"));
    fSend = reinterpret_cast<HttpSendRequestAFn>(get("HttpSendRequestA"));
    fAttempt = reinterpret_cast<InternetAttemptConnectFn>(get("InternetAttemptConnect"));
    fCheck = reinterpret_cast<InternetCheckConnectionAFn>(get("InternetCheckConnectionA"));
    return fOpen && fQuery && fRead && fClose && fOpenUrl && fConnect && fRequest && fSend &&
           fAttempt && fCheck;
  }
};

// The open handles, closed in reverse order whatever happened.
struct Handles {
  const Internet& fNet;
  HINTERNET fSession = nullptr, fConnection = nullptr, fRequest = nullptr;
  // Null handles are skipped, so Transfer may return at any stage of opening. The struct refers to
  // the function table and needs the library still loaded when it is destroyed.
  ~Handles() {
    for (HINTERNET h : {fRequest, fConnection, fSession})
      if (h) fNet.fClose(h);
  }
};

void SetPercent(HWND dialog, int percent) {
  char text[16];
  std::snprintf(text, sizeof text, "%d%s", percent, "%");
  SetDlgItemTextA(dialog, kProgressPercent, text);
}

// The transfer itself; true when the whole response is in the file.
bool Transfer(const RetailerDownloadRequest& request, RetailerDownloadState& state) {
  // Both buffers must start zeroed, because SplitHttpAddress writes the host without a terminator.
  char host[256] = {};
  char path[256] = {};
  if (!SplitHttpAddress(request.fSource.c_str(), host, path)) return false;
  HMODULE library = LoadLibraryW(reinterpret_cast<LPCWSTR>(u"Wininet.dll"));
  if (!library) return false;
  // Declared before the function table and the handles, so it is destroyed after them: the library
  // is unloaded only once the handles have been closed through it.
  struct Unload {
    HMODULE fModule;
    ~Unload() { FreeLibrary(fModule); }
  } unload{library};
  Internet net;
  if (!net.Find(library) || net.fAttempt(0) != 0) return false;
  Handles h{net};
  h.fSession = net.fOpen("GETINKINI", 0, nullptr, nullptr, 0);
  if (!h.fSession) return false;
  h.fConnection = net.fConnect(h.fSession, host, 0, nullptr, nullptr, 3, 0, 0);
  if (!h.fConnection) return false;
  const char* accept[] = {"*/*", nullptr};
  h.fRequest = net.fRequest(h.fConnection, "GET", path, "HTTP/1.0", "", accept, kRequestFlags, 0);
  if (!h.fRequest || !net.fSend(h.fRequest, nullptr, 0, nullptr, 0)) return false;
  // The announced length sets the chunks; a list longer than the limit is
  // refused whatever is announced, and a response without a length is
  // read to its end all the same.
  DWORD length = 0;
  DWORD size = sizeof length;
  // A failed query leaves the length at 0, so `known` is what tells a missing length from an
  // announced length of 0.
  const bool known = net.fQuery(h.fRequest, kContentLengthNumber, &length, &size, nullptr) != 0;
  if (known && length > kRetailerListLimit) return false;
  // OPEN_EXISTING neither creates nor empties the file. The target must exist and be empty, or old
  // bytes would remain behind a shorter list.
  HANDLE file = CreateFileA(request.fTarget.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Closes the file on every return, and so before RetailerListThread reports the result: whoever
  // sees fComplete finds the file already closed.
  struct Close {
    HANDLE fFile;
    ~Close() { CloseHandle(fFile); }
  } close{file};

  HWND dialog = request.fDialog;
  SendDlgItemMessageA(dialog, kProgressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SendDlgItemMessageA(dialog, kProgressBar, PBM_SETSTEP, 5, 0);
  SetDlgItemTextA(dialog, kProgressAddress, request.fSource.c_str());
  SetPercent(dialog, 0);
  SendDlgItemMessageA(dialog, kProgressAnimation, ACM_OPENA,
                      reinterpret_cast<WPARAM>(request.fModule),
                      reinterpret_cast<LPARAM>("WORKING_AVI"));

  // A length of 5010 gives chunks of 250: twenty full reads and one of 10. A length below 20 would
  // give 0, which reads nothing and would look like the end at once, hence the minimum of 1.
  const uint32_t chunk = known ? std::max<uint32_t>(length / kSteps, 1) : kUnknownLengthChunk;
  std::vector<char> buffer(chunk + 1);
  uint32_t total = 0;
  int percent = 0;
  for (;;) {
    // Looked at once a round, so a cancel during a read takes effect only after that read and its
    // pause.
    if (state.fCancel.load()) return false;
    std::fill(buffer.begin(), buffer.end(), 0);
    DWORD read = 0;
    if (!net.fRead(h.fRequest, buffer.data(), chunk, &read)) return false;
    if (read == 0) break;  // the response's end
    // Checked before the write, so that no bytes beyond the buffer or the limit reach the file.
    // This is also the only size limit for a response without a length.
    if (read > chunk || total + read > kRetailerListLimit) return false;
    DWORD written = 0;
    if (!WriteFile(file, buffer.data(), read, &written, nullptr) || written != read) return false;
    total += read;
    state.fReads.fetch_add(1);
    state.fBytes.store(total);
    SendDlgItemMessageA(dialog, kProgressBar, PBM_STEPIT, 0, 0);
    // The percentage counts reads, not bytes: it shows 0 after the first and 100 after the
    // twenty-first. Short reads can make more rounds than that, so it is capped.
    SetPercent(dialog, std::min(percent, 100));
    Sleep(50);
    percent += 5;
  }
  SendDlgItemMessageA(dialog, kProgressBar, PBM_SETPOS, 0, 0);
  // Complete: the response ended where its length said (or, without one,
  // where the server ended it).
  return !known || total == length;
}

// The thread's own copy of the request and its share of the state.
struct ThreadStart {
  RetailerDownloadRequest fRequest;
  std::shared_ptr<RetailerDownloadState> fState;
};

DWORD RunListThread(LPVOID parameter) {
  // Takes ownership of what OnInitDialog released, so the request and this share of the state live
  // until the thread's work returns.
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(parameter));
  return RetailerListThread(start->fRequest, *start->fState);
}

}  // namespace

bool IsRetailerDownloadRunning() { return gRunning.load() > 0; }

// The order matters: fComplete is set before fDone because OnCommand reads it once it has seen
// fDone. The close is posted, not sent, since a send would wait for a dialog that may itself be
// waiting in JoinThread.
DWORD RetailerListThread(const RetailerDownloadRequest& request, RetailerDownloadState& state) {
  state.fComplete = Transfer(request, state);
  state.fDone = true;
  // Every end closes the progress dialog.
  PostMessageA(request.fDialog, WM_CLOSE, 0, 0);
  gRunning.fetch_sub(1);
  return 0;
}

CDownloadProgressDialog::CDownloadProgressDialog(HWND parent, std::string source,
                                                 std::string target)
    : CToolboxDialog(nullptr, kProgressTemplate, parent),
      fState(std::make_shared<RetailerDownloadState>()) {
  fRequest.fSource = std::move(source);
  fRequest.fTarget = std::move(target);
}

// Cancels first so that the wait is short. After a normal end OnCommand has already joined, and
// JoinThread returns at once.
CDownloadProgressDialog::~CDownloadProgressDialog() {
  fState->fCancel = true;
  JoinThread();
}

void CDownloadProgressDialog::JoinThread() {
  if (!fThread) return;
  WaitForSingleObject(fThread, INFINITE);
  CloseHandle(fThread);
  fThread = nullptr;
}

INT_PTR CDownloadProgressDialog::OnInitDialog(HWND window, HWND, LPARAM) {
  RetailerDownloadRequest request = fRequest;
  request.fDialog = window;
  request.fModule = fModule;
  // Counted before the thread exists, since a quick thread could otherwise lower the count before
  // it was raised.
  gRunning.fetch_add(1);
  auto start = std::make_unique<ThreadStart>(ThreadStart{request, fState});
  fThread = CreateThread(nullptr, 0, &RunListThread, start.get(), 0, nullptr);
  if (fThread) {
    // The thread may already have deleted the object by now; release only gives up the pointer and
    // doesn't touch what it points to.
    start.release();
  } else {
    // Nothing to wait for: the dialog closes at once with nothing fetched.
    gRunning.fetch_sub(1);
    // Without this, OnCommand would take the posted close for a user's cancel and wait for a
    // thread that doesn't exist.
    fState->fDone = true;
    PostMessageA(window, WM_CLOSE, 0, 0);
  }
  return 1;
}

// Usually runs twice for a cancel: the first call sets the flag and returns, and the second, from
// the thread's close, ends the dialog. The result is 1 for a complete file and 2 otherwise; a
// cancel that comes after the last read can still give 1.
void CDownloadProgressDialog::OnCommand(HWND window, int id, HWND control, UINT code) {
  if (id != IDOK && id != IDCANCEL) return CToolboxDialog::OnCommand(window, id, control, code);
  // The user's close stops the transfer; the thread's close, which follows,
  // ends the dialog.
  if (!fState->fDone.load()) {
    fState->fCancel = true;
    return;
  }
  JoinThread();
  EndDialog(window, fState->fComplete.load() ? 1 : 2);
}
