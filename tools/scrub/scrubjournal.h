// The journal of a removal run, kept beside the removal script so that a run
// that was stopped is finished by the next without doing anything twice.
// It lists, one record a line (fields split by a tab, in the build's
// characters: UTF-16LE or ANSI bytes):
//   C <old count> <path>                  a shared-file count lowered
//   D <environment> <driver> <folder> <file>...  a deleted driver whose
//                                         files are still to be released
//   R <environment> <driver>              those files released
// Every change rewrites the whole file under a new name and moves it over
// the old one, so the journal is always whole.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/base/windef.h"

namespace kvscrub {

template <class T>
class ScrubJournal {
 public:
  using Char = typename T::Char;
  using String = typename T::String;

  struct Driver {
    String fEnvironment, fName, fFolder;
    std::vector<String> fFiles;
  };

  // Reads the journal at `path` (none there: empty).
  void Load(const String& path);
  // The count a path had before this removal lowered it.
  bool CountLowered(const String& path, DWORD* old) const;
  bool NoteCountLowered(const String& path, DWORD old);
  bool NoteDriver(const Driver& driver);
  bool NoteReleased(const String& environment, const String& name);
  // The drivers deleted whose files are not yet released.
  std::vector<Driver> Pending() const;
  // Ends the journal: the run is complete.
  void Remove();

 private:
  bool Append(std::vector<String> fields);
  bool Save() const;

  String fPath;
  std::vector<std::vector<String>> fRecords;
};

}  // namespace kvscrub
