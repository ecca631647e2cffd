// The services' raw printer jobs.
#include "toolbox/services/rawjobs.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/ansi/tempfile.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/controls.h"
#include "toolbox/services/captable.h"

namespace {

// Produces the byte streams of the service jobs and hands them to SendRawJob. A job is copied out
// of the resources and perhaps patched at a fixed offset, read from a file, or built in memory.
// The alignment choices take one of two routes: ten PML set requests wrapped one after another in
// a caller's buffer, or escape commands written to a temporary file that SendFileJob can send and
// delete. The sole state kept between calls is the printer name for the language job, guarded by a
// mutex.
constexpr size_t kLanguageByte = 86;
constexpr size_t kDefaultsValue = 21;  // offsets 21 to 24 of job 147
constexpr int kLanguageJob = 146;
constexpr int kDefaultsJob = 147;
constexpr int kLanguageList = 1022;

std::mutex gPrinterMutex;
// Guarded by gPrinterMutex. A name longer than 255 characters is cut when it is stored.
char gPanelPrinter[256];

// Resource 142 of the jobs' type is the web-service notice's text.
constexpr int kNoticeTextId = 142;

// Answers a copy, which callers may patch without touching the resource itself. An empty result
// covers the notice text, an unknown id and a failed load alike, and callers take it as failure.
std::vector<uint8_t> JobBytes(int id) {
  if (id == kNoticeTextId) return {};
  HINSTANCE module = ServicesModule();
  HRSRC res = FindResourceExW(module, MAKEINTRESOURCEW(kJobResourceType),
                              MAKEINTRESOURCEW(static_cast<WORD>(id)), 0);
  if (!res) return {};
  const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, res)));
  if (!data) return {};
  return std::vector<uint8_t>(data, data + SizeofResource(module, res));
}

BOOL Send(const char* printer, const std::vector<uint8_t>& bytes) {
  return SendRawJob(printer, bytes.data(), static_cast<DWORD>(bytes.size()));
}

struct Language {
  const char* fName;
  int fCode;
};
constexpr Language kLanguages[] = {
    {"English", 1},  {"Francais", 2}, {"Deutsch", 3},   {"Italiano", 4}, {"Espanol", 5},
    {"Portugus", 6}, {"Svenska", 7},  {"Dansk", 8},     {"Norsk", 9},    {"Nederlands", 10},
    {"Suomi", 11},   {"Polski", 12},  {"Japanese", 13}, {"Russian", 14}, {"Cesky", 15},
};

// 2 x value for one alignment parameter, as ESC * o 5 W 1A k sign hi lo.
void AlignmentCommand(std::string* out, int parameter, int value) {
  // The value arrives already doubled by WriteAlignmentFile. It goes out as a sign byte and a
  // magnitude, not in two's complement: -12 becomes 01 00 0C.
  const int magnitude = value < 0 ? -value : value;
  const char bytes[] = {'\x1b',
                        '*',
                        'o',
                        '5',
                        'W',
                        '\x1a',
                        static_cast<char>(parameter),
                        static_cast<char>(value < 0 ? 1 : 0),
                        static_cast<char>(magnitude >> 8),
                        static_cast<char>(magnitude & 0xFF)};
  out->append(bytes, sizeof bytes);
}

// The nine positions of the nine-way dialog, -24 to 24 in steps of 6; 5 and 30 are both refused.
bool OnTheScale(int value) { return value % 6 == 0 && value >= -24 && value <= 24; }

}  // namespace

BOOL SendResourceJob(const char* printer, int id) {
  const std::vector<uint8_t> bytes = JobBytes(id);
  if (bytes.empty()) return FALSE;
  return Send(printer, bytes);
}

BOOL SendResourceJobBehindZeros(const char* printer, int id, size_t zeros) {
  const std::vector<uint8_t> job = JobBytes(id);
  if (job.empty()) return FALSE;
  std::vector<uint8_t> bytes(zeros, 0);
  bytes.insert(bytes.end(), job.begin(), job.end());
  return Send(printer, bytes);
}

BOOL SendSelfTestMemoryJob(const char* printer) {
  std::vector<uint8_t> bytes(600, 0);
  for (uint8_t b :
       std::initializer_list<uint8_t>{0x1B, '&', 'i', '5', 'W', 0x04, 0x9C, 0, 0, 0, 0, 0})
    bytes.push_back(b);
  return Send(printer, bytes);
}

BOOL SendFileJob(const char* printer, const char* path) {
  if (!path) return FALSE;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // The file is removed even when it could not be opened, which keeps the promise that it is
    // deleted whatever happens.
    DeleteFileA(path);
    return FALSE;
  }
  std::vector<uint8_t> bytes(
      GetFileSize(file, nullptr) == INVALID_FILE_SIZE ? 0 : GetFileSize(file, nullptr));
  DWORD read = 0;
  const BOOL ok = bytes.empty() ||
                  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(file);
  BOOL result = FALSE;
  if (ok) {
    // Drops the tail that a short read left unfilled. An empty file skips the read, so `read` is
    // still 0 here.
    bytes.resize(read);
    result = Send(printer, bytes);
  }
  // Comes after CloseHandle, because the file was opened without delete sharing and could not be
  // deleted while open.
  DeleteFileA(path);
  return result;
}

void SetPanelLanguagePrinter(const char* printer) {
  std::lock_guard lock(gPrinterMutex);
  std::snprintf(gPanelPrinter, sizeof gPanelPrinter, "%s", printer ? printer : "");
}

int LanguageCodeFromName(const char* name) {
  if (!name) return 0;
  for (const Language& l : kLanguages)
    if (std::strcmp(l.fName, name) == 0) return l.fCode;
  return 0;
}

BOOL SendPanelLanguageJob(HWND dialog) {
  std::vector<uint8_t> job = JobBytes(kLanguageJob);
  if (job.size() <= kLanguageByte) return FALSE;
  char name[21] = {};
  GetDlgItemTextA(dialog, kLanguageList, name, sizeof name);
  // A name outside the table gives 0 and leaves the byte that the resource already holds.
  if (const int code = LanguageCodeFromName(name)) job[kLanguageByte] = static_cast<uint8_t>(code);
  std::string printer;
  {
    // The name is copied under the lock and sent after it is released, so a slow printer does not
    // block SetPanelLanguagePrinter.
    std::lock_guard lock(gPrinterMutex);
    printer = gPanelPrinter;
  }
  return Send(printer.c_str(), job);
}

BOOL SendCalibrationDefaultsJob(const char* printer) {
  std::vector<uint8_t> job = JobBytes(kDefaultsJob);
  // The four bytes at offsets 21 to 24 must exist, so the job needs at least 25.
  if (job.size() < kDefaultsValue + 4) return FALSE;
  std::memset(&job[kDefaultsValue], 0xFF, 4);
  return Send(printer, job);
}

size_t BuildPmlSetValue(uint8_t* out, size_t capacity, PmlId id, int32_t value) {
  uint8_t bytes[4];
  size_t length;
  // Zero takes no value bytes at all, and 1 to 127 take one. A negative number takes at least two:
  // -2 is FF FE, while 300 is 01 2C.
  if (value == 0) {
    length = 0;
  } else if (value > 0 && value < 128) {
    length = 1;
    bytes[0] = static_cast<uint8_t>(value);
  } else if (value >= -32768 && value <= 32767) {
    // Two bytes keep 128 and more positive and negatives in 16 bits.
    length = 2;
    bytes[0] = static_cast<uint8_t>((value >> 8) & 0xFF);
    bytes[1] = static_cast<uint8_t>(value & 0xFF);
  } else {
    length = 4;
    // Shifted as unsigned, most significant byte first: 32768 becomes 00 00 80 00.
    for (int i = 0; i < 4; ++i)
      bytes[i] = static_cast<uint8_t>((static_cast<uint32_t>(value) >> (24 - 8 * i)) & 0xFF);
  }
  const size_t total = 1 + 2 + id.size() + 2 + length;
  // Checked before the first write, so a refused request leaves `out` untouched. The id's length
  // has to fit its single byte.
  if (!out || total > capacity || id.size() > 255) return 0;
  size_t at = 0;
  out[at++] = 0x04;
  out[at++] = 0x00;
  out[at++] = static_cast<uint8_t>(id.size());
  for (uint8_t level : id) out[at++] = level;
  out[at++] = 0x08;
  out[at++] = static_cast<uint8_t>(length);
  for (size_t i = 0; i < length; ++i) out[at++] = bytes[i];
  return at;
}

size_t BuildPmlSetCollection(uint8_t* out, size_t capacity, PmlId id) {
  const size_t total = 1 + 2 + id.size() + 3;
  if (!out || total > capacity || id.size() > 255) return 0;
  size_t at = 0;
  out[at++] = 0x04;
  out[at++] = 0x00;
  out[at++] = static_cast<uint8_t>(id.size());
  for (uint8_t level : id) out[at++] = level;
  out[at++] = 0x20;
  out[at++] = 0x01;
  out[at++] = 15;
  return at;
}

size_t WritePmlSetCommand(uint8_t* buffer, size_t capacity, size_t requestLength) {
  if (!buffer || requestLength > capacity) return 0;
  // The count covers "PML " as well as the request: a request of 14 bytes is announced as 18.
  const std::string head = "\x1b&b" + std::to_string(4 + requestLength) + "WPML ";
  if (head.size() + requestLength > capacity) return 0;
  // The request moves up first, since the head is then written over its old place; the two ranges
  // can overlap, hence memmove.
  std::memmove(buffer + head.size(), buffer, requestLength);
  std::memcpy(buffer, head.data(), head.size());
  return head.size() + requestLength;
}

int BuildAlignmentPmlJob(uint8_t* buffer, size_t size, const AlignmentValues& v) {
  if (!buffer) return 0;
  std::memset(buffer, 0, size);
  struct Request {
    PmlId fId;
    int32_t fValue;
  };
  const Request requests[] = {
      {{1, 4, 1, 5, 3, 2, 5}, v.fA},  {{1, 4, 1, 5, 3, 3, 5}, v.fC},
      {{1, 4, 1, 5, 3, 4, 5}, v.fAC}, {{1, 4, 1, 5, 3, 2, 6}, v.fB},
      {{1, 4, 1, 5, 3, 3, 6}, v.fD},  {{1, 4, 1, 5, 3, 4, 6}, v.fBD},
      {{1, 4, 1, 5, 3, 1, 7}, v.fE},  {{1, 4, 1, 5, 3, 2, 7}, v.fZ1},
      {{1, 4, 1, 5, 3, 3, 7}, v.fZ2}, {{1, 4, 1, 5, 3, 4, 7}, v.fZ3},
  };
  size_t at = 0;
  for (const Request& r : requests) {
    // Each request is built where its command will start and is then wrapped there, so `at` moves
    // on by the whole command.
    const size_t n = BuildPmlSetValue(buffer + at, size - at, r.fId, r.fValue);
    const size_t command = n ? WritePmlSetCommand(buffer + at, size - at, n) : 0;
    if (!command) {
      // Wipes the commands already built, so a caller never finds part of a job in the buffer.
      std::memset(buffer, 0, size);
      return 0;
    }
    at += command;
  }
  // The closing request follows the ten values. The job's length is not returned; the rest of the
  // buffer simply stays zero.
  const size_t n = BuildPmlSetCollection(buffer + at, size - at, {1, 4, 1, 5, 1, 8});
  const size_t command = n ? WritePmlSetCommand(buffer + at, size - at, n) : 0;
  if (!command) {
    std::memset(buffer, 0, size);
    return 0;
  }
  return 1;
}

int WriteAlignmentFile(char* pathOut, AlignmentValues* v) {
  if (!pathOut || !v) return 0;
  std::string job =
      "\x1b"
      "E"
      "\x1b%-12345X@PJL ENTER LANGUAGE=PCL3GUI\r\n";
  const int p1 = v->fE, p2 = v->fZ1, p3 = v->fA, p4 = v->fB;
  // Sends one value to one or two parameters; a k2 of 0 means there is no second. A value off the
  // scale adds no command, and the rest of the job still goes ahead.
  auto both = [&](int k1, int k2, int value) {
    if (!OnTheScale(value)) return;
    AlignmentCommand(&job, k1, 2 * value);
    if (k2) AlignmentCommand(&job, k2, 2 * value);
  };
  // Compares the low 16 bits alone, so 65693 (65536 + 157) also counts as 157.
  if (static_cast<int16_t>(v->fMode) == 157) {
    if (OnTheScale(p1)) {
      AlignmentCommand(&job, 1, 2 * p1);
      // The second parameter is set 6 beyond the first: a choice of 24 sends 48 and 54.
      AlignmentCommand(&job, 2, 2 * p1 + 6);
    }
    both(3, 4, p2);
    both(8, 0, p3);
    both(7, 0, p4);
  } else {
    v->fMode = 158;
    both(5, 6, p1);
    both(3, 4, p2);
    both(10, 0, p3);
    both(9, 0, p4);
  }
  job +=
      "\x1b"
      "E"
      "\x1b%-12345X";
  // A new file under a fresh name in the temporary folder, never one that
  // existed before.
  char folder[260];
  const DWORD n = GetTempPathA(sizeof folder, folder);
  // A result as large as the buffer means that the folder's path did not fit.
  if (n == 0 || n >= sizeof folder) return 0;
  if (!GetTempFileNameA(folder, "svc", 0, pathOut)) return 0;
  // GetTempFileNameA with 0 has already created the empty file, so it is opened as an existing
  // one.
  HANDLE file = CreateFileA(pathOut, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DeleteFileA(pathOut);
    return 0;
  }
  DWORD written = 0;
  const BOOL ok = WriteFile(file, job.data(), static_cast<DWORD>(job.size()), &written, nullptr);
  CloseHandle(file);
  // A partly written job is deleted rather than left for sending.
  if (!ok || written != job.size()) {
    DeleteFileA(pathOut);
    return 0;
  }
  return 1;
}
