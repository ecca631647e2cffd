// Pooled port lists, UNC paths and the lists of printer records.
#include <cstring>

#include "platform/outside/kvcommon.h"
#include "toolbox/bus/bus.h"

// Empty entries between commas are skipped, so "A,,B," counts as 2.
int Bus::NumOfPooledPorts(const char* ports) {
  if (!ports) return 0;
  int count = 0;
  for (const char* p = ports; *p;) {
    const char* end = std::strchr(p, ',');
    const size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (length > 0) ++count;
    p += length;
    if (*p == ',') ++p;
  }
  return count;
}

// Ports are numbered from 1 over the non-empty entries, the same ones NumOfPooledPorts counts: in
// "A,,B" index 2 is B. An index of 0 or past the last port still returns out, holding an empty
// string.
char* Bus::GetOnePort(char* out, uint16_t size, const char* ports, uint16_t index) {
  if (!out || !ports || !*ports || size == 0) return nullptr;
  out[0] = 0;
  int seen = 0;
  for (const char* p = ports; *p;) {
    const char* end = std::strchr(p, ',');
    const size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (length > 0 && ++seen == index) {
      // A longer name is cut to leave room for the terminator: size 4 turns USB001 into USB.
      const size_t copied = length < size ? length : size - 1u;
      std::memcpy(out, p, copied);
      out[copied] = 0;
      break;
    }
    p += length;
    if (*p == ',') ++p;
  }
  return out;
}

int Bus::SplitUNCPath(const char* path, char* server, char* share) {
  if (!path || !server || !share || path[0] != '\\' || path[1] != '\\') return 0;
  const char* host = path + 2;
  const char* slash = std::strchr(host, '\\');
  if (!slash) return 0;
  // The callers' fields: the remote host 129 bytes, the share 128.
  const size_t hostLength = std::min<size_t>(static_cast<size_t>(slash - host), 128);
  std::memcpy(server, host, hostLength);
  server[hostLength] = 0;
  // The share is everything behind the first backslash after the host, further backslashes
  // included.
  const size_t shareLength = std::min<size_t>(std::strlen(slash + 1), 127);
  std::memcpy(share, slash + 1, shareLength);
  share[shareLength] = 0;
  return 1;
}

int Bus::DestroyPrinterPortList(CSList* list, CSListIterator* iterator) {
  if (!list || !iterator) return 0;
  for (iterator->Head(); iterator->IsValid();) {
    auto* record = static_cast<PrinterPortInfo*>(list->Peek(*iterator));
    if (record && record->fOpenGuard == kPortInfoOpenGuard &&
        record->fCloseGuard == kPortInfoCloseGuard) {
      // The iterator is not stepped here, so the loop relies on Delete moving it to the next
      // record. Records with other guard values stay in the list and are stepped over.
      list->Delete(*iterator);
      delete record;
    } else {
      iterator->GetNext();
    }
  }
  return 1;
}
