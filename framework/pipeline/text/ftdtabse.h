// The font download database: every job state's table of the fonts the job
// has downloaded (the font implementations, keyed by their font id, whose
// serial is their generation), saved with the TrueType readers the job used
// into the job's font spool files and loaded again before held pages are
// replayed; and the process-wide download id counter.
//
// Spool font file (an RWFile, written "wb", read "rb"):
//   pool part:  count:u32, count x (identity:u32 GTTFontReader:object)
//   table part: count:u32, count x (font-id:u32 GFontImp:object)
// each object an outermost object reference of the file form (framing
// magic, class id, stored form). Only readers with their caches, and font
// implementations, are read back; anything else fails the load.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/pipeline/text/keyedcollection.h"
#include "platform/rw/wstring.h"

class GFontImp;
class GJobState;

class GFontDownloadTable {
 public:
  // The owner answers the job id used with the font pool; none means 0.
  explicit GFontDownloadTable(GJobState* owner = nullptr);
  GFontDownloadTable(const GFontDownloadTable&) = delete;
  GFontDownloadTable& operator=(const GFontDownloadTable&) = delete;
  // Disposes of what is left.
  virtual ~GFontDownloadTable();

  // Enters the implementation under its font id when no entry has that id;
  // an entry made here holds one use of it. Answers 1.
  virtual int32_t Add(GFontImp* imp);
  // The entry with that id whose serial is at least the given one, with a
  // use taken for the caller; else null.
  virtual GFontImp* Find(uint32_t fontId, uint32_t serial);
  // Takes the entry out; its use passes to the caller.
  GFontImp* Remove(uint32_t fontId);
  // Takes the entry out and gives back its use, destroying it when that was
  // the last; whether one was found.
  int32_t Discard(uint32_t fontId);
  int32_t Contains(uint32_t fontId) const { return fRecords.Contains(fontId); }
  uint32_t Count() const { return fRecords.Count(); }

  // Writes the spool font file: the readers the job used since its last
  // save, then the entries marked saved; afterwards the table releases its
  // contents. 0 when the file cannot be made or a write failed. The name
  // joins the written files whenever the file was made.
  int32_t SaveToFile(const RWWString& name);
  // Reads a spool font file that this table wrote, after releasing the
  // current contents; 1 without reading when it is the current file and
  // its contents are still held. 0 for a name the table did not write, a
  // file that cannot be opened (nothing changes) or one that cannot be read
  // whole (the table and current file are then empty).
  int32_t LoadFromFile(const RWWString& name);
  // Both parts into or from a stream; Restore releases the current
  // contents first.
  int32_t Save(RWvostream& s);
  int32_t Restore(RWvistream& s);
  // End of job: gives back every entry's use, lets the pool forget the job
  // and deletes every spool font file the table wrote.
  void Dispose();

  const RWWString& GetCurrentFile() const { return fCurrentFile; }
  const std::vector<RWWString>& GetWrittenFiles() const { return fWrittenFiles; }
  // The owner goes; with askJobId its job id is asked once more and kept
  // for the final Dispose (otherwise the last one asked is kept).
  void DetachOwner(bool askJobId);

  // The next process-wide download id, drawn under the download lock; 0
  // when the lock cannot be taken.
  static uint32_t NextDownloadId();

 private:
  int32_t Callback(MPersistentObject* object, MPersistentObject* other, int32_t mode);
  uint32_t JobId();
  void ReleaseContents();
  template <class Out>
  int32_t SaveParts(Out& out);
  template <class In>
  int32_t RestoreParts(In& in);

  GKeyedCollection fRecords;
  GJobState* fOwner;
  uint32_t fJobId = 0;
  RWWString fCurrentFile;
  int32_t fCurrentHeld = 0;  // the current file's contents are in the table
  std::vector<RWWString> fWrittenFiles;
};

// The process-wide lock of the download id counter, made once through the
// OS factory; until it is made the counter is guarded by a lock of its own.
void CreateFontDownloadLock();
void DestroyFontDownloadLock();

// The device's table: the job state's own, unless a lookup is installed
// (tests put a table of their own in its place).
using GFontTableLookup = GFontDownloadTable* (*)(GJobState* device);
GFontTableLookup SetFontTableLookup(GFontTableLookup lookup);
GFontDownloadTable* FindFontDownloadTable(GJobState* device);
