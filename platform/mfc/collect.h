// The application framework's string-to-string map: keys compared with case.
#pragma once

#include <map>

#include "platform/mfc/cstring.h"

class CMapStringToString {
 public:
  // The block size only sizes the framework's allocations.
  explicit CMapStringToString(int blockSize = 10) : fBlockSize(blockSize) {}

  void SetAt(LPCSTR key, LPCSTR value) { fMap[key ? key : ""] = value ? value : ""; }
  BOOL Lookup(LPCSTR key, CString& value) const;
  BOOL RemoveKey(LPCSTR key) { return fMap.erase(key ? key : "") ? TRUE : FALSE; }
  void RemoveAll() { fMap.clear(); }
  int GetCount() const { return static_cast<int>(fMap.size()); }
  int BlockSize() const { return fBlockSize; }

 private:
  int fBlockSize;
  std::map<std::string, std::string> fMap;
};
