// The toolbox's property sheet.
#include "toolbox/app/toolboxsheet.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/outside/kvcommon.h"
#include "platform/win32/base/module.h"
#include "platform/win32/resource/findresource.h"
#include "platform/win32/resource/loadstring.h"
#include "platform/win32/window/propsheeta.h"
#include "toolbox/app/informationpage.h"
#include "toolbox/app/servicespage.h"
#include "toolbox/app/statuspage.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/toolboxpage.h"
#include "toolbox/services/captable.h"

namespace {

constexpr uint32_t kCapStatusNeedsNetwork = 0x200;
// The capability record is 20 words. A page's template and title lie at a fixed start plus its
// page number, so page 2 takes its template from word 4 and its title from word 9.
constexpr int kCapPageCount = 1;
constexpr int kCapFirstTemplate = 2;
constexpr int kCapFirstTitle = 7;
constexpr int kCapIcon = 12;
constexpr UINT kTitleFormat = 1574;
constexpr int kSeriesNameOffset = 29;
constexpr int kMessageStringBase = 768;

// Each page: its mirrored template and its help map.
struct PageKind {
  uint32_t fMirroredTemplate;
  uint16_t fHelpMap;
};
// Rows stand in page-number order, because Show uses one index for this table, the capability
// words and fPages.
constexpr PageKind kPageKinds[3] = {{563, 1677}, {587, 1678}, {588, 1679}};

// The pages' own classes join here with their Parts; until then each page
// is the base with its template and help map.
class CSheetPage : public CToolboxPage {
 public:
  CSheetPage(uint32_t templateId, uint32_t titleId, HINSTANCE module, uint16_t helpMap)
      : CToolboxPage(templateId, titleId, module) {
    fHelpMap.Load(module, helpMap);
  }
};

}  // namespace

CToolboxSheet::CToolboxSheet(HINSTANCE resourceModule, HMODULE servicesModule)
    : fResourceModule(resourceModule), fServicesModule(servicesModule) {}

CToolboxSheet::~CToolboxSheet() {
  if (fResourceModule) FreeLibrary(fResourceModule);
  if (fServicesModule) FreeLibrary(fServicesModule);
  for (auto& page : fPages) page.reset();
}

// Takes the shortest matching model, so "kv corvid 4400 PCL6" gives "kv corvid 4400 Toolbox" even
// when the longer name is supported too.
std::string DriverTrayTip(const std::string& driverName, const CISStringList& models) {
  std::string model;
  // The list numbers its names from 1.
  for (unsigned char i = 1; i <= models.Count(); ++i) {
    const std::string name = models.Find(i);
    if (name.empty() || driverName.compare(0, name.size(), name) != 0) continue;
    // A match must end at a word boundary; otherwise "kv corvid 44000" would pass for "kv corvid
    // 4400".
    if (driverName.size() > name.size() && driverName[name.size()] != ' ') continue;
    if (model.empty() || name.size() < model.size()) model = name;
  }
  if (!model.empty()) return model + " Toolbox";
  // "Corvid Printer" has 14 characters: the first seven, with the space, are kept and give "Corvid
  // Toolbox".
  return (driverName.size() >= 7 ? driverName.substr(0, driverName.size() - 7) : std::string()) +
         "Toolbox";
}

std::string DriverTrayTip(const std::string& driverName) {
  CISStringList names;
  GetAllSupportedRealnames(&names);
  return DriverTrayTip(driverName, names);
}

// Within range the answer is still null for a page that Show has not built, as when the record
// names only two pages.
CToolboxPage* CToolboxSheet::GetPage(int number) const {
  return number >= 0 && number < 3 ? fPages[number].get() : nullptr;
}

// Only the low word of the id counts: 0x10005 reads string 5 + 768 = 773.
int CToolboxSheet::LoadMessageString(uint32_t id, char* buffer, int size) const {
  return LoadStringA(fResourceModule, (id & 0xFFFF) + kMessageStringBase, buffer, size);
}

void GetSeriesName(char* out, int size) {
  if (!out || size <= 0) return;
  // Emptied first, so that a list without a first name leaves an empty series instead of whatever
  // the buffer held.
  out[0] = 0;
  CISStringList names;
  GetAllSupportedRealnames(&names);
  if (const char* first = names.Find(1)) GetStrDataFromSPC(first, kSeriesNameOffset, out, size);
}

void FormatSheetTitle(HINSTANCE resourceModule, const char* series, char* out, size_t size) {
  char format[256];
  // Without the format string the caption is the series name alone.
  if (LoadStringA(resourceModule, kTitleFormat, format, sizeof format) <= 0)
    std::strcpy(format, "%s");
  // The format is the resource module's: only its first %s is filled.
  std::string text;
  const char* at = std::strstr(format, "%s");
  if (at)
    text =
        std::string(format, static_cast<size_t>(at - format)) + (series ? series : "") + (at + 2);
  else
    text = format;
  // The finished text goes in as an argument, so percent signs left in it are copied and not
  // interpreted. A text too long for the buffer is cut to size - 1 characters.
  std::snprintf(out, size, "%s", text.c_str());
}

// Builds and describes the pages first, then opens the sheet over them, and last takes the status
// page out again if the model and the printers call for it.
HWND CToolboxSheet::Show(const uint32_t capability[20]) {
  CToolboxApp* app = CToolboxApp::Instance();
  const bool mirrored = app && app->IsRightToLeft();
  char series[256];
  GetSeriesName(series, sizeof series);
  char title[512];
  FormatSheetTitle(fResourceModule, series, title, sizeof title);

  PROPSHEETPAGEA records[3];
  // A larger page count is cut to three, the size of both records and fPages.
  const uint32_t count = capability[kCapPageCount] < 3 ? capability[kCapPageCount] : 3;
  for (uint32_t i = 0; i < count; ++i) {
    // On a right-to-left system the template comes from the table and the record's own number is
    // ignored; the title still comes from the record.
    const uint32_t templateId =
        mirrored ? kPageKinds[i].fMirroredTemplate : capability[kCapFirstTemplate + i];
    if (i == kStatusPage)
      fPages[i] = std::make_unique<CStatusPage>(templateId, capability[kCapFirstTitle + i],
                                                fResourceModule);
    else if (i == kInformationPage)
      fPages[i] = std::make_unique<CInformationPage>(templateId, capability[kCapFirstTitle + i],
                                                     fResourceModule);
    else if (i == kServicesPage)
      fPages[i] = std::make_unique<CServicesPage>(templateId, capability[kCapFirstTitle + i],
                                                  fResourceModule);
    else
      fPages[i] = std::make_unique<CSheetPage>(templateId, capability[kCapFirstTitle + i],
                                               fResourceModule, kPageKinds[i].fHelpMap);
    fPages[i]->FillPageDescriptor(&records[i]);
  }
  if (count == 0) return nullptr;
  PROPSHEETHEADERA header{};
  header.dwSize = sizeof header;
  // PSH_MODELESS makes PropertySheetA return the sheet's window at once. PSH_USEICONID has pszIcon
  // read as a resource number, and PSH_PROPSHEETPAGE has the pages taken from ppsp.
  header.dwFlags = PSH_MODELESS | PSH_USEICONID | PSH_NOAPPLYNOW | PSH_PROPSHEETPAGE;
  header.hInstance = fResourceModule;
  header.pszIcon = reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(capability[kCapIcon] & 0xFFFF));
  header.pszCaption = title;
  header.nPages = count;
  header.ppsp = records;
  const INT_PTR sheet = PropertySheetA(&header);
  if (sheet == -1 || sheet == 0) return nullptr;
  fWindow = reinterpret_cast<HWND>(sheet);
  if (app) app->SetSheetWindow(fWindow);
  // The page count is tested so that an information page exists to take the first place.
  if ((capability[0] & kCapStatusNeedsNetwork) && app && !app->IsPrinterListed() &&
      count > kInformationPage) {
    // Removal is by position in the sheet. The page object stays in fPages[0], so GetPage numbers
    // do not shift, while sheet positions do.
    SendMessageA(fWindow, PSM_REMOVEPAGE, 0, 0);
    // The information page is now the first.
    if (fPages[kInformationPage]->IsActive()) SendMessageA(fWindow, PSM_SETCURSEL, 0, 0);
  }
  return fWindow;
}

const DLGTEMPLATE* LoadDialogTemplate(HINSTANCE module, uint32_t id) {
  // Larger numbers are refused before the cast to WORD, which would turn 0x10000 + 587 into 587
  // and find the wrong template.
  if (!module || id > 0xFFFF) return nullptr;
  HRSRC res =
      FindResourceA(module, MAKEINTRESOURCEA(static_cast<WORD>(id)), MAKEINTRESOURCEA(kRtDialog));
  return res ? static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(module, res))) : nullptr;
}
