// The NetWare and NDPS client modules over one in-memory table. Handles
// (contexts, printer and attribute-set references) are small numbers;
// buffers and filters are objects this layer owns until they are freed.
#include "platform/outside/netware.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>

#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/file/drive.h"

// Answers NetWare client calls from a table that KvInstallNetWareClient copies into one
// mutex-guarded state, and registers the functions by name as modules. A directory caller creates
// a context, allocates buffers, fills one by NWDSRead or NWDSSearch and then walks it, the cursors
// in the buffer remembering the place. Buffers, filters and handles are entered in the state when
// made and looked up there before use, so a freed one is refused. KvNetWareClientIsIdle tells
// whether everything was given back, and KvRemoveNetWareClient drops whatever is left.
struct KvNWDSBuffer {
  struct Object {
    std::string fName;
    std::vector<std::pair<std::string, std::vector<std::string>>> fAttributes;
  };
  std::vector<std::string> fNames;  // an input buffer's attribute names
  std::string fFilterAttribute, fFilterValue;
  std::vector<Object> fObjects;  // an output buffer's objects
  size_t fObject = 0;            // cursors of the readers
  size_t fAttribute = 0;         // one past the current attribute
  // Index of the next value of the current attribute; NWDSGetAttrName sets it back to 0.
  size_t fValue = 0;
};

// Gathers the tokens of one comparison until NWDSPutFilter copies them into a buffer and deletes
// the filter.
struct KvNWDSFilter {
  std::string fAttribute, fValue;
  bool fEquals = false;
};

namespace {

// Starts as a copy of the table's name context and tree; NWDSSetContext changes this copy and not
// the table.
struct Context {
  uint32_t fFlags = 0;
  std::string fNameContext, fTree;
};

struct State {
  std::mutex fMutex;
  KvNetWareTable fTable;
  bool fInstalled = false;
  bool fNdps = false;
  // Each init call adds one and its matching term or free call takes one away, so 0 means
  // balanced.
  int fCalls = 0, fUnicode = 0, fNdpsLib = 0;
  // Contexts, printer references and attribute sets share this counter, so a number of one kind is
  // not mistaken for another. It starts at 1 and removal does not reset it, so a stale handle
  // stays invalid after a new install, until the counter wraps.
  uint32_t fNextHandle = 1;
  std::map<uint32_t, Context> fContexts;
  std::set<KvNWDSBuffer*> fBuffers;
  std::set<KvNWDSFilter*> fFilters;
  std::map<uint32_t, std::vector<std::string>> fAttributeSets;
  // The index stays good because the table is replaced only by installing or removing, and both
  // clear this map.
  std::map<uint32_t, size_t> fPrinters;  // reference -> NDPS printer index
};

State& S() {
  static State* state = new State;  // outlives every caller's static teardown
  return *state;
}

// Bindery object types cross the interface high byte first: 0x0003 travels as 0x0300. Swapping
// twice gives the value back, so one function serves both directions.
uint16_t Swap(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

// The size test comes first because std::equal reads as many characters from b as a has. The casts
// matter because toupper is undefined for negative char values.
bool IEquals(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// '*' stands for any run of characters; letters compare without case.
bool Matches(const char* pattern, const char* text) {
  if (*pattern == 0) return *text == 0;
  // The star first tries to stand for nothing, then swallows one character and tries again. "P*1"
  // against "PRN1" matches P, lets the star take R and N, and meets the 1 at the end.
  if (*pattern == '*') return Matches(pattern + 1, text) || (*text && Matches(pattern, text + 1));
  return *text &&
         std::toupper(static_cast<unsigned char>(*pattern)) ==
             std::toupper(static_cast<unsigned char>(*text)) &&
         Matches(pattern + 1, text + 1);
}

// The capacity counts the NUL and must be at least 1, or the subtraction wraps. A field of 48
// keeps 47 characters, and longer text is cut without an error.
void CopyText(char* out, size_t capacity, const std::string& text) {
  const size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// Accepts a full name or one relative to the context: with the context "O=ORG", "CN=Q1" finds
// "CN=Q1.O=ORG". The caller must hold the mutex, since the result points into the table.
const KvNetWareDirectoryObject* FindDirectory(const Context& c, const std::string& name) {
  for (const KvNetWareDirectoryObject& o : S().fTable.fDirectory)
    if (IEquals(o.fName, name) || IEquals(o.fName, name + "." + c.fNameContext)) return &o;
  return nullptr;
}

// "CN=Q1.O=ORG" gives "Q1". A name without a dot is taken whole, and a bare "CN=" is left as it
// is.
std::string FirstName(const std::string& dn) {
  std::string first = dn.substr(0, dn.find('.'));
  if (first.size() > 3 && IEquals(first.substr(0, 3), "CN=")) first.erase(0, 3);
  return first;
}

// --- calls library ---
int32_t NWCallsInit(void*, void*) {
  std::lock_guard lock(S().fMutex);
  ++S().fCalls;
  return kNWSuccess;
}
int32_t NWCallsTerm(void*) {
  std::lock_guard lock(S().fMutex);
  // Stops at 0, so a surplus call cannot drive the count negative and upset the idle test.
  if (S().fCalls) --S().fCalls;
  return kNWSuccess;
}
int32_t NWGetDefaultConnectionID(uint32_t* connection) {
  std::lock_guard lock(S().fMutex);
  // Connection 0 in the table stands for no default connection.
  if (!connection || S().fTable.fDefaultConnection == 0) return kNWInvalidConnection;
  *connection = S().fTable.fDefaultConnection;
  return kNWSuccess;
}
int32_t NWScanObject(uint32_t connection, const char* searchName, uint16_t searchTypeBE,
                     uint32_t* objectId, char objectName[48], uint16_t* objectTypeBE,
                     uint8_t* hasProperties, uint8_t* flags, uint8_t* security) {
  std::lock_guard lock(S().fMutex);
  if (!searchName || !objectId) return kNWDSBadArgument;
  // 0xFFFF reads the same in either byte order and asks for objects of any type.
  const uint16_t type = Swap(searchTypeBE);
  // The id is both input and output, and serves as the cursor of the scan. 0xFFFFFFFF starts at
  // the first object; any other id is skipped up to, and the search goes on behind it. With ids
  // 10, 20 and 30 that all fit, passing 20 returns 30. An id not in the table never starts the
  // search and ends in kNWNoSuchObject.
  bool started = *objectId == 0xFFFFFFFFu;
  for (const KvNetWareBinderyObject& o : S().fTable.fBindery) {
    if (!started) {
      started = o.fId == *objectId;
      continue;
    }
    if (o.fConnection != connection || (type != 0xFFFF && o.fType != type) ||
        !Matches(searchName, o.fName.c_str()))
      continue;
    *objectId = o.fId;
    if (objectName) CopyText(objectName, 48, o.fName);
    if (objectTypeBE) *objectTypeBE = Swap(o.fType);
    // These flags use 0xFF for yes and 0 for no.
    if (hasProperties) *hasProperties = o.fProperties.empty() ? 0 : 0xFF;
    if (flags) *flags = 0;
    if (security) *security = 0x31;
    return kNWSuccess;
  }
  return kNWNoSuchObject;
}
int32_t NWGetObjectName(uint32_t connection, uint32_t objectId, char objectName[48],
                        uint16_t* objectTypeBE) {
  std::lock_guard lock(S().fMutex);
  for (const KvNetWareBinderyObject& o : S().fTable.fBindery)
    if (o.fConnection == connection && o.fId == objectId) {
      if (objectName) CopyText(objectName, 48, o.fName);
      if (objectTypeBE) *objectTypeBE = Swap(o.fType);
      return kNWSuccess;
    }
  return kNWNoSuchObject;
}
int32_t NWReadPropertyValue(uint32_t connection, const char* objectName, uint16_t objectTypeBE,
                            const char* property, uint8_t segment, uint8_t value[128],
                            uint8_t* more, uint8_t* flags) {
  std::lock_guard lock(S().fMutex);
  // Segments count from 1, so 0 is refused before the offset is worked out.
  if (!objectName || !property || !value || segment == 0) return kNWDSBadArgument;
  for (const KvNetWareBinderyObject& o : S().fTable.fBindery) {
    if (o.fConnection != connection || o.fType != Swap(objectTypeBE) ||
        !IEquals(o.fName, objectName))
      continue;
    const auto p = o.fProperties.find(property);
    if (p == o.fProperties.end()) return kNWNoSuchProperty;
    // Values are handed out in blocks of 128 bytes. For a value of 130 bytes, segment 1 brings 128
    // and sets more to 0xFF, segment 2 brings the last 2 with zeros behind them and more 0, and
    // segment 3 ends in kNWNoSuchProperty.
    const size_t at = (segment - 1) * size_t{128};
    // An offset of 0 is let through, so an empty property answers its first segment with 128 zeros
    // instead of an error.
    if (at >= p->second.size() && at > 0) return kNWNoSuchProperty;
    std::memset(value, 0, 128);
    const size_t n = std::min<size_t>(128, p->second.size() - std::min(at, p->second.size()));
    if (n) std::memcpy(value, p->second.data() + at, n);
    if (more) *more = at + 128 < p->second.size() ? 0xFF : 0;
    if (flags) *flags = 0;
    return kNWSuccess;
  }
  return kNWNoSuchObject;
}
int32_t NWGetCaptureStatus(uint8_t lpt) {
  std::lock_guard lock(S().fMutex);
  for (const KvNetWareCapture& c : S().fTable.fCaptures)
    if (c.fLpt == lpt) return kNWCaptured;
  return 0;
}
int32_t NWGetCaptureFlags(uint8_t lpt, KvNWCaptureFlags* flags) {
  std::lock_guard lock(S().fMutex);
  // A null flags pointer gives the same answer as a port that is not captured.
  for (const KvNetWareCapture& c : S().fTable.fCaptures)
    if (c.fLpt == lpt && flags) {
      flags->fConnection = c.fConnection;
      flags->fQueueId = c.fQueueId;
      flags->fLptDevice = lpt;
      return kNWSuccess;
    }
  return kNWInvalidConnection;
}
int32_t NWGetConnectionIDFromName(uint32_t length, const char* name, uint32_t* connection) {
  std::lock_guard lock(S().fMutex);
  if (!name || !connection) return kNWDSBadArgument;
  // Takes at most length characters and stops earlier at a NUL, so the name need not be
  // terminated.
  const std::string wanted(name, strnlen(name, length));
  for (const KvNetWareServer& s : S().fTable.fServers)
    if (IEquals(s.fName, wanted)) {
      *connection = s.fConnection;
      return kNWSuccess;
    }
  return kNWInvalidConnection;
}
int32_t NWGetPreferredConnName(char name[48], uint8_t* type) {
  std::lock_guard lock(S().fMutex);
  if (S().fTable.fServers.empty() || !name) return kNWInvalidConnection;
  // The order of the table decides: its first server is the preferred one.
  CopyText(name, 48, S().fTable.fServers.front().fName);
  if (type) *type = 0;
  return kNWSuccess;
}

// --- directory library ---
int32_t NWDSCreateContextHandle(uint32_t* context) {
  std::lock_guard lock(S().fMutex);
  if (!context) return kNWDSBadArgument;
  *context = S().fNextHandle++;
  S().fContexts[*context] = Context{0, S().fTable.fNameContext, S().fTable.fTree};
  return kNWSuccess;
}
int32_t NWDSFreeContext(uint32_t context) {
  std::lock_guard lock(S().fMutex);
  return S().fContexts.erase(context) ? kNWSuccess : kNWDSBadArgument;
}
int32_t NWDSGetContext(uint32_t context, int key, void* value) {
  std::lock_guard lock(S().fMutex);
  const auto c = S().fContexts.find(context);
  if (c == S().fContexts.end() || !value) return kNWDSBadArgument;
  // The key decides what value must point to: 4 bytes for the flags, 256 characters for the name
  // context or the tree name.
  if (key == kDCKFlags)
    std::memcpy(value, &c->second.fFlags, 4);
  else if (key == kDCKNameContext)
    CopyText(static_cast<char*>(value), 256, c->second.fNameContext);
  else if (key == kDCKTreeName)
    CopyText(static_cast<char*>(value), 256, c->second.fTree);
  else
    return kNWDSBadArgument;
  return kNWSuccess;
}
int32_t NWDSSetContext(uint32_t context, int key, const void* value) {
  std::lock_guard lock(S().fMutex);
  const auto c = S().fContexts.find(context);
  if (c == S().fContexts.end() || !value) return kNWDSBadArgument;
  // Texts are copied into the context, so the caller may reuse its memory afterwards. They must
  // end in a NUL.
  if (key == kDCKFlags)
    std::memcpy(&c->second.fFlags, value, 4);
  else if (key == kDCKNameContext)
    c->second.fNameContext = static_cast<const char*>(value);
  else if (key == kDCKTreeName)
    c->second.fTree = static_cast<const char*>(value);
  else
    return kNWDSBadArgument;
  return kNWSuccess;
}
int32_t NWDSAllocBuf(uint32_t, KvNWDSBuffer** buffer) {
  std::lock_guard lock(S().fMutex);
  if (!buffer) return kNWDSBadArgument;
  *buffer = new KvNWDSBuffer;
  // The set of live buffers lets later calls test a pointer without reading through it.
  S().fBuffers.insert(*buffer);
  return kNWSuccess;
}
int32_t NWDSInitBuf(uint32_t, uint32_t, KvNWDSBuffer* buffer) {
  std::lock_guard lock(S().fMutex);
  // Initializing wipes names, filter, objects and cursors alike, so it has to come before
  // NWDSPutAttrName or NWDSPutFilter, not after.
  if (!S().fBuffers.count(buffer)) return kNWDSBadArgument;
  *buffer = KvNWDSBuffer{};
  return kNWSuccess;
}
int32_t NWDSFreeBuf(KvNWDSBuffer* buffer) {
  std::lock_guard lock(S().fMutex);
  // The pointer leaves the set before the delete, so freeing it a second time is answered with
  // kNWDSBadArgument.
  if (!S().fBuffers.erase(buffer)) return kNWDSBadArgument;
  delete buffer;
  return kNWSuccess;
}
int32_t NWDSPutAttrName(uint32_t, KvNWDSBuffer* buffer, const char* name) {
  std::lock_guard lock(S().fMutex);
  if (!S().fBuffers.count(buffer) || !name) return kNWDSBadArgument;
  buffer->fNames.push_back(name);
  return kNWSuccess;
}
int32_t NWDSRead(uint32_t context, const char* objectName, uint32_t, uint8_t all,
                 KvNWDSBuffer* names, int32_t* iteration, KvNWDSBuffer* info) {
  std::lock_guard lock(S().fMutex);
  const auto c = S().fContexts.find(context);
  if (c == S().fContexts.end() || !objectName || !S().fBuffers.count(info)) return kNWDSBadArgument;
  const KvNetWareDirectoryObject* o = FindDirectory(c->second, objectName);
  if (!o) return kNWDSNoSuchEntry;
  // The answer is built apart and moved into info only at the end. A failed read therefore leaves
  // info as it was, and names may be the same buffer as info.
  KvNWDSBuffer::Object out{o->fName, {}};
  for (const auto& entry : o->fAttributes) {
    // With all set, the names buffer is not looked at and may be null. Without it, an unknown
    // names buffer selects nothing and the read ends in kNWDSNoSuchAttribute. Names compare
    // without case.
    const bool wanted =
        all || (S().fBuffers.count(names) &&
                std::any_of(names->fNames.begin(), names->fNames.end(),
                            [&](const std::string& n) { return IEquals(n, entry.first); }));
    if (wanted) out.fAttributes.push_back(entry);
  }
  if (out.fAttributes.empty()) return kNWDSNoSuchAttribute;
  *info = KvNWDSBuffer{};
  info->fObjects.push_back(std::move(out));
  // -1 tells the caller that no further round is needed; the whole answer is already in info.
  if (iteration) *iteration = -1;
  return kNWSuccess;
}
int32_t NWDSGetAttrCount(uint32_t, KvNWDSBuffer* buffer, uint32_t* count) {
  std::lock_guard lock(S().fMutex);
  if (!S().fBuffers.count(buffer) || !count || buffer->fObjects.empty()) return kNWDSBadArgument;
  *count = static_cast<uint32_t>(buffer->fObjects.front().fAttributes.size());
  return kNWSuccess;
}
int32_t NWDSGetAttrName(uint32_t, KvNWDSBuffer* buffer, char name[256], uint32_t* valueCount,
                        uint32_t* syntax) {
  std::lock_guard lock(S().fMutex);
  if (!S().fBuffers.count(buffer) || buffer->fObjects.empty() || !name) return kNWDSBadArgument;
  const auto& attributes = buffer->fObjects.front().fAttributes;
  // The cursor steps past the attribute it returns, so the value calls find the current one at
  // fAttribute - 1. Moving on is allowed before all values of the last attribute were fetched.
  if (buffer->fAttribute >= attributes.size()) return kNWDSNoMoreData;
  const auto& a = attributes[buffer->fAttribute++];
  buffer->fValue = 0;
  CopyText(name, 256, a.first);
  if (valueCount) *valueCount = static_cast<uint32_t>(a.second.size());
  if (syntax) *syntax = 3;
  return kNWSuccess;
}
// Looks at the next value without moving on. Null means that NWDSGetAttrName has not been called
// yet or that the attribute has no values left. It takes no lock, so the caller must hold the
// mutex.
const std::string* NextValue(KvNWDSBuffer* buffer) {
  if (buffer->fObjects.empty() || buffer->fAttribute == 0) return nullptr;
  const auto& values = buffer->fObjects.front().fAttributes[buffer->fAttribute - 1].second;
  return buffer->fValue < values.size() ? &values[buffer->fValue] : nullptr;
}
int32_t NWDSComputeAttrValSize(uint32_t, KvNWDSBuffer* buffer, uint32_t, uint32_t* size) {
  std::lock_guard lock(S().fMutex);
  if (!S().fBuffers.count(buffer) || !size) return kNWDSBadArgument;
  // Sizes the value that the next NWDSGetAttrVal will return and leaves the cursor alone. The NUL
  // is counted: "LPT1" needs 5 bytes.
  const std::string* v = NextValue(buffer);
  if (!v) return kNWDSNoMoreData;
  *size = static_cast<uint32_t>(v->size() + 1);
  return kNWSuccess;
}
int32_t NWDSGetAttrVal(uint32_t, KvNWDSBuffer* buffer, uint32_t, void* value) {
  std::lock_guard lock(S().fMutex);
  if (!S().fBuffers.count(buffer) || !value) return kNWDSBadArgument;
  const std::string* v = NextValue(buffer);
  if (!v) return kNWDSNoMoreData;
  // No capacity is passed in, so value must have the room that NWDSComputeAttrValSize reported.
  // Only this call moves on to the next value.
  std::memcpy(value, v->c_str(), v->size() + 1);
  ++buffer->fValue;
  return kNWSuccess;
}
int32_t NWDSGetSyntaxID(uint32_t, const char* attribute, uint32_t* syntax) {
  // Needs no lock because it reads nothing from the state; the answer is the same for any
  // attribute, as in NWDSGetAttrName.
  if (!attribute || !syntax) return kNWDSBadArgument;
  *syntax = 3;  // case-ignore string
  return kNWSuccess;
}
int32_t NWDSAllocFilter(KvNWDSFilter** filter) {
  std::lock_guard lock(S().fMutex);
  if (!filter) return kNWDSBadArgument;
  *filter = new KvNWDSFilter;
  S().fFilters.insert(*filter);
  return kNWSuccess;
}
int32_t NWDSAddFilterToken(KvNWDSFilter* filter, int token, const void* value, uint32_t) {
  std::lock_guard lock(S().fMutex);
  if (!S().fFilters.count(filter)) return kNWDSBadArgument;
  // Name, value and equality may come in any order, and a repeated name or value replaces the
  // earlier one, as a filter holds a single comparison. A name or value token with a null pointer
  // falls through to kNWDSBadArgument.
  if (token == kFTokAttrName && value)
    filter->fAttribute = static_cast<const char*>(value);
  else if (token == kFTokAttrValue && value)
    filter->fValue = static_cast<const char*>(value);
  else if (token == kFTokEq)
    filter->fEquals = true;
  else if (token != kFTokEnd)
    return kNWDSBadArgument;
  return kNWSuccess;
}
int32_t NWDSPutFilter(uint32_t, KvNWDSBuffer* buffer, KvNWDSFilter* filter, void*) {
  std::lock_guard lock(S().fMutex);
  // The buffer is tested first, so a bad buffer leaves the filter with the caller. Once erase
  // succeeds the filter is used up, and the caller must not free or reuse it.
  if (!S().fBuffers.count(buffer) || !S().fFilters.erase(filter)) return kNWDSBadArgument;
  buffer->fFilterAttribute = filter->fAttribute;
  // The value is handed on only if the equality token was given.
  buffer->fFilterValue = filter->fEquals ? filter->fValue : "";
  delete filter;  // the buffer takes the filter over
  return kNWSuccess;
}
int32_t NWDSSearch(uint32_t context, const char* base, int, uint8_t, KvNWDSBuffer* filter, uint32_t,
                   uint8_t, KvNWDSBuffer*, int32_t* iteration, int32_t, int32_t* searched,
                   KvNWDSBuffer* info) {
  std::lock_guard lock(S().fMutex);
  // The filter and info must be two buffers, because info is cleared before the filter is read.
  // The base is only checked for null; the search runs over the whole directory.
  if (!S().fContexts.count(context) || !base || !S().fBuffers.count(filter) ||
      !S().fBuffers.count(info))
    return kNWDSBadArgument;
  *info = KvNWDSBuffer{};
  for (const KvNetWareDirectoryObject& o : S().fTable.fDirectory) {
    bool hit = false;
    const auto a = o.fAttributes.find(filter->fFilterAttribute);
    // An attribute with several values hits when one of them equals the wanted value.
    if (a != o.fAttributes.end())
      for (const std::string& v : a->second) hit = hit || IEquals(v, filter->fFilterValue);
    // The common name is part of the object's name, so it is found even if the attributes do not
    // list it: "CN" with "Q1" hits "CN=Q1.O=ORG".
    if (IEquals(filter->fFilterAttribute, "CN") &&
        IEquals(FirstName(o.fName), filter->fFilterValue))
      hit = true;
    // Only the name is kept; the attributes have to be fetched with NWDSRead. A search without
    // hits still succeeds, and NWDSGetObjectCount then gives 0.
    if (hit) info->fObjects.push_back({o.fName, {}});
  }
  if (iteration) *iteration = -1;
  if (searched) *searched = static_cast<int32_t>(S().fTable.fDirectory.size());
  return kNWSuccess;
}
int32_t NWDSGetObjectCount(uint32_t, KvNWDSBuffer* buffer, uint32_t* count) {
  std::lock_guard lock(S().fMutex);
  if (!S().fBuffers.count(buffer) || !count) return kNWDSBadArgument;
  *count = static_cast<uint32_t>(buffer->fObjects.size());
  return kNWSuccess;
}
int32_t NWDSGetObjectName(uint32_t, KvNWDSBuffer* buffer, char name[256], uint32_t* attributeCount,
                          void*) {
  std::lock_guard lock(S().fMutex);
  if (!S().fBuffers.count(buffer) || !name) return kNWDSBadArgument;
  // Each call hands out one object and steps on, so a caller can loop until kNWDSNoMoreData.
  // NWDSGetObjectCount does not move this cursor.
  if (buffer->fObject >= buffer->fObjects.size()) return kNWDSNoMoreData;
  CopyText(name, 256, buffer->fObjects[buffer->fObject++].fName);
  if (attributeCount) *attributeCount = 0;
  return kNWSuccess;
}
int32_t NWDSScanConnsForTrees(uint32_t context, uint32_t pointers, uint32_t* trees,
                              char** treeNames) {
  std::lock_guard lock(S().fMutex);
  if (!S().fContexts.count(context) || !trees) return kNWDSBadArgument;
  *trees = S().fTable.fTree.empty() ? 0 : 1;
  // With pointers 0 the caller learns only the count. The name goes into the first slot, which
  // must hold 48 characters.
  if (*trees && pointers && treeNames && treeNames[0]) CopyText(treeNames[0], 48, S().fTable.fTree);
  return kNWSuccess;
}
int32_t NWDSCIStringsMatch(uint32_t, const char* a, const char* b, int* match) {
  if (!a || !b || !match) return kNWDSBadArgument;
  *match = IEquals(a, b) ? 1 : 0;
  return kNWSuccess;
}
int32_t NWDSOpenMonitoredConn(uint32_t, uint32_t* connection) {
  std::lock_guard lock(S().fMutex);
  if (!connection) return kNWDSBadArgument;
  *connection = S().fTable.fDefaultConnection;
  return kNWSuccess;
}
int32_t NWDSGetServerDN(uint32_t, uint32_t connection, char dn[256]) {
  std::lock_guard lock(S().fMutex);
  for (const KvNetWareServer& s : S().fTable.fServers)
    if (s.fConnection == connection && dn) {
      // A server "SRV1" in the context "O=ORG" becomes "CN=SRV1.O=ORG". The table's context is
      // used, not that of the caller's handle.
      CopyText(dn, 256, "CN=" + s.fName + "." + S().fTable.fNameContext);
      return kNWSuccess;
    }
  return kNWInvalidConnection;
}
int32_t NWDSGetServerAddresses2(uint32_t, uint32_t, uint32_t* count, KvNWDSBuffer*) {
  // Reports no addresses and leaves the buffer untouched.
  if (count) *count = 0;
  return kNWSuccess;
}
int32_t NWDSGetDSVerInfo(uint32_t, uint32_t* version) {
  if (version) *version = 0x0800;
  return kNWSuccess;
}
int32_t NWDSMapIDToName(uint32_t, uint32_t, uint32_t objectId, char name[256]) {
  std::lock_guard lock(S().fMutex);
  for (const KvNetWareDirectoryObject& o : S().fTable.fDirectory)
    if (o.fId == objectId && name) {
      CopyText(name, 256, o.fName);
      return kNWSuccess;
    }
  return kNWDSNoSuchEntry;
}

// --- locale library ---
void* NWLlocaleconv(void* conventions) { return conventions; }
int32_t NWInitUnicodeTables(int, int) {
  std::lock_guard lock(S().fMutex);
  ++S().fUnicode;
  return kNWSuccess;
}
int32_t NWFreeUnicodeTables() {
  std::lock_guard lock(S().fMutex);
  if (S().fUnicode) --S().fUnicode;
  return kNWSuccess;
}
int32_t NWLocalToUnicode(void*, uint16_t* out, uint32_t capacity, const char* in, uint16_t,
                         uint32_t* length) {
  if (!out || !in || capacity == 0) return kNWDSBadArgument;
  uint32_t n = 0;
  // Each byte becomes the unit of the same number; the unsigned cast keeps 0xE9 from turning into
  // 0xFFE9. One unit stays free for the NUL: with capacity 4, "LPT1" is cut to "LPT" and the
  // length is 3, still with success.
  for (; in[n] && n + 1 < capacity; ++n) out[n] = static_cast<unsigned char>(in[n]);
  out[n] = 0;
  if (length) *length = n;
  return kNWSuccess;
}
int32_t NWUnicodeToLocal(void*, char* out, uint32_t capacity, const uint16_t* in, uint8_t noMap,
                         uint32_t* length) {
  if (!out || !in || capacity == 0) return kNWDSBadArgument;
  uint32_t n = 0;
  // Units below 0x100 keep their number and all others become noMap: with '?' as noMap, 0x20AC
  // turns into '?'. The text is cut to the capacity as in NWLocalToUnicode.
  for (; in[n] && n + 1 < capacity; ++n)
    out[n] = in[n] < 0x100 ? static_cast<char>(in[n]) : static_cast<char>(noMap);
  out[n] = 0;
  if (length) *length = n;
  return kNWSuccess;
}

// --- NDPS libraries ---
int32_t NWDPLibInit() {
  std::lock_guard lock(S().fMutex);
  ++S().fNdpsLib;
  return kNWSuccess;
}
int32_t NWDPLibTerm() {
  std::lock_guard lock(S().fMutex);
  if (S().fNdpsLib) --S().fNdpsLib;
  return kNWSuccess;
}
int32_t NWDPNSrvSetNativeNDSContext(uint32_t context) {
  std::lock_guard lock(S().fMutex);
  // Checks that the context exists but does not keep it.
  return S().fContexts.count(context) ? kNWSuccess : kNWDSBadArgument;
}
int32_t NWDPPrtCreateRefBasedOnPort(const char* port, uint32_t* printer) {
  std::lock_guard lock(S().fMutex);
  if (!port || !printer) return kNWDSBadArgument;
  // The first printer on the port wins. Each call makes a new reference, even for the same
  // printer, and each has to be released by itself.
  for (size_t i = 0; i < S().fTable.fNdps.size(); ++i)
    if (IEquals(S().fTable.fNdps[i].fPort, port)) {
      *printer = S().fNextHandle++;
      S().fPrinters[*printer] = i;
      return kNWSuccess;
    }
  return kNWDSNoSuchEntry;
}
int32_t NWDPPrtReleaseRef(uint32_t printer) {
  std::lock_guard lock(S().fMutex);
  return S().fPrinters.erase(printer) ? kNWSuccess : kNWDSBadArgument;
}
int32_t NWDPASCreateRef(uint32_t* attributes) {
  std::lock_guard lock(S().fMutex);
  if (!attributes) return kNWDSBadArgument;
  *attributes = S().fNextHandle++;
  // Indexing the map creates an empty list, so the reference is valid before
  // NWDPPrtGetAttributeSet fills it.
  S().fAttributeSets[*attributes];
  return kNWSuccess;
}
int32_t NWDPASReleaseRef(uint32_t attributes) {
  std::lock_guard lock(S().fMutex);
  return S().fAttributeSets.erase(attributes) ? kNWSuccess : kNWDSBadArgument;
}
int32_t NWDPPrtGetAttributeSet(uint32_t printer, uint32_t attributes) {
  std::lock_guard lock(S().fMutex);
  const auto p = S().fPrinters.find(printer);
  const auto a = S().fAttributeSets.find(attributes);
  if (p == S().fPrinters.end() || a == S().fAttributeSets.end()) return kNWDSBadArgument;
  // Replaces what the set held with a copy, so the set can still be listed after the printer
  // reference is released.
  a->second = S().fTable.fNdps[p->second].fAttributes;
  return kNWSuccess;
}
int32_t NWDPASListAttributes(uint32_t attributes, NdpsListCallback callback, void* user) {
  std::vector<std::string> list;
  {
    std::lock_guard lock(S().fMutex);
    const auto a = S().fAttributeSets.find(attributes);
    if (a == S().fAttributeSets.end() || !callback) return kNWDSBadArgument;
    // The list is copied so that the callback runs without the lock. The mutex is not recursive,
    // and a callback that used one of the locking calls would otherwise deadlock.
    list = a->second;
  }
  // A callback result other than 0 ends the listing early, which still counts as success.
  for (const std::string& attribute : list)
    if (callback(attribute.c_str(), user) != 0) break;
  return kNWSuccess;
}
int32_t NWDPOidCreateRefBasedOnOID(const char*, uint32_t* ref) {
  // Clears the output even though the call fails, so the caller does not read a leftover value.
  if (ref) *ref = 0;
  return kNWDSBadArgument;
}
int32_t NWDPOidInterpretRef(uint32_t, char* text, uint32_t capacity) {
  if (text && capacity) text[0] = 0;
  return kNWDSBadArgument;
}
int32_t NWDPOidReleaseRef(uint32_t) { return kNWSuccess; }
// Tells only equal from different; the 1 says nothing about order.
int32_t NWDPOidCmp(uint32_t a, uint32_t b) { return a == b ? 0 : 1; }

// The cast drops the signature, so whoever looks an entry up must cast it back to the exact
// function type.
template <typename F>
FARPROC P(F f) {
  return reinterpret_cast<FARPROC>(f);
}

// Entries marked fNdps are installed only when the caller asks for NDPS.
struct Module {
  const char16_t* fName;
  bool fNdps;
  std::map<std::string, FARPROC> fEntries;
};

// Callers reach the functions by these names, so a new function must be entered here to be found.
// Installing and removing both walk this list and therefore agree on the paths.
std::vector<Module> Modules() {
  return {
      {u"CALWIN32.DLL",
       false,
       {{"NWCallsInit", P(NWCallsInit)},
        {"NWCallsTerm", P(NWCallsTerm)},
        {"NWGetDefaultConnectionID", P(NWGetDefaultConnectionID)},
        {"NWScanObject", P(NWScanObject)},
        {"NWGetObjectName", P(NWGetObjectName)},
        {"NWReadPropertyValue", P(NWReadPropertyValue)},
        {"NWGetCaptureStatus", P(NWGetCaptureStatus)},
        {"NWGetCaptureFlags", P(NWGetCaptureFlags)},
        {"NWGetConnectionIDFromName", P(NWGetConnectionIDFromName)},
        {"NWGetPreferredConnName", P(NWGetPreferredConnName)}}},
      {u"NETWIN32.DLL",
       false,
       {{"NWDSCreateContextHandle", P(NWDSCreateContextHandle)},
        {"NWDSGetContext", P(NWDSGetContext)},
        {"NWDSSetContext", P(NWDSSetContext)},
        {"NWDSFreeContext", P(NWDSFreeContext)},
        {"NWDSRead", P(NWDSRead)},
        {"NWDSAllocBuf", P(NWDSAllocBuf)},
        {"NWDSInitBuf", P(NWDSInitBuf)},
        {"NWDSFreeBuf", P(NWDSFreeBuf)},
        {"NWDSPutAttrName", P(NWDSPutAttrName)},
        {"NWDSGetAttrName", P(NWDSGetAttrName)},
        {"NWDSGetAttrVal", P(NWDSGetAttrVal)},
        {"NWDSGetAttrCount", P(NWDSGetAttrCount)},
        {"NWDSGetSyntaxID", P(NWDSGetSyntaxID)},
        {"NWDSComputeAttrValSize", P(NWDSComputeAttrValSize)},
        {"NWDSAllocFilter", P(NWDSAllocFilter)},
        {"NWDSAddFilterToken", P(NWDSAddFilterToken)},
        {"NWDSPutFilter", P(NWDSPutFilter)},
        {"NWDSSearch", P(NWDSSearch)},
        {"NWDSGetObjectCount", P(NWDSGetObjectCount)},
        {"NWDSGetObjectName", P(NWDSGetObjectName)},
        {"NWDSScanConnsForTrees", P(NWDSScanConnsForTrees)},
        {"NWDSCIStringsMatch", P(NWDSCIStringsMatch)},
        {"NWDSOpenMonitoredConn", P(NWDSOpenMonitoredConn)},
        {"NWDSGetServerDN", P(NWDSGetServerDN)},
        {"NWDSGetServerAddresses2", P(NWDSGetServerAddresses2)},
        {"NWDSGetDSVerInfo", P(NWDSGetDSVerInfo)},
        {"NWDSMapIDToName", P(NWDSMapIDToName)}}},
      {u"LOCWIN32.DLL",
       false,
       {{"NWLlocaleconv", P(NWLlocaleconv)},
        {"NWInitUnicodeTables", P(NWInitUnicodeTables)},
        {"NWFreeUnicodeTables", P(NWFreeUnicodeTables)},
        {"NWLocalToUnicode", P(NWLocalToUnicode)},
        {"NWUnicodeToLocal", P(NWUnicodeToLocal)}}},
      {u"DPLWIN32.DLL",
       true,
       {{"NWDPLibInit", P(NWDPLibInit)},
        {"NWDPLibTerm", P(NWDPLibTerm)},
        {"NWDPNSrvSetNativeNDSContext", P(NWDPNSrvSetNativeNDSContext)}}},
      {u"DPPWIN32.DLL",
       true,
       {{"NWDPPrtCreateRefBasedOnPort", P(NWDPPrtCreateRefBasedOnPort)},
        {"NWDPPrtReleaseRef", P(NWDPPrtReleaseRef)},
        {"NWDPPrtGetAttributeSet", P(NWDPPrtGetAttributeSet)}}},
      {u"DPAWIN32.DLL",
       true,
       {{"NWDPASCreateRef", P(NWDPASCreateRef)},
        {"NWDPASReleaseRef", P(NWDPASReleaseRef)},
        {"NWDPASListAttributes", P(NWDPASListAttributes)},
        {"NWDPOidCreateRefBasedOnOID", P(NWDPOidCreateRefBasedOnOID)},
        {"NWDPOidInterpretRef", P(NWDPOidInterpretRef)},
        {"NWDPOidReleaseRef", P(NWDPOidReleaseRef)},
        {"NWDPOidCmp", P(NWDPOidCmp)}}},
  };
}

std::u16string ModulePath(const char16_t* name) { return KvSystemDirectory() + u"\\" + name; }

}  // namespace

void KvInstallNetWareClient(const KvNetWareTable& table, bool ndps) {
  // Starts from a clean state, so handles and buffers of an earlier install end here. It must stay
  // outside the block below, because it takes the same mutex.
  KvRemoveNetWareClient();
  {
    std::lock_guard lock(S().fMutex);
    S().fTable = table;
    S().fInstalled = true;
    S().fNdps = ndps;
  }
  // The error code overload keeps a directory that cannot be made from throwing; the result is not
  // looked at.
  std::error_code ec;
  std::filesystem::create_directories(KvHostPath(KvSystemDirectory()), ec);
  for (const Module& m : Modules()) {
    if (m.fNdps && !ndps) continue;
    const std::u16string path = ModulePath(m.fName);
    // Leaves an empty file at the module's host path, which KvRemoveNetWareClient deletes again.
    std::ofstream(KvHostPath(path), std::ios::binary) << "";
    KvRegisterModule(path, m.fEntries);
  }
}

void KvRemoveNetWareClient() {
  // Covers the NDPS modules too, whatever the last install chose; with the error code, a file that
  // is not there raises no exception.
  for (const Module& m : Modules()) {
    const std::u16string path = ModulePath(m.fName);
    KvUnregisterModule(path);
    std::error_code ec;
    std::filesystem::remove(KvHostPath(path), ec);
  }
  std::lock_guard lock(S().fMutex);
  S().fTable = KvNetWareTable{};
  S().fInstalled = false;
  // Deletes what callers did not free. Their pointers are dead from here on, and with the sets
  // emptied below, later calls refuse them.
  for (KvNWDSBuffer* b : S().fBuffers) delete b;
  for (KvNWDSFilter* f : S().fFilters) delete f;
  S().fBuffers.clear();
  S().fFilters.clear();
  S().fContexts.clear();
  S().fAttributeSets.clear();
  S().fPrinters.clear();
  S().fCalls = S().fUnicode = S().fNdpsLib = 0;
}

bool KvNetWareClientInstalled() {
  std::lock_guard lock(S().fMutex);
  return S().fInstalled;
}

// True once every init has its term and every buffer, filter, context and reference is released;
// whether the client is installed plays no part.
bool KvNetWareClientIsIdle() {
  std::lock_guard lock(S().fMutex);
  return S().fBuffers.empty() && S().fFilters.empty() && S().fContexts.empty() &&
         S().fAttributeSets.empty() && S().fPrinters.empty() && S().fCalls == 0 &&
         S().fUnicode == 0 && S().fNdpsLib == 0;
}

bool KvNetWareIsQueue(const char* port) {
  if (!port) return false;
  std::lock_guard lock(S().fMutex);
  if (!S().fInstalled) return false;
  const KvNetWareTable& t = S().fTable;
  const std::string p = port;
  // A queue counts if the bindery has it on the given connection, or if a directory object has
  // "Queue" as its first object class and the name as its first part. The directory test ignores
  // the connection.
  auto isQueue = [&t](uint32_t connection, const std::string& name) {
    for (const KvNetWareBinderyObject& o : t.fBindery)
      if (o.fConnection == connection && o.fType == kNWObjectPrintQueue && IEquals(o.fName, name))
        return true;
    for (const KvNetWareDirectoryObject& o : t.fDirectory) {
      const auto c = o.fAttributes.find("Object Class");
      if (c != o.fAttributes.end() && !c->second.empty() && IEquals(c->second.front(), "Queue") &&
          IEquals(FirstName(o.fName), name))
        return true;
    }
    return false;
  };
  // Only the digit behind "LPT" is read, so "LPT1" and "LPT1:" are the same port.
  if (p.size() >= 4 && IEquals(p.substr(0, 3), "LPT") &&
      std::isdigit(static_cast<unsigned char>(p[3]))) {
    // A capture alone is not enough: its queue id must belong to a print queue in the bindery. A
    // name of this form is decided here and is not tried as a network path.
    for (const KvNetWareCapture& c : t.fCaptures)
      if (c.fLpt == p[3] - '0')
        for (const KvNetWareBinderyObject& o : t.fBindery)
          if (o.fId == c.fQueueId && o.fType == kNWObjectPrintQueue) return true;
    return false;
  }
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  if (p.rfind("\\\\", 0) != 0) return false;
  // "\\SRV\Q1.O=ORG" has its next backslash at 5, which gives the server "SRV" and, up to the dot
  // at 8, the queue "Q1". Without a dot the length becomes huge and substr stops at the end of the
  // text.
  const size_t slash = p.find('\\', 2);
  if (slash == std::string::npos) return false;
  const std::string server = p.substr(2, slash - 2);
  const std::string queue = p.substr(slash + 1, p.find('.', slash) - slash - 1);
  // A server that is not in the table leaves the default connection in place, so the queue name
  // alone can still decide.
  uint32_t connection = t.fDefaultConnection;
  for (const KvNetWareServer& s : t.fServers)
    if (IEquals(s.fName, server)) connection = s.fConnection;
  return isQueue(t.fDefaultConnection, queue) || isQueue(connection, queue);
}
