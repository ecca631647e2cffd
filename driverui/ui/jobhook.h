// The optional job-accounting hook: when the hook library lies in the
// driver's own folder, each document is announced to it, its pages are
// counted and its end or abort closes the job there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win32/base/windef.h"

class MPersistentObject;

// The document's start record (the application's DOCINFOW).
struct DocInfoW {
  int cbSize;
  const char16_t* lpszDocName;
  const char16_t* lpszOutput;
  const char16_t* lpszDatatype;
  DWORD fwType;
};

struct JobHookBeginRecord {  // 28 bytes
  uint32_t reserved;
  uint32_t four;
  uint16_t version;
  uint16_t copies;
  uint16_t quality;
  uint8_t zero[14];
};
static_assert(sizeof(JobHookBeginRecord) == 28);

struct JobHookPageRecord {  // 16 bytes
  uint16_t size;
  uint16_t reserved;
  uint32_t zero[3];
};
static_assert(sizeof(JobHookPageRecord) == 16);

using KsBeginJobEx = uint32_t (*)(const char16_t* application, const char16_t* document,
                                  const char16_t* printer, const char16_t* output,
                                  const char16_t* output2, JobHookBeginRecord* record);
using KsBeginJob = uint32_t (*)(const char16_t* document, const char16_t* output,
                                const char16_t* output2, JobHookBeginRecord* record);
using KsEndPage = uint32_t (*)(uint32_t job, JobHookPageRecord* record);
using KsEndJob = uint32_t (*)(uint32_t job, uint32_t aborted);

class GJobHookLibrary {
 public:
  static constexpr const char16_t* kName = u"kvjobhook.dll";

  ~GJobHookLibrary();
  // Loads the library from the folder (ending in a separator); true when it
  // has a begin entry and both end entries.
  bool Load(const std::u16string& folder);

  HMODULE fModule = nullptr;
  uint32_t fJob = 0;
  KsBeginJob fBeginJob = nullptr;
  KsBeginJobEx fBeginJobEx = nullptr;
  KsEndPage fEndPage = nullptr;
  KsEndJob fEndJob = nullptr;
};

class GJobHookHolder {
 public:
  // The copies (attribute 291 of node 364, else 1) and quality (node 434 of
  // the configuration, else 2) come from the trees; the output name is the
  // document's output file, else the port.
  void BeginJob(const std::u16string& folder, MPersistentObject* settings,
                MPersistentObject* configuration, const DocInfoW* info,
                const std::u16string& printer, const std::u16string& port);
  int32_t EndPage();
  void EndJob(bool aborted);
  bool Active() const { return fLibrary != nullptr; }

 private:
  std::unique_ptr<GJobHookLibrary> fLibrary;
};
