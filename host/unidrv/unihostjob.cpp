#include "host/unidrv/unihostjob.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "oem/shared/jobstorage.h"
#include "platform/ddi/gdi/printdc.h"
#include "platform/ddi/winddi.h"
#include "platform/outside/kvjobstore.h"
#include "platform/unidrv/unidrvui.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/gdi.h"
#include "platform/win32/gdi/printerdc.h"
#include "support/lebytes.h"

namespace unihost {
namespace {

constexpr LONG kPageWidth = 8, kPageHeight = 8;

JobStorageRecord& Reply() {
  static JobStorageRecord reply{};
  return reply;
}
int gAsked = 0;
int gPdev = 0;

DHPDEV EnablePdev(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG infoSize, ULONG* info, ULONG, DEVINFO*,
                  HDEV, LPWSTR, HANDLE) {
  if (info && infoSize >= sizeof(GDIINFO)) {
    auto* gdi = reinterpret_cast<GDIINFO*>(info);
    gdi->ulVersion = 0x5000;
    gdi->ulHorzRes = kPageWidth;
    gdi->ulVertRes = kPageHeight;
  }
  return reinterpret_cast<DHPDEV>(&gPdev);
}
void CompletePdev(DHPDEV, HDEV) {}
void DisablePdev(DHPDEV) {}
HSURF gSurface = nullptr;
HSURF EnableSurface(DHPDEV) {
  gSurface = reinterpret_cast<HSURF>(
      EngCreateBitmap(SIZEL{kPageWidth, kPageHeight}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
  return gSurface;
}
void DisableSurface(DHPDEV) {
  if (gSurface) EngDeleteSurface(gSurface);
  gSurface = nullptr;
}
BOOL StartDoc(SURFOBJ*, LPWSTR, DWORD) { return TRUE; }
BOOL EndDoc(SURFOBJ*, FLONG) { return TRUE; }
// The only escape answered: the reply in full into a buffer of its size.
ULONG Escape(SURFOBJ*, ULONG escape, ULONG, PVOID, ULONG outSize, PVOID out) {
  if (escape != ESC_QUERY_JOB_STORAGE) return 0;
  ++gAsked;
  if (!out || outSize < sizeof(JobStorageRecord)) return 0;
  std::memcpy(out, &Reply(), sizeof(JobStorageRecord));
  return 1;
}

DRVFN gFunctions[] = {
    {INDEX_DrvEnablePDEV, reinterpret_cast<PFN>(&EnablePdev)},
    {INDEX_DrvCompletePDEV, reinterpret_cast<PFN>(&CompletePdev)},
    {INDEX_DrvDisablePDEV, reinterpret_cast<PFN>(&DisablePdev)},
    {INDEX_DrvEnableSurface, reinterpret_cast<PFN>(&EnableSurface)},
    {INDEX_DrvDisableSurface, reinterpret_cast<PFN>(&DisableSurface)},
    {INDEX_DrvStartDoc, reinterpret_cast<PFN>(&StartDoc)},
    {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&EndDoc)},
    {INDEX_DrvEscape, reinterpret_cast<PFN>(&Escape)},
};

BOOL EnableDriver(ULONG, ULONG size, DRVENABLEDATA* data) {
  if (!data || size < sizeof(DRVENABLEDATA)) return FALSE;
  data->iDriverVersion = DDI_DRIVER_VERSION_NT4;
  data->c = sizeof gFunctions / sizeof gFunctions[0];
  data->pdrvfn = gFunctions;
  return TRUE;
}

template <size_t N>
void Put(WCHAR (&field)[N], const std::string& text) {
  const std::u16string wide = KvFromUtf8(text);
  std::memset(field, 0, sizeof field);
  std::memcpy(field, wide.data(), std::min(wide.size(), N) * 2);
}

std::string Text(const std::vector<BYTE>& record, size_t offset, size_t chars) {
  return "\"" + KvToUtf8(LoadUtf16Field(record, offset, chars)) + "\"";
}

DWORD Word(const std::vector<BYTE>& record, size_t offset) {
  DWORD v = 0;
  if (offset + 4 <= record.size()) std::memcpy(&v, record.data() + offset, 4);
  return v;
}

}  // namespace

bool SetJobStorageReply(const std::vector<std::string>& words) {
  if (words.size() < 3 || words.size() > 5) return false;
  JobStorageRecord reply{};
  size_t used = 0;
  reply.showJobStorageDialog = DWORD(std::stoul(words[1], &used, 0));
  if (used != words[1].size()) return false;
  reply.showManualDuplex = DWORD(std::stoul(words[2], &used, 0));
  if (used != words[2].size()) return false;
  if (words.size() > 3) Put(reply.userName, words[3]);
  if (words.size() > 4) Put(reply.jobName, words[4]);
  const DWORD positions[6] = {120, 340, 130, 350, 140, 360};
  std::memcpy(reply.positions, positions, sizeof positions);
  Reply() = reply;
  return true;
}

bool StartDocument(const std::u16string& printer, const std::vector<BYTE>& devMode,
                   const std::u16string& job) {
  static std::unique_ptr<kvgdi::PrinterDriver> driver =
      kvgdi::PrinterDriver::Enable(&EnableDriver, nullptr);
  if (!driver) return false;
  gAsked = 0;
  HDC dc = kvwin::CreatePrinterDC(
      *driver, printer,
      devMode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(devMode.data()));
  if (!dc) {
    std::cout << "  no printer context\n";
    return true;
  }
  DOCINFOW info{};
  info.cbSize = sizeof info;
  info.lpszDocName = job.c_str();
  const int id = StartDocW(dc, &info);
  for (const std::string& l : KvUniDriverTakeLog()) std::cout << "  " << l << "\n";
  std::cout << "  job " << id << ", escape 3900 asked " << gAsked << " time(s)\n";
  if (id > 0) EndDoc(dc);
  DeleteDC(dc);
  return true;
}

void ShowJobStoreCalls() {
  const std::vector<KvJobStoreCall> calls = KvTakeJobStoreCalls();
  if (calls.empty()) std::cout << "  no dialog\n";
  for (const KvJobStoreCall& c : calls) {
    const std::vector<BYTE>& r = c.fRecord;
    std::cout << "  " << c.fEntry << " (" << r.size() << " bytes)\n";
    if (c.fEntry == "VJobStorageDialog") {
      std::cout << "    user " << Text(r, offsetof(JobStorageDialogRecord, userName), 17)
                << ", job " << Text(r, offsetof(JobStorageDialogRecord, jobName), 17)
                << ", printer " << Text(r, offsetof(JobStorageDialogRecord, printerName), 256)
                << ", port " << Text(r, offsetof(JobStorageDialogRecord, portName), 256) << "\n";
      std::cout << "    help " << Text(r, offsetof(JobStorageDialogRecord, helpFile), 256) << "\n";
    } else {
      std::cout << "    positions";
      for (size_t i = 0; i < 6; ++i)
        std::cout << " " << Word(r, offsetof(ManualDuplexDialogRecord, positions) + 4 * i);
      std::cout << ", show " << Word(r, offsetof(ManualDuplexDialogRecord, show)) << ", help "
                << Text(r, offsetof(ManualDuplexDialogRecord, helpFile), 256) << "\n";
    }
  }
}

}  // namespace unihost
