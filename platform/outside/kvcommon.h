// The maker's common toolbox library, as far as its callers here use it:
// string and pointer lists, a registry reader and a per-user settings store,
// memory blocks, the NetWare helper, the system's names, programs, paths,
// texts and memory, and the two bitmap helpers of the service dialogs.
// Texts are 8-bit ANSI (code page 1252, one byte a character).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/gdi/screen.h"

// Copies of texts, addressed from 1.
class CISStringList {
 public:
  // Appends a copy; 0 when done, 1 when the list is full (255 entries).
  int Add(const char* text);
  // Entry `index` (1-based), or null beyond the list.
  const char* Find(unsigned char index) const;
  unsigned char Count() const { return static_cast<unsigned char>(fEntries.size()); }
  // Replaces entry `index`; a null text drops the last entry.
  int Replace(unsigned char index, const char* text);

 private:
  std::vector<std::string> fEntries;
};

// As the C library's, without case for the ASCII letters.
int CSiStrcmpi(const char* a, const char* b);
// 3 on the NT family, 2 on Windows 9x, 1 on Win32s.
int CSGetOSVersion();
void CSCopyMemory(const void* source, void* destination, size_t length);
// Non-null for a non-empty range (the stand-in cannot probe memory).
int CSIsValidReadPtr(const void* p, size_t length);
int CSIsValidWritePtr(void* p, size_t length);

// Replaces the colour of the bitmap's top left pixel by the button-face
// colour, so that the picture's background melts into the dialog's.
int CSMakeTransparentBitmap(HDC dc, HBITMAP bitmap);
// Copies the whole bitmap to (x, y) of the context.
int CSDrawBitmap(HDC dc, HBITMAP bitmap, int x, int y);

// --- Pointer lists -----------------------------------------------------
// A list of untyped pointers that it does not own; it has no lock.
class CSListIterator;
class CSList {
 public:
  // Adds the entry behind the iterator's position (at the head when the
  // iterator is not valid) and moves the iterator onto it; 0 when done.
  int Append(CSListIterator& at, void* entry);
  // The entry at the iterator's position, null when it is not valid.
  void* Peek(const CSListIterator& at) const;
  // Removes the entry there (not the pointee); the iterator moves on to
  // the entry that followed. 0 when done, 1 when the iterator was not valid.
  int Delete(CSListIterator& at);
  size_t Count() const { return fEntries.size(); }

 private:
  friend class CSListIterator;
  std::vector<void*> fEntries;
};

class CSListIterator {
 public:
  explicit CSListIterator(CSList& list) : fList(&list) {}
  void Head() { fIndex = 0; }
  void Tail() { fIndex = fList->fEntries.empty() ? kNone : fList->fEntries.size() - 1; }
  void GetNext() {
    if (fIndex != kNone) ++fIndex;
  }
  bool IsValid() const { return fIndex != kNone && fIndex < fList->fEntries.size(); }
  // Entry `index` of the list (zero-based), null beyond it.
  void* operator[](size_t index) const {
    return index < fList->fEntries.size() ? fList->fEntries[index] : nullptr;
  }

 private:
  friend class CSList;
  static constexpr size_t kNone = static_cast<size_t>(-1);
  CSList* fList;
  size_t fIndex = 0;
};

// --- Registry -------------------------------------------------------------
// Reads one key, named by a root ("HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER")
// and the path's entries in order. `error` is 0 when the key is open.
class CISReg {
 public:
  CISReg(int* error, const char* root, const CISStringList* path);
  ~CISReg();
  CISReg(const CISReg&) = delete;
  CISReg& operator=(const CISReg&) = delete;
  // Adds the names of the key's subkeys; 0 when done.
  int Retrieve(CISStringList* subkeys);
  // A text value into `buffer` (cut to `size` - 1 bytes); the default
  // when the value is absent or not a text. 0 when the value was read.
  int Retrieve(const char* value, char* buffer, size_t size, const char* fallback);

 private:
  void* fKey = nullptr;
};

// A settings store of words under one key of HKEY_CURRENT_USER.
class PerCIS {
 public:
  // `error` is 0 when the key could be opened or created.
  PerCIS(int* error, const char* keyPath);
  virtual ~PerCIS();
  PerCIS(const PerCIS&) = delete;
  PerCIS& operator=(const PerCIS&) = delete;
  // 0 when stored.
  int StoreWord(const char* name, uint16_t value);
  // The stored word; when the name is absent the default is stored and
  // answered. A value of another type or size is answered as the default
  // and left as it is.
  uint16_t RetrieveOrStoreWord(const char* name, uint16_t fallback);
  // The 32-bit and text forms (kvcommontoolbox.cpp): the same rules; texts
  // are cut to size - 1 bytes and terminated; RetrieveStr answers 0 when
  // the text was found.
  int StoreDWord(const char* name, uint32_t value);
  uint32_t RetrieveOrStoreDWord(const char* name, uint32_t fallback);
  int StoreStr(const char* name, const char* value);
  int RetrieveStr(const char* name, char* buffer, size_t size);
  int RetrieveOrStoreStr(const char* name, char* buffer, size_t size, const char* fallback);

 private:
  void* fKey = nullptr;
};

// The toolbox's own store: "Software\Kelvane\Toolbox" of the current user.
class PerToolbox : public PerCIS {
 public:
  explicit PerToolbox(int* error);
  static constexpr const char* kKeyPath = "Software\\Kelvane\\Toolbox";
};

// --- Memory blocks, NetWare -----------------------------------------------
class CSMemBlock {
 public:
  ~CSMemBlock() { Free(); }
  // A zeroed block of `size` bytes (any earlier block freed); 0 when done.
  int Allocate(size_t size);
  // The bytes, null without a block; Unlock does nothing else here.
  void* Lock() { return fBytes.get(); }
  void Unlock() {}
  void Free() {
    fBytes.reset();
    fSize = 0;
  }
  size_t Size() const { return fSize; }

 private:
  std::unique_ptr<uint8_t[]> fBytes;
  size_t fSize = 0;
};

// The NetWare client of the machine, when a test installs it (the table of
// platform/outside/netware.h; its callers link kvnetware).
bool KvNetWareClientInstalled();
bool KvNetWareIsQueue(const char* port);
class CSNovellLib {
 public:
  int InitNovell() { return KvNetWareClientInstalled() ? 1 : 0; }
  int IsNovellQueue(const char* port) { return KvNetWareIsQueue(port) ? 1 : 0; }
};

// --- System ----------------------------------------------------------------
// The names cut to size - 1 bytes; 0 when done, 1 for a null buffer or size 0.
int CSGetComputerName(char* buffer, size_t size);
int CSGetDefaultUserName(char* buffer, size_t size);
// A job text of at most 41 characters into `out` (42 bytes): eight
// hexadecimal digits of the time of the call, then the first `computerLength`
// bytes of the computer name, '_' and the first `userLength` of the user
// name, cut to fit. An empty text when either name is null.
void CSGenerateJobID(char* out, const char* computer, size_t computerLength, const char* user,
                     size_t userLength);
// Starts the command line with the show command; waits up to `waitMs` for
// the program to be ready for input when non-zero. 0 when started.
int CSCreateProcessEx(const char* commandLine, uint16_t show, uint32_t waitMs, int closeHandles);

// --- Paths -----------------------------------------------------------------
// Appends `part` to `path` (a buffer of `capacity` bytes) with exactly one
// backslash between them; 0 when done, 1 (path unchanged) when it would not fit.
int CSPathCat(char* path, size_t capacity, const char* part);
// `path` and `part` joined as CSPathCat joins them into `out`.
int CSPathBuild(char* out, size_t capacity, const char* path, const char* part);

// --- Memory ----------------------------------------------------------------
void CSZeroMemory(void* destination, size_t length);
void CSSetMemory(void* destination, int value, size_t length);
int CSCompareMemory(const void* a, const void* b, size_t length);

// --- Texts, as in the C library (the i-forms are the multibyte-aware ones;
// with one byte a character they are the same; names ending in i ignore
// case). Null texts are taken as empty; nothing is written through null.
char* CSStrcpy(char* destination, const char* source);
char* CSStrncpy(char* destination, const char* source, size_t count);
char* CSStrcat(char* destination, const char* source);
const char* CSStrchr(const char* text, int character);
const char* CSStrstr(const char* text, const char* part);
// Tokens of the calling thread (each thread keeps its own position).
char* CSStrtok(char* text, const char* separators);
size_t CSStrlen(const char* text);
int CSSprintf(char* out, size_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The leading decimal number of the text (blanks and a sign allowed), 0 without one.
long CSTexttoint(const char* text);
char* CSiStrcpy(char* destination, const char* source);
char* CSiStrncpy(char* destination, const char* source, size_t count);
char* CSiStrcat(char* destination, const char* source);
const char* CSiStrrchr(const char* text, int character);
char* CSiStrtok(char* text, const char* separators);
size_t CSiStrlen(const char* text);
int CSiStrcmp(const char* a, const char* b);
int CSiStrncmp(const char* a, const char* b, size_t count);
int CSiStrncmpi(const char* a, const char* b, size_t count);
int CSiSprintf(char* out, size_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Between the plain and the multibyte-aware text forms (the same bytes here).
char* CSChar2iChar(char* destination, const char* source);
char* CSiChar2Char(char* destination, const char* source);
// 1 when the list holds the text (ignoring case), else 0.
int CSIsStringPresent(const CISStringList* list, const char* text);
