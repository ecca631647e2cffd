// The per-printer object's document events.
#include <ctime>
#include <map>
#include <mutex>

#include "driverui/ui/docevents.h"
#include "driverui/ui/gdxvosui.h"
#include "platform/win32/base/sysinfo.h"

namespace {

// The device contexts with their document state, by object and context.
std::mutex sContextsLock;
std::map<std::pair<const GDXVOSUI*, HDC>, DocumentContext> sContexts;

// The bias the renderer adds to the local time to reach UTC; without the
// machine's time zone, the runtime's offset turned to the same sense.
int16_t TimeZoneBias() {
  TIME_ZONE_INFORMATION zone{};
  if (GetTimeZoneInformation(&zone) != 0xFFFFFFFFu) return static_cast<int16_t>(zone.Bias);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return 0;
  return static_cast<int16_t>(-local.tm_gmtoff / 60);
}

}  // namespace

int32_t GDXVOSUI::DocumentEvent(HANDLE, HDC dc, int event, ULONG inSize, void* in, ULONG outSize,
                                void* out) {
  const int which = event & 0xFFFF;
  std::unique_lock lock(sContextsLock);
  const auto key = std::make_pair(static_cast<const GDXVOSUI*>(this), dc);
  if (which == kDocEventDeleteDC) {
    sContexts.erase(key);
    return 0;
  }
  DocumentContext& context = sContexts[key];
  switch (which) {
    case kDocEventCreateDCPre:
    case kDocEventResetDCPre:
      return DocumentEventPre(context, which, inSize, in, outSize, out, UiApplicationFlags(),
                              TimeZoneBias());
    case kDocEventCreateDCPost:
    case kDocEventResetDCPost:
      return DocumentEventPost(context, inSize, in, [this](const uint8_t* dm, size_t size) {
        if (SelectDevMode(dm, size) == 1) GetCurrentSettings();
        return GetCurrentSettings() ? 1 : -1;
      });
    case kDocEventStartDoc:
      context.endPages = 0;
      context.copies = 0;
      return 1;
    case kDocEventStartPage:
      ++context.pages;
      return 1;
    case kDocEventEndPage:
      ++context.endPages;
      return 1;
    case kDocEventStartDocPost:
      context.pages = 0;
      return 0;
    case kDocEventEndDocPost:
      context.endPages = 0;
      context.copies = 0;
      return 0;
    default:
      return 0;
  }
}
