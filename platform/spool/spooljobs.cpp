// Jobs of the stand-in spooler: spool files written as the driver writes.
#include "platform/spool/spooljobs.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/spool/spoolstore.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/registry/machine.h"

namespace {

namespace fs = std::filesystem;

// Large enough that a band's worth of small writes is one system call.
constexpr size_t kWriteBuffer = size_t{1} << 20;
constexpr size_t kCopyChunk = size_t{1} << 20;

// Drops the result of fclose, so code that must know whether the last buffered bytes arrived
// releases the pointer and calls fclose itself, as EndSpoolJob and CopyOut do.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The buffer must outlive the open file, because fclose flushes from it. Members are destroyed in
// reverse order, fBuffer before fFile, so close the file before a Job goes, as EraseLocked does.
struct Job {
  kvspool::SpoolJob fRecord;
  void* fKey = nullptr;  // while open
  File fFile;
  std::unique_ptr<char[]> fBuffer;  // the open file's buffer
  bool fFailed = false;
};

// fMutex guards the other members and is held during file work too. A Job pointer survives growth
// of fJobs, but is good only while the lock is held and the job is not erased.
struct Queue {
  std::mutex fMutex;
  std::vector<std::unique_ptr<Job>> fJobs;  // oldest first
  std::string fTempFolder;                  // made on first use
};

// Never destroyed: a context closed by another static object's destructor
// still finds its queue.
Queue& TheQueue() {
  static Queue* queue = new Queue;
  return *queue;
}

// Removes the process's temporary spool folder when the process ends.
struct TempFolderRemover {
  std::string fPath;
  ~TempFolderRemover() {
    std::error_code ec;
    if (!fPath.empty()) fs::remove_all(fPath, ec);
  }
};

// The caller holds the queue's lock. The machine is asked on each call, so the folder can change
// between jobs; a job keeps its own full path. The result is empty when no temporary folder could
// be made, and the next call tries again.
std::string FolderLocked(Queue& q) {
  const std::string dir = KvMachine::Get().Directory();
  if (!dir.empty()) return dir + "/spool";
  if (q.fTempFolder.empty()) {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "kvspool-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern then holds the real path.
    if (::mkdtemp(pattern.data())) {
      q.fTempFolder = pattern;
      static TempFolderRemover remover;
      remover.fPath = pattern;
    }
  }
  return q.fTempFolder;
}

// An ended job has a null fKey, so without the fEnded test a null key would match it.
Job* OpenJobLocked(Queue& q, void* key) {
  for (auto& job : q.fJobs)
    if (job->fKey == key && !job->fRecord.fEnded) return job.get();
  return nullptr;
}

Job* EndedJobLocked(Queue& q, DWORD id) {
  for (auto& job : q.fJobs)
    if (job->fRecord.fId == id && job->fRecord.fEnded) return job.get();
  return nullptr;
}

// Closes the file first, while its buffer still exists, then drops the record. The job pointer
// dangles afterwards, so callers return without touching it again.
void EraseLocked(Queue& q, Job* job, bool removeFile) {
  job->fFile.reset();
  std::error_code ec;
  if (removeFile) fs::remove(job->fRecord.fFile, ec);
  std::erase_if(q.fJobs, [&](const std::unique_ptr<Job>& j) { return j.get() == job; });
}

// Read from the registry at print time, so a changed setting also applies to jobs already queued.
// A printer or value that is not found counts as 0, and the job is not kept.
bool KeepsPrintedJobs(const std::u16string& printer) {
  DWORD attributes = 0;
  KvMachine::Get().Read([&](const KvRegKey& root) {
    KvRegPath path = KvSplitKeyPath(kvspool::kPrinters);
    path.push_back(printer);
    attributes = kvspool::DwordOf(KvMachine::Find(root, path), u"Attributes");
  });
  return (attributes & PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS) != 0;
}

// Copies `from` into the open file `to`; false on a read or write fault.
bool CopyInto(const std::string& from, std::FILE* to) {
  File in(std::fopen(from.c_str(), "rb"));
  if (!in) return false;
  std::unique_ptr<char[]> chunk(new char[kCopyChunk]);
  size_t got;
  while ((got = std::fread(chunk.get(), 1, kCopyChunk, in.get())) > 0)
    if (std::fwrite(chunk.get(), 1, got, to) != got) return false;
  // fread gives 0 both at the end and on a fault; ferror tells them apart.
  return !std::ferror(in.get());
}

// Copies the spool file to the output: through a partial file renamed into
// place for a plain path, straight into a device or a link's target.
std::string CopyOut(const std::string& from, const std::string& output, bool plain) {
  // For out.prn the bytes go to out.prn.partial, so an older output stays whole until the copy is
  // complete.
  const std::string target = plain ? output + ".partial" : output;
  File out(std::fopen(target.c_str(), "wb"));
  if (!out) return "cannot write " + output;
  bool ok = CopyInto(from, out.get());
  // The close comes first in the expression so that it happens even after a failed copy; a full
  // disk may show up only in this flush.
  ok = std::fclose(out.release()) == 0 && ok;
  std::error_code ec;
  if (ok && plain) {
    fs::rename(target, output, ec);
    ok = !ec;
  }
  if (!ok) {
    if (plain) fs::remove(target, ec);
    return "cannot write " + output;
  }
  return "";
}

}  // namespace

namespace kvspool {

bool StartSpoolJob(void* key, DWORD id, const std::u16string& printer,
                   const std::u16string& document) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.fMutex);
  if (OpenJobLocked(q, key)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const std::string folder = FolderLocked(q);
  std::error_code ec;
  // create_directories returns false when the folder already exists, so the error code is tested
  // instead of the result.
  if (folder.empty() || (fs::create_directories(folder, ec), ec)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  auto job = std::make_unique<Job>();
  job->fRecord.fId = id;
  job->fRecord.fPrinter = printer;
  job->fRecord.fDocument = document;
  GetSystemTime(&job->fRecord.fSubmitted);
  // Process 1234 spools job 7 to job1234-7.spl, which keeps processes sharing a machine folder
  // apart. Opening with "wb" empties an existing file, so ids must not repeat among a process's
  // queued jobs.
  job->fRecord.fFile =
      folder + "/job" + std::to_string(::getpid()) + "-" + std::to_string(id) + ".spl";
  job->fFile.reset(std::fopen(job->fRecord.fFile.c_str(), "wb"));
  if (!job->fFile) {
    SetLastError(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED);
    return false;
  }
  job->fBuffer.reset(new char[kWriteBuffer]);
  // setvbuf has to come before the first write to the stream.
  std::setvbuf(job->fFile.get(), job->fBuffer.get(), _IOFBF, kWriteBuffer);
  job->fKey = key;
  q.fJobs.push_back(std::move(job));
  return true;
}

// Success means the stream took the bytes, perhaps only into its buffer; a later write or
// EndSpoolJob can still reveal the fault. After a failure the job stays open and refuses more
// until it is ended or cancelled.
SpoolWrite WriteSpoolJob(void* key, const void* data, size_t size) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.fMutex);
  Job* job = OpenJobLocked(q, key);
  if (!job) return SpoolWrite::kNoJob;
  if (job->fFailed) return SpoolWrite::kFailed;
  if (size && std::fwrite(data, 1, size, job->fFile.get()) != size) {
    job->fFailed = true;
    return SpoolWrite::kFailed;
  }
  job->fRecord.fSize += size;
  return SpoolWrite::kWritten;
}

bool EndSpoolJob(void* key) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.fMutex);
  Job* job = OpenJobLocked(q, key);
  if (!job) return false;
  // release() keeps the deleter from closing the file twice, and the buffer is freed only after
  // this flush.
  const bool closed = std::fclose(job->fFile.release()) == 0;
  job->fBuffer.reset();
  if (job->fFailed || !closed) {
    EraseLocked(q, job, true);
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  // Frees the key, so the same printer handle can start its next document.
  job->fKey = nullptr;
  job->fRecord.fEnded = true;
  return true;
}

void CancelSpoolJob(void* key) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.fMutex);
  if (Job* job = OpenJobLocked(q, key)) EraseLocked(q, job, true);
}

// Returns copies, usable without the lock. For an open job fSize counts bytes still in the buffer,
// so the file on disk may be shorter.
std::vector<SpoolJob> SpoolJobs() {
  Queue& q = TheQueue();
  std::lock_guard lock(q.fMutex);
  std::vector<SpoolJob> out;
  out.reserve(q.fJobs.size());
  for (const auto& job : q.fJobs) out.push_back(job->fRecord);
  return out;
}

bool SetSpoolJobDatatype(DWORD id, const std::u16string& datatype) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.fMutex);
  for (const auto& job : q.fJobs) {
    if (job->fRecord.fId != id) continue;
    job->fRecord.fDatatype = datatype;
    return true;
  }
  return false;
}

bool SetSpoolJobStatus(DWORD id, DWORD status) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.fMutex);
  for (const auto& job : q.fJobs) {
    if (job->fRecord.fId != id) continue;
    job->fRecord.fStatus = status;
    return true;
  }
  return false;
}

bool ReadSpoolJob(DWORD id, std::vector<uint8_t>* bytes) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.fMutex);
  const Job* job = EndedJobLocked(q, id);
  if (!job) return false;
  File in(std::fopen(job->fRecord.fFile.c_str(), "rb"));
  if (!in) return false;
  bytes->resize(job->fRecord.fSize);
  const size_t got = bytes->empty() ? 0 : std::fread(bytes->data(), 1, bytes->size(), in.get());
  // The file must hold exactly fSize bytes: a short read or one byte beyond it fails.
  return got == bytes->size() && std::fgetc(in.get()) == EOF;
}

std::string PrintSpoolJob(DWORD id, const std::string& output) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.fMutex);
  Job* job = EndedJobLocked(q, id);
  if (!job) return "the job " + std::to_string(id) + " is not queued";
  const std::string& file = job->fRecord.fFile;
  const bool keep = KeepsPrintedJobs(job->fRecord.fPrinter);
  std::error_code ec;
  // symlink_status does not follow a link, so a link to a regular file is not plain and gets
  // written through instead of replaced.
  const fs::file_status status = fs::symlink_status(output, ec);
  const bool plain = !fs::exists(status) || fs::is_regular_file(status);
  if (!keep && plain) {
    fs::rename(file, output, ec);
    if (!ec) {
      EraseLocked(q, job, false);
      return "";
    }
    // A rename cannot cross file systems, so that one error falls through to the copy; others end
    // the print with the job still queued.
    if (ec != std::errc::cross_device_link) return "cannot write " + output;
  }
  if (std::string e = CopyOut(file, output, plain); !e.empty()) return e;
  if (keep)
    job->fRecord.fPrinted = true;
  else
    EraseLocked(q, job, true);
  return "";
}

// Takes open jobs as well as ended ones; later writes on an open job's key then get kNoJob.
bool DeleteSpoolJob(DWORD id) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.fMutex);
  for (auto& job : q.fJobs)
    if (job->fRecord.fId == id) {
      // Erasing invalidates the loop's iterators, so the function returns at once.
      EraseLocked(q, job.get(), true);
      return true;
    }
  return false;
}

void ResetSpoolJobs() {
  Queue& q = TheQueue();
  std::lock_guard lock(q.fMutex);
  while (!q.fJobs.empty()) EraseLocked(q, q.fJobs.back().get(), true);
}

// May create the temporary folder, but not the machine's spool folder, which StartSpoolJob makes.
std::string SpoolFolder() {
  Queue& q = TheQueue();
  std::lock_guard lock(q.fMutex);
  return FolderLocked(q);
}

}  // namespace kvspool
