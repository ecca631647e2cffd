// The application framework's string-to-string map.
#include "platform/mfc/collect.h"

BOOL CMapStringToString::Lookup(LPCSTR key, CString& value) const {
  auto it = fMap.find(key ? key : "");
  if (it == fMap.end()) return FALSE;
  value = CString(it->second);
  return TRUE;
}
