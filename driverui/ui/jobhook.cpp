/*
 * Ties one print job to an optional hook library that is loaded for that job alone. BeginJob keeps
 * the loaded library only once a begin entry has returned a nonzero job number; EndPage and EndJob
 * pass that number back and do nothing when no library is held. Dropping the held object unloads
 * the module, so its entry pointers live exactly as long as the object.
 */
#include "driverui/ui/jobhook.h"

#include <cstring>

#include "framework/object/settings/attribute.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/win32/base/module.h"

GJobHookLibrary::~GJobHookLibrary() {
  if (fModule) FreeLibrary(fModule);
}

bool GJobHookLibrary::Load(const std::u16string& folder) {
  // Only the driver's own folder is looked in, never the search path.
  if (folder.empty()) return false;
  const std::u16string path = folder + kName;
  fModule = LoadLibraryW(path.c_str());
  if (!fModule) return false;
  fBeginJob = reinterpret_cast<KsBeginJob>(GetProcAddress(fModule, "ksBeginJob"));
  fBeginJobEx = reinterpret_cast<KsBeginJobEx>(GetProcAddress(fModule, "ksBeginJobEx"));
  fEndPage = reinterpret_cast<KsEndPage>(GetProcAddress(fModule, "ksEndPage"));
  fEndJob = reinterpret_cast<KsEndJob>(GetProcAddress(fModule, "ksEndJob"));
  if ((fBeginJob || fBeginJobEx) && fEndPage && fEndJob) return true;
  // A partial set of entries counts as a failed load. The pointers would dangle after the unload,
  // and the null fModule keeps the destructor from freeing the module a second time.
  FreeLibrary(fModule);
  fModule = nullptr;
  fBeginJob = nullptr;
  fBeginJobEx = nullptr;
  fEndPage = nullptr;
  fEndJob = nullptr;
  return false;
}

void GJobHookHolder::BeginJob(const std::u16string& folder, MPersistentObject* settings,
                              MPersistentObject* configuration, const DocInfoW* info,
                              const std::u16string& printer, const std::u16string& port) {
  // Dropped first, so that each early return leaves the holder inactive.
  fLibrary.reset();
  auto library = std::make_unique<GJobHookLibrary>();
  if (!library->Load(folder)) return;
  JobHookBeginRecord record{};
  record.four = 4;
  record.version = 4;
  int16_t value = 0;
  MPersistentObject* printing = settings ? StoreFind(settings, 364) : nullptr;
  record.copies = printing && StoreValue(printing, 291, &value) ? static_cast<uint16_t>(value) : 1;
  record.quality =
      configuration && StoreValue(configuration, 434, &value) ? static_cast<uint16_t>(value) : 2;
  const char16_t* document = info ? info->lpszDocName : nullptr;
  const char16_t* output = info && info->lpszOutput ? info->lpszOutput : port.c_str();
  // Load accepts a library with either begin entry, so the plain one is present when the extended
  // one is not.
  library->fJob =
      library->fBeginJobEx
          ? library->fBeginJobEx(u"Application", document, printer.c_str(), output, output, &record)
          : library->fBeginJob(document, output, output, &record);
  // With job number 0 the local object unloads the library on return.
  if (library->fJob != 0) fLibrary = std::move(library);
}

int32_t GJobHookHolder::EndPage() {
  if (!fLibrary || !fLibrary->fJob || !fLibrary->fEndPage) return 0;
  JobHookPageRecord record{};
  record.size = 16;
  fLibrary->fEndPage(fLibrary->fJob, &record);
  return 1;
}

void GJobHookHolder::EndJob(bool aborted) {
  if (!fLibrary) return;
  // The end entry lies in the module, so it must run before the reset unloads it.
  if (fLibrary->fJob && fLibrary->fEndJob) fLibrary->fEndJob(fLibrary->fJob, aborted ? 1 : 0);
  fLibrary.reset();
}
