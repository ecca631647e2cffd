// The page filters' spool files: each held page is an on-disk command list
// (its page file) beside a font file that keeps the job's font download
// table as it was at the end of the page.
//
// Every job spools into a private folder of its own, made with an
// unpredictable name (mode 0700) in the spool directory the first time a
// page is opened; the job state removes the folder and what it holds at the
// end of the job and after an abort. Inside it, both files of a page are
// named by the lower-case hexadecimal of (job id XOR page number), with the
// filter's two extensions, and are made exclusively (mode 0600): a name in
// use is an error, never a file to remove.
//
// The page list's bundle carries the font file's path (407) and the job id
// in hexadecimal (408). A replay does not trust them: it reloads the font
// table of the job that made the list, from the font file that job wrote for
// that page, under the spool lock. A font file that exists but does not load
// aborts the job with 2.
//
// The spool lock is one process-wide lock. Each holder keeps its own held
// flag, so it leaves only a lock it entered itself; a thread that holds it
// may enter it again (a replay inside a page that a filter holds).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/object/persist/countptr.h"
#include "platform/rw/cstring.h"
#include "platform/rw/wstring.h"

class GCommand;
class GCommandCompositeOnDisk;
class GDocumentStart;
class GJobState;

namespace kvspool {

constexpr uint32_t kFontFileKey = 407;
constexpr uint32_t kJobIdKey = 408;
// The answer of a handler whose spooling failed.
constexpr uint16_t kSpoolError = 2;

// One holder's entry into the process-wide spool lock.
class LockHold {
 public:
  LockHold() = default;
  LockHold(const LockHold&) = delete;
  LockHold& operator=(const LockHold&) = delete;
  ~LockHold() { Leave(); }
  void Enter();
  // Leaves only when this holder entered.
  void Leave();
  bool IsHeld() const { return fHeld; }

 private:
  bool fHeld = false;
};

// The lower-case hexadecimal of the number, without leading zeros.
RWCString HexName(uint32_t value);
// Removes the job's spool folder with its files and forgets its page lists
// (the job state's end of job and abort).
void RemoveFolder(const RWCString& folder);
// Installs the replay hook of the on-disk command lists (idempotent).
void InstallReplayHook();

}  // namespace kvspool

// What one filter keeps of its spooling: the spool directory and extensions,
// the job, the current page list and the held pages.
class GPageSpool {
 public:
  GPageSpool(const char16_t* pageExtension, const char16_t* fontExtension);
  GPageSpool(const GPageSpool&) = delete;
  GPageSpool& operator=(const GPageSpool&) = delete;
  ~GPageSpool();

  // At document start: the spool directory of the job's printer and the job
  // state of the command.
  void Prepare(GDocumentStart* start);
  GJobState* GetJobState() const { return fJob; }
  void ForgetJob() { fJob = nullptr; }

  void Enter() { fLock.Enter(); }
  void Leave() { fLock.Leave(); }
  bool HoldsLock() const { return fLock.IsHeld(); }

  // Opens the page under that number: makes the page list with its bundle,
  // runs `adjust` (may be empty) and adds the page start and a null command.
  // Answers 0, or 2 when the folder, a name or the list failed.
  uint16_t Open(const GCountedPtr& pageStart, uint32_t number,
                const std::function<void()>& adjust = {});
  // Adds the command to the current page; false when the list failed. With
  // no page open the command is dropped (true).
  bool Spool(const GCountedPtr& command);
  // Adds the page end and unloads the list; 2 when the list failed.
  uint16_t Finish(const GCountedPtr& pageEnd);
  // Appends a page to the held pages.
  void Hold(const GCountedPtr& page) { fHeld.push_back(page); }
  // Forgets the current page and saves the font table into its font file;
  // 2 when the file could not be made or written.
  uint16_t SaveFonts();
  // Finish, Hold(times), SaveFonts.
  uint16_t Close(const GCountedPtr& pageEnd, uint32_t times = 1);

  GCountedPtr GetCurrent() const { return fCurrent; }
  GCommandCompositeOnDisk* CurrentList() const;
  std::vector<GCountedPtr>& Held() { return fHeld; }
  // Releases the held pages and the current page and leaves the lock.
  void DropAll();

  const RWWString& GetDirectory() const { return fDirectory; }
  const RWWString& GetPagePath() const { return fPagePath; }
  const RWWString& GetFontPath() const { return fFontPath; }
  const RWWString& GetPageName() const { return fPageName; }
  const RWWString& GetPageExtension() const { return fPageExtension; }
  const RWWString& GetFontExtension() const { return fFontExtension; }

 private:
  bool EnsureFolder(RWCString& folder);

  RWWString fDirectory;
  RWWString fSeparator;
  RWWString fPageExtension;
  RWWString fFontExtension;
  RWWString fPageName;
  RWWString fPagePath;
  RWWString fFontPath;
  GJobState* fJob = nullptr;  // not owned
  GCountedPtr fCurrent;
  std::vector<GCountedPtr> fHeld;
  kvspool::LockHold fLock;
};
