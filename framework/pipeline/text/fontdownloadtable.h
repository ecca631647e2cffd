// What the font handles ask of a job's font download table (the fonts
// saved beside the job's page spool files), and of the process-wide font id
// counter. The table itself belongs to the job state.
#pragma once

#include <cstdint>

class GFontImp;
class GJobState;

class GFontDownloadTable {
 public:
  virtual ~GFontDownloadTable();
  // Enters the implementation under its font id when no entry has that id;
  // an entry made here holds one use of it. Answers 1.
  virtual int32_t Add(GFontImp* imp) = 0;
  // The entry with that id whose serial is at least the given one, with a
  // use taken for the caller; else null.
  virtual GFontImp* Find(uint32_t fontId, uint32_t serial) = 0;

  // The next process-wide font id (drawn under a lock).
  static uint32_t NextDownloadId();
};

// The device's table: until a lookup is installed every device has none.
using GFontTableLookup = GFontDownloadTable* (*)(GJobState* device);
GFontTableLookup SetFontTableLookup(GFontTableLookup lookup);
GFontDownloadTable* FindFontDownloadTable(GJobState* device);
