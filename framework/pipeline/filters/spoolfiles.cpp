// The page filters' spool files, the spool lock and the replay font reload.
#include "framework/pipeline/filters/spoolfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "framework/object/os/gosfactory.h"
#include "framework/object/os/unicode.h"
#include "framework/object/settings/attribute.h"
#include "framework/pipeline/commands/cmdondisk.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/commands/nullcommand.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "framework/pipeline/job/jobstate.h"
#include "framework/pipeline/text/ftdtabse.h"

namespace kvspool {
namespace {

// A lock that its holding thread may enter again and that a holder may
// leave from another thread (an abort that arrives elsewhere).
class SpoolLock {
 public:
  void Enter() {
    // Waits until nobody is inside or this thread already is. When the owner calls again with
    // fDepth 1, it passes at once and leaves with fDepth 2; another thread sleeps until the depth
    // is back at 0.
    std::unique_lock<std::mutex> lock(fMutex);
    const std::thread::id me = std::this_thread::get_id();
    fFree.wait(lock, [&] { return fDepth == 0 || fOwner == me; });
    fOwner = me;
    ++fDepth;
  }
  void Leave() {
    std::lock_guard<std::mutex> lock(fMutex);
    // Without this return a surplus Leave would wrap the unsigned depth from 0 to 4294967295 and
    // lock every other thread out.
    if (fDepth == 0) return;
    // Two Enters need two Leaves: the first takes the depth from 2 to 1 and keeps the owner, the
    // second clears the owner and wakes the waiters.
    if (--fDepth == 0) {
      fOwner = std::thread::id();
      fFree.notify_all();
    }
  }

 private:
  std::mutex fMutex;
  std::condition_variable fFree;
  std::thread::id fOwner;
  uint32_t fDepth = 0;
};

SpoolLock& TheLock() {
  static SpoolLock* lock = new SpoolLock();  // lives to the end of the process
  return *lock;
}

// The page lists of every live spool folder: list file -> (job, font file).
struct ListEntry {
  // Not owned. RemoveFolder erases the entry, so it has to run before the job goes away.
  GJobState* job;
  RWWString fontFile;
};
std::mutex& RegistryMutex() {
  static std::mutex* m = new std::mutex();
  return *m;
}
std::map<std::string, ListEntry>& Registry() {
  static auto* r = new std::map<std::string, ListEntry>();
  return *r;
}

// The key is the list's own file name, the same string that ReloadFonts looks up. Registering a
// path again replaces its job and font file.
void Register(const RWCString& listFile, GJobState* job, const RWWString& fontFile) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  Registry()[listFile.data()] = ListEntry{job, fontFile};
}

bool Exists(const char* path) {
  struct stat st;
  // lstat looks at the link itself, so a dangling symbolic link counts as a name in use.
  return lstat(path, &st) == 0;
}

// Runs when an on-disk list is replayed. The job and font file come from the registry and not from
// the list's attributes; trouble is reported through the job's spool error, since the hook has no
// result.
void ReloadFonts(GCommandCompositeOnDisk& list) {
  // The entry is copied out so that the registry mutex is free again before the spool lock is
  // entered, which may wait for a long time.
  ListEntry entry{nullptr, RWWString()};
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto it = Registry().find(list.List().FileName().data());
    // A list that was not registered, or whose folder was removed, replays without a font reload.
    if (it == Registry().end()) return;
    entry = it->second;
  }
  // A list that failed since it was held (a write back of an earlier
  // replay) would replay short: the job aborts instead.
  if (list.HasError()) {
    entry.job->SetSpoolError(kSpoolError);
    return;
  }
  RWCString font;
  ToNarrowString(entry.fontFile, font);
  // The destructor leaves the lock on each return below. If this thread already holds it through a
  // filter, this only adds one to the depth.
  LockHold hold;
  hold.Enter();
  // A page whose font file was never written replays without a reload.
  if (!Exists(font.data())) return;
  GFontDownloadTable* table = FindFontDownloadTable(entry.job);
  if (!table || !table->LoadFromFile(entry.fontFile)) entry.job->SetSpoolError(kSpoolError);
}

}  // namespace

void LockHold::Enter() {
  // A holder counts at most once in the shared depth, however often it calls Enter, so one Leave
  // is enough to undo it.
  if (fHeld) return;
  TheLock().Enter();
  fHeld = true;
}

void LockHold::Leave() {
  if (!fHeld) return;
  fHeld = false;
  TheLock().Leave();
}

RWCString HexName(uint32_t value) {
  // Eight digits and the terminator are the longest result, so 12 bytes suffice.
  char text[12];
  std::snprintf(text, sizeof text, "%x", value);
  return RWCString(text);
}

void RemoveFolder(const RWCString& folder) {
  // An empty name would give the prefix "/", which matches the list files of every job.
  if (folder.isNull()) return;
  // The slash keeps a folder ending in "ab" out of the match when the folder removed ends in "a".
  const std::string prefix = std::string(folder.data()) + "/";
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto& r = Registry();
    // The map is sorted, so the keys with this prefix stand together and the loop can stop at the
    // first one without it.
    for (auto it = r.lower_bound(prefix);
         it != r.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
      it = r.erase(it);
  }
  if (DIR* dir = opendir(folder.data())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      unlink((prefix + name).c_str());
    }
    closedir(dir);
  }
  // Succeeds only on an empty folder, hence after the files are unlinked.
  rmdir(folder.data());
}

void InstallReplayHook() {
  // A static local is initialized once even when several threads arrive together, so the hook is
  // set a single time.
  static const bool installed = (SetReplayFontHook(&ReloadFonts), true);
  (void)installed;
}

}  // namespace kvspool

// --- GPageSpool ---------------------------------------------------------------

GPageSpool::GPageSpool(const char16_t* pageExtension, const char16_t* fontExtension)
    : fSeparator(u"/"), fPageExtension(pageExtension), fFontExtension(fontExtension) {}

GPageSpool::~GPageSpool() { DropAll(); }

void GPageSpool::Prepare(GDocumentStart* start) {
  kvspool::InstallReplayHook();
  // Without a start command fJob is null, and a later Open then answers 2 through EnsureFolder.
  fJob = start ? start->GetJobState() : nullptr;
  GOSFactory* factory = GOSFactory::Instance();
  fDirectory = factory && fJob ? factory->GetTempDirectory(fJob) : RWWString();
}

bool GPageSpool::EnsureFolder(RWCString& folder) {
  if (!fJob) return false;
  // The folder name lives in the job state, so several spools of one job share the folder that the
  // first of them makes.
  folder = fJob->GetSpoolFolder();
  if (!folder.isNull()) return true;
  RWCString base;
  ToNarrowString(fDirectory, base);
  std::string root = base.data();
  // An empty spool directory never means the filesystem root.
  if (root.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    root = tmp && *tmp ? tmp : "/tmp";
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::string pattern = root + "/kvspool-XXXXXX";
  // mkdtemp writes the chosen letters over the six X's in place, so pattern holds the real folder
  // name afterwards.
  if (!mkdtemp(pattern.data())) return false;  // mkdtemp makes it 0700
  folder = RWCString(pattern);
  fJob->SetSpoolFolder(folder);
  return true;
}

uint16_t GPageSpool::Open(const GCountedPtr& pageStart, uint32_t number,
                          const std::function<void()>& adjust) {
  fCurrent.Release();
  RWCString folder;
  if (!EnsureFolder(folder)) return kvspool::kSpoolError;
  // Job id 0x2A0 and page 1 give "2a1", so the page file is that name plus fPageExtension.
  const RWCString name = kvspool::HexName(fJob->GetJobId() ^ number);
  ToWideString(name, fPageName);
  RWWString wideFolder;
  ToWideString(folder, wideFolder);
  fPagePath = wideFolder + fSeparator + fPageName + fPageExtension;
  fFontPath = wideFolder + fSeparator + fPageName + fFontExtension;
  RWCString page, font;
  ToNarrowString(fPagePath, page);
  ToNarrowString(fFontPath, font);
  // A name still in use (a live page list of the job) is never taken over.
  if (kvspool::Exists(page.data()) || kvspool::Exists(font.data())) return kvspool::kSpoolError;
  uint32_t zero = 0;
  auto* list = new GCommandCompositeOnDisk(fPagePath, 1, &zero);
  fCurrent = GCountedPtr(list);
  kvspool::Register(list->List().FileName(), fJob, fFontPath);
  uint32_t fontKey = kvspool::kFontFileKey, jobKey = kvspool::kJobIdKey;
  auto* bundle = new GGraphicBundle();
  bundle->AddChild(new GStringAttribute(font, &fontKey));
  bundle->AddChild(new GStringAttribute(kvspool::HexName(fJob->GetJobId()), &jobKey));
  // The list takes the bundle over only while it has no error; otherwise the bundle still belongs
  // to this method and is freed here.
  if (!list->HasError())
    list->SetAttributes(bundle);
  else
    delete bundle;
  // Runs before the page start is added, so changes that adjust makes to that command are in place
  // when it is spooled.
  if (adjust) adjust();
  if (!list->HasError()) list->AddCounted(pageStart);
  if (!list->HasError()) list->AddCounted(GCountedPtr(new GNullCommand(&zero)));
  return list->HasError() ? kvspool::kSpoolError : 0;
}

GCommandCompositeOnDisk* GPageSpool::CurrentList() const {
  return dynamic_cast<GCommandCompositeOnDisk*>(fCurrent.Get());
}

bool GPageSpool::Spool(const GCountedPtr& command) {
  GCommandCompositeOnDisk* list = CurrentList();
  if (!list) return true;
  if (!list->HasError()) list->AddCounted(command);
  return !list->HasError();
}

uint16_t GPageSpool::Finish(const GCountedPtr& pageEnd) {
  GCommandCompositeOnDisk* list = CurrentList();
  // Ending a page that was not opened is an error, whereas Spool just drops drawing in that state.
  if (!list) return kvspool::kSpoolError;
  if (!list->HasError()) list->AddCounted(pageEnd);
  // Unloading can fail too, so the error is read once more after it.
  if (!list->HasError()) list->Unload();
  return list->HasError() ? kvspool::kSpoolError : 0;
}

uint16_t GPageSpool::SaveFonts() {
  // Pages already in fHeld keep their own reference and survive this.
  fCurrent.Release();
  RWCString font;
  ToNarrowString(fFontPath, font);
  // Made here, exclusively, so that the table writes only a file of ours.
  int fd = open(font.data(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return kvspool::kSpoolError;
  close(fd);
  GFontDownloadTable* table = fJob ? FindFontDownloadTable(fJob) : nullptr;
  if (!table || !table->SaveToFile(fFontPath)) return kvspool::kSpoolError;
  return 0;
}

uint16_t GPageSpool::Close(const GCountedPtr& pageEnd, uint32_t times) {
  // This handle keeps the list alive after SaveFonts releases fCurrent, even when times is 0.
  GCountedPtr page = fCurrent;
  if (uint16_t code = Finish(pageEnd)) return code;
  // Copies share one list and one page file: times 3 pushes the same handle three times. A failed
  // Finish has returned before this, so a broken page is not held.
  for (uint32_t i = 0; i < times; ++i) Hold(page);
  return SaveFonts();
}

// May be called repeatedly: the lists are then empty and LockHold::Leave does nothing when not
// held.
void GPageSpool::DropAll() {
  fHeld.clear();
  fCurrent.Release();
  fLock.Leave();
}
