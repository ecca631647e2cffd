// The per-printer object's document events.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <utility>

#include "driverui/ui/docevents.h"
#include "driverui/ui/gdxvosui.h"
#include "driverui/ui/jobhook.h"
#include "driverui/ui/strloader.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/system/verinfo.h"
#include "platform/win32/thread/synch.h"

namespace {

// The device contexts with their document state, by object and context.
std::mutex sContextsLock;
// Guarded by sContextsLock. A std::map does not move its entries, so a reference survives changes
// to other entries but not the erasing of its own. Code that lets go of the lock therefore copies
// what it needs first or looks the key up again. The same HDC under two objects has two contexts.
std::map<std::pair<const GDXVOSUI*, HDC>, DocumentContext> sContexts;

// The bias the renderer adds to the local time to reach UTC; without the
// machine's time zone, the runtime's offset turned to the same sense.
int16_t TimeZoneBias() {
  TIME_ZONE_INFORMATION zone{};
  // 0xFFFFFFFF is the call's failure answer. Bias is in minutes, and UTC is local time plus bias.
  if (GetTimeZoneInformation(&zone) != 0xFFFFFFFFu) return static_cast<int16_t>(zone.Bias);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return 0;
  // tm_gmtoff counts seconds east of UTC, so the sign is turned: an offset of 3600 gives -60.
  return static_cast<int16_t>(-local.tm_gmtoff / 60);
}

// Never reads text[most], so it also suits buffers that have no ending zero.
size_t strnlen16(const char16_t* text, size_t most) {
  size_t n = 0;
  while (n < most && text[n]) ++n;
  return n;
}

std::string Narrow(std::u16string_view text) { return KvToCodePage(UiConversionCodePage(), text); }

// A string that is missing and one that is empty both give the fallback.
std::u16string ResourceString(UINT id, const char16_t* fallback) {
  std::u16string text;
  if (GDisplayStringLoader::LoadFromModule(static_cast<HMODULE>(UiModuleHandle()), id, &text) > 0)
    return text;
  return fallback;
}

// A machine text of the registry: at most its 32 bytes, always ended.
bool ReadMachineText(const char16_t* key, const char16_t* value, std::u16string* text) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  // One unit more than the 32 bytes the query may fill, so the zeroed last unit always ends the
  // text.
  WCHAR buffer[17] = {};
  DWORD type = 0, size = 32;
  const LSTATUS status =
      RegQueryValueExW(opened, value, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
  RegCloseKey(opened);
  // A longer value makes the query fail with ERROR_MORE_DATA, so it is refused and not cut.
  if (status != ERROR_SUCCESS || type != REG_SZ) return false;
  size_t chars = std::min<size_t>(size / 2, 16);
  text->assign(buffer, chars);
  // The size of a registry string usually counts its ending zero: "PC1" comes as 8 bytes, 4 units,
  // and is cut back to 3.
  if (const size_t end = text->find(u'\0'); end != std::u16string::npos) text->resize(end);
  return true;
}

const GAttribute* FindAttribute(MPersistentObject* node, uint32_t key) {
  return dynamic_cast<const GAttribute*>(StoreFind(node, key));
}

// Reads 16-bit and 32-bit attributes alike. The fallback covers a missing key as well as an
// attribute of another kind.
int32_t ValueOf(MPersistentObject* node, uint32_t key, int32_t fallback) {
  const MPersistentObject* found = StoreFind(node, key);
  if (const auto* v = dynamic_cast<const GValueAttribute*>(found)) return v->GetValue();
  if (const auto* v = dynamic_cast<const GValue32Attribute*>(found)) return v->GetValue();
  return fallback;
}

// A missing attribute and an empty text look the same to the caller. The stored bytes are in the
// conversion code page.
std::u16string StringOf(MPersistentObject* node, uint32_t key) {
  const auto* s = dynamic_cast<const GStringAttribute*>(StoreFind(node, key));
  if (!s) return {};
  return KvFromCodePage(UiConversionCodePage(),
                        std::string_view(s->GetString().data(), s->GetString().length()));
}

// The folder of this library's file, with its separator.
std::u16string DriverFolder() {
  WCHAR path[261] = {};
  const DWORD n = GetModuleFileNameW(static_cast<HMODULE>(UiModuleHandle()), path, 261);
  // An answer of 261 means that the path was cut, and a cut path would name a wrong folder.
  if (n == 0 || n >= 261) return {};
  std::u16string folder(path, n);
  const size_t slash = folder.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash + 1);
}

// The thread owns the heap-allocated pointer it is given and deletes it. Its own share keeps the
// notice alive even when the context goes first.
DWORD RunJobNotice(void* parameter) {
  auto* held = static_cast<std::shared_ptr<JobNotice>*>(parameter);
  std::shared_ptr<JobNotice> notice = std::move(*held);
  delete held;
  bool dontShow = false;
  if (UiNoticeDialog* dialog = UiNotice())
    dialog->Show(11540, 10, notice->texts, notice->helpFile, &dontShow);
  // Written before the thread ends and read by ENDDOCPOST only after waiting for it, which is why
  // no lock is needed.
  notice->dontShowAgain = dontShow;
  return 0;
}

// What waiting for a context's notice needs, taken out of the context
// under the contexts' lock so that the wait runs without it: the notice's
// thread may itself need the lock.
struct PendingNotice {
  HANDLE thread = nullptr;
  std::shared_ptr<JobNotice> notice;  // the context keeps its own for the user's answer
};

// Emptying the handle in the context leaves one caller to wait for the thread and close it. Call
// it with the lock held.
PendingNotice TakeNotice(DocumentContext& context) {
  return {std::exchange(context.noticeThread, nullptr), context.notice};
}

// Ends the context's own notice when it is up and waits for its thread;
// the notices of other documents stay up. Called without the lock.
void JoinNotice(const PendingNotice& pending) {
  if (!pending.thread) return;
  UiNoticeDialog* dialog = UiNotice();
  // End comes before the wait, which would otherwise last until the user answers. The texts tell
  // the dialog which notice is meant.
  if (dialog && pending.notice) dialog->End(pending.notice->texts);
  WaitForSingleObject(pending.thread, INFINITE);
  CloseHandle(pending.thread);
}

// Null for a node that is neither kind of composite. The vector belongs to the node and lasts no
// longer than it.
const GCountedPtrVector* ChildrenOf(MPersistentObject* node) {
  if (auto* composite = dynamic_cast<GAttributeComposite*>(node)) return &composite->Children();
  if (auto* composite = dynamic_cast<MPersistentComposite*>(node)) return &composite->Children();
  return nullptr;
}

}  // namespace

// User name, computer and domain names and a new job identifier.
void GDXVOSUI::SendIdentityEscapes(HDC dc) {
  WCHAR user[42] = {};
  DWORD chars = 42;
  // Without a user name, or without node 362 in the settings, only this escape is left out; those
  // below still go.
  if (GetUserNameW(user, &chars)) {
    std::u16string name(user, std::min<DWORD>(chars, 42));
    if (const size_t end = name.find(u'\0'); end != std::u16string::npos) name.resize(end);
    MPersistentObject* tree = GetCurrentSettings();
    if (MPersistentObject* strings = tree ? StoreFind(tree, 362) : nullptr) {
      const std::u16string untitled = ResourceString(11029, u"Untitled");
      const std::u16string fallback = ResourceString(12111, u"UNTITLED");
      // The mere presence of 1027 selects the filter, whatever its value; the filter's own text
      // comes from 1026 of the configuration.
      const std::u16string sent =
          FindAttribute(strings, 1027)
              ? FilterUserName(name, StringOf(GetConfiguration(), 1026), untitled, fallback)
              : CleanUserName(name, untitled, fallback);
      UiSendText(dc, kEscUserName, Narrow(sent));
    }
  }
  std::u16string text;
  if (ReadMachineText(u"System\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                      u"ComputerName", &text))
    UiSendText(dc, kEscComputerName, Narrow(text));
  const char16_t* winlogon = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
  // The cached primary domain comes first, and the default domain is read only when that one is
  // missing or unusable.
  if (ReadMachineText(winlogon, u"CachePrimaryDomain", &text) ||
      ReadMachineText(winlogon, u"DefaultDomainName", &text))
    UiSendText(dc, kEscDomainName, Narrow(text));
  UiSendText(dc, kEscJobUuid, NewUuidText());
}

// The host executable's description, and its description, product and
// version as one text, from the first translation of its version block.
void GDXVOSUI::SendApplicationInfo(HDC dc) {
  WCHAR path[257] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, 257);
  std::u16string description, product, version;
  // 257 would mean a cut path, so the version block is read only for a path that fitted whole.
  if (n > 0 && n <= 256) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    std::vector<uint8_t> block(size);
    void* value = nullptr;
    UINT length = 0;
    // The conditions run in order: nothing is queried from an empty or unread block, and the
    // translation must have the 4 bytes taken apart below.
    if (size > 0 && GetFileVersionInfoW(path, handle, size, block.data()) &&
        VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length) &&
        length >= 4) {
      const auto* words = static_cast<const uint8_t*>(value);
      char table[9];
      // Each word is put together low byte first: the bytes 09 04 B0 04 give "040904b0", the eight
      // digits that name the string table.
      std::snprintf(table, sizeof table, "%04x%04x", words[0] | words[1] << 8,
                    words[2] | words[3] << 8);
      auto text = [&](const char* key) {
        const std::u16string query = u"\\StringFileInfo\\" + KvFromCodePage(CP_ACP, table) + u"\\" +
                                     KvFromCodePage(CP_ACP, key);
        void* found = nullptr;
        UINT chars = 0;
        if (!VerQueryValueW(block.data(), query.c_str(), &found, &chars) || !found)
          return std::u16string();
        const auto* at = static_cast<const char16_t*>(found);
        // The text stops at its zero or at the reported length, whichever comes first. A key that
        // is not in the block gives an empty text.
        return std::u16string(at, strnlen16(at, chars));
      };
      description = text("FileDescription");
      product = text("ProductName");
      version = text("ProductVersion");
    }
  }
  if (!description.empty()) UiSendText(dc, kEscAppDescription, Narrow(description));
  // The combined text needs all three parts, while the description above goes out on its own.
  if (!description.empty() && !product.empty() && !version.empty())
    UiSendText(dc, kEscAppInfo,
               "Application Info: " + Narrow(description) + ";" + Narrow(product) + ";" +
                   Narrow(version) + ";");
  else
    UiSendText(dc, kEscAppInfo, "Application Context not Available");
}

void GDXVOSUI::SendStartDocEscapes(HDC dc) {
  SendIdentityEscapes(dc);
  OSVERSIONINFOW version{};
  // GetVersionExW fails unless the structure states its size beforehand.
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionExW(&version))
    UiSendText(dc, kEscOsInfo,
               OsInfoText(version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion,
                          version.dwBuildNumber));
  SendApplicationInfo(dc);
  WCHAR path[257] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, 257);
  // Only the file name is sent: "C:\Apps\EDIT.EXE" becomes "EDIT.EXE". If the path cannot be had,
  // an empty text goes out.
  std::u16string host(path, std::min<DWORD>(n, 256));
  if (const size_t slash = host.find_last_of(u"\\/"); slash != std::u16string::npos)
    host.erase(0, slash + 1);
  UiSendText(dc, kEscFileName, Narrow(host));
  UiSendText(dc, kEscJobText, Narrow(GetPortName().data()));
}

// The watermark of the document: its mode, and the named watermark of the
// shared list.
void GDXVOSUI::PrepareWatermark(DocumentContext& context) {
  // Cleared first, so that each early return below leaves the document without a watermark, even
  // if an earlier one on this context had one.
  context.watermarkMode = 0;
  MPersistentObject* tree = GetCurrentSettings();
  MPersistentObject* printing = tree ? StoreFind(tree, 364) : nullptr;
  MPersistentObject* chosen = printing ? StoreFind(printing, 379) : nullptr;
  if (!chosen) return;
  // Mode 1 draws on the first page only. Every other stored value, or none, becomes 2, which draws
  // on each page.
  const uint32_t mode = ValueOf(chosen, 382, 0) == 1 ? 1 : 2;
  // Has to be set before LoadWatermark, which takes it into the colour.
  context.grey = ValueOf(printing, 585, 0) == 1;
  const std::u16string name = StringOf(chosen, 383);
  // Goes on only when 381 is there with the value 0 and a name is given; the fallback 1 turns down
  // an attribute that holds no number.
  if (!StoreFind(chosen, 381) || ValueOf(chosen, 381, 1) != 0 || name.empty()) return;
  MPersistentObject* shared = StoreFind(tree, 366);
  MPersistentObject* found = shared ? StoreFind(shared, 378) : nullptr;
  const GCountedPtrVector* children = nullptr;
  if (auto* composite = dynamic_cast<GAttributeComposite*>(found))
    children = &composite->Children();
  if (auto* composite = dynamic_cast<MPersistentComposite*>(found))
    children = &composite->Children();
  if (!children) return;
  const GCountedPtrVector& marks = *children;
  for (size_t i = 0; i < marks.Entries(); ++i) {
    MPersistentObject* mark = marks[i].Get();
    // The first mark of that name wins. Without a match the mode stays 0 and nothing is drawn.
    if (mark && StringOf(mark, 384) == name) {
      LoadWatermark(context, mark);
      context.watermarkMode = mode;
      return;
    }
  }
}

void GDXVOSUI::LoadWatermark(DocumentContext& context, MPersistentObject* mark) {
  WatermarkDraw& draw = context.watermark;
  draw.text = StringOf(mark, 385);
  draw.face = StringOf(mark, 386);
  draw.charSet = ValueOf(mark, 387, 0);
  const int32_t style = ValueOf(mark, 388, 0);
  // The style is a set of bits: 5, for example, is 1 and 4, so the text is bold and underlined but
  // neither italic nor struck out.
  draw.weight = (style & 1) ? 700 : 0;
  draw.italic = style & 2;
  draw.underline = style & 4;
  draw.strikeOut = style & 8;
  draw.points = ValueOf(mark, 390, 0);
  draw.escapement = ValueOf(mark, 392, 0);
  draw.angleMode = static_cast<uint32_t>(ValueOf(mark, 393, 0));
  draw.customAngle = ValueOf(mark, 394, 0);
  draw.colour = WatermarkColour(static_cast<uint32_t>(ValueOf(mark, 403, 0)),
                                static_cast<uint32_t>(ValueOf(mark, 398, 0)),
                                static_cast<uint32_t>(ValueOf(mark, 399, 0)),
                                static_cast<uint32_t>(ValueOf(mark, 400, 0)), context.grey);
}

int32_t GDXVOSUI::DrawWatermarkOnPage(HDC dc, const DocumentContext& context) {
  // STARTPAGE raises pages before ENDPAGE draws, so the first page is seen as 1. With nothing to
  // draw the answer is 1, because ENDPAGE turns a 0 into the error -1.
  if (context.watermarkMode == 2 || (context.watermarkMode == 1 && context.pages == 1))
    return DrawWatermarkText(dc, context.watermark);
  return 1;
}

// The job notice of a document starting, when the settings ask for it and
// the user has not turned it off.
void GDXVOSUI::StartJobNotice(HDC dc, DocumentContext& context) {
  GOSFactory* factory = UiFactory();
  if (!factory || factory->ReadPrinterDword(this, u"DontShowJobName", 0) != 0) return;
  MPersistentObject* tree = GetCurrentSettings();
  MPersistentObject* strings = tree ? StoreFind(tree, 362) : nullptr;
  // Needs 287 to be nonzero and 1035 to be present, whatever its value; that value then chooses
  // where the job name comes from.
  if (!strings || ValueOf(strings, 287, 0) == 0 || !StoreFind(strings, 1035)) return;
  std::u16string job;
  if (ValueOf(strings, 1035, 0) != 0) {
    job = StringOf(strings, 1031);
  } else {
    char name[512] = {};
    // The same escape that carries the description to the device at STARTDOC, here without input
    // and with a buffer for the answer. An answer of 0 or less leaves the job name empty.
    const int answer = UiSendEscape(dc, kEscAppDescription, nullptr, 0, name, sizeof name);
    if (answer > 0)
      job = KvFromCodePage(UiConversionCodePage(), std::string_view(name, strnlen(name, 511)));
  }
  std::u16string owner;
  if (ValueOf(strings, 1034, 0) == 0) {
    WCHAR user[42] = {};
    DWORD chars = 42;
    // The login name is cut to 16 characters, so one of 20 loses its last 4. An owner text from
    // the settings is taken whole.
    if (GetUserNameW(user, &chars)) owner.assign(user, std::min<size_t>(strnlen16(user, 42), 16));
  } else {
    owner = StringOf(strings, 1036);
  }
  auto notice = std::make_shared<JobNotice>();
  notice->texts = {owner, GetResourceModulePath().data(), GetPrinterLocation(),
                   job,   GetPortName().data(),           GetPrinterName().data()};
  // The help file the configuration names, as the pages find it.
  const std::u16string help = StringOf(GetConfiguration(), kvkeys::kHelpFile);
  // Only a bare file name is accepted, since the driver's folder is put in front of it. With a
  // separator or colon in it, helpFile is left as it was.
  if (!help.empty() && help.find_first_of(u"\\/:") == std::u16string::npos)
    notice->helpFile = DriverFolder() + help;
  context.notice = notice;
  // The context and the thread each hold a share. RunJobNotice deletes this one, so it is deleted
  // here only if no thread was started.
  auto* parameter = new std::shared_ptr<JobNotice>(notice);
  context.noticeThread = CreateThread(nullptr, 0, &RunJobNotice, parameter, 0, nullptr);
  if (!context.noticeThread) delete parameter;
}

// "DontShowJobName" = 1, through the factory or on a printer handle of its
// own.
void GDXVOSUI::WriteDontShowJobName() {
  GOSFactory* factory = UiFactory();
  // Without a factory, or when its write fails, the value goes through the spooler directly.
  if (factory && factory->WritePrinterDword(this, u"DontShowJobName", 1)) return;
  std::u16string name = GetPrinterName().data();
  PRINTER_DEFAULTSW defaults{};
  // Setting printer data needs more than the access a default open grants.
  defaults.DesiredAccess = PRINTER_ALL_ACCESS;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, &defaults)) return;
  DWORD one = 1;
  std::u16string value = u"DontShowJobName";
  SetPrinterDataW(printer, value.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&one), sizeof one);
  ClosePrinter(printer);
}

// Whether the document ends with the prompt to turn the printed sheets
// over: asked for by the settings, or by the pages per copy, unless the
// medium or the paper cannot be fed again.
bool GDXVOSUI::WantsManualDuplexPrompt(uint32_t pages, uint32_t copies) {
  MPersistentObject* tree = GetCurrentSettings();
  if (!tree || !StoreFind(tree, 1010)) return false;
  // Setting 279 asks for the prompt outright; otherwise the number of pages and copies decides.
  if (ValueOf(tree, 279, 0) == 0 && !ManualDuplexByCount(pages, copies)) return false;
  if (const auto* media = dynamic_cast<const GStringAttribute*>(StoreFind(tree, 261)))
    if (!IsNameUnlisted(media->GetString().data())) return false;
  // The paper matters only when 905 is present with the value 0 and 308 is 1. In other cases the
  // prompt is already settled as wanted.
  if (StoreFind(tree, 905) && ValueOf(tree, 905, 1) == 0 && ValueOf(tree, 308, 0) == 1) {
    const int32_t paper = ValueOf(tree, 260, 0);
    const bool special = paper == 21 || paper == 22 || paper == 44 || paper == 39;
    // For these four papers, or when 270 is nonzero, the size to check is the one in 272 and not
    // the paper itself.
    int32_t g = (ValueOf(tree, 270, 0) != 0 || special) ? ValueOf(tree, 272, 0) : paper;
    // Mapped before the search, because the mapped id is what gets compared with the
    // configuration's list at 188.
    if (g > 0x4000) g = MapFormId(tree, static_cast<int16_t>(g));
    if (const GCountedPtrVector* listed = ChildrenOf(StoreFind(GetConfiguration(), 188)))
      for (size_t i = 0; i < listed->Entries(); ++i) {
        const MPersistentObject* entry = (*listed)[i].Get();
        const auto* value = dynamic_cast<const GValueAttribute*>(entry);
        if (value && value->GetValue() == g) return false;
      }
    if (g > 0x3FFF && IsFormInRange(static_cast<int16_t>(g), tree)) return false;
  }
  return true;
}

// The manual-duplex mark, when the settings ask for the manual back sides.
int32_t GDXVOSUI::SendManualDuplexMark(HDC dc, uint32_t mode) {
  MPersistentObject* tree = GetCurrentSettings();
  // Both settings have to be nonzero for the mark to be sent. The method answers 1 on every path,
  // so the device's answer affects only the dialog below.
  if (!tree || ValueOf(tree, 253, 0) == 0 || ValueOf(tree, 245, 0) == 0) return 1;
  const EscapeRecord12 record = ManualDuplexMarkRecord(mode);
  const int answer =
      UiSendEscape(dc, kEscManualDuplexMark, record.bytes, sizeof record.bytes, nullptr, 0);
  // Shown only when the tree lacks 1010, while WantsManualDuplexPrompt insists on 1010. With
  // unchanged settings a document thus gets the dialog from one of the two at most.
  if (mode == 1 && answer == 1 && !StoreFind(tree, 1010)) ShowStandAloneDialog();
  return 1;
}

int32_t GDXVOSUI::DocumentEvent(HANDLE, HDC dc, int event, ULONG inSize, void* in, ULONG outSize,
                                void* out) {
  const int which = event & 0xFFFF;
  std::unique_lock lock(sContextsLock);
  const auto key = std::make_pair(static_cast<const GDXVOSUI*>(this), dc);
  // Handled before the lookup below, which would create a context just to delete it.
  if (which == kDocEventDeleteDC) {
    PendingNotice pending;
    if (auto found = sContexts.find(key); found != sContexts.end())
      pending = TakeNotice(found->second);
    sContexts.erase(key);
    // The entry is gone before the lock is released, so no other call can find it during the wait.
    lock.unlock();
    JoinNotice(pending);
    return 0;
  }
  // An unknown device context gets a fresh entry here, for whichever event comes first.
  DocumentContext& context = sContexts[key];
  switch (which) {
    case kDocEventCreateDCPre: {
      const int32_t answer = DocumentEventPre(context, which, inSize, in, outSize, out,
                                              UiApplicationFlags(), TimeZoneBias());
      // A refused creation gets no DELETEDC: its context goes now.
      if (answer <= 0) {
        // The notice is taken out before the erase, after which the context reference is no longer
        // valid.
        const PendingNotice pending = TakeNotice(context);
        sContexts.erase(key);
        lock.unlock();
        JoinNotice(pending);
      }
      return answer;
    }
    case kDocEventResetDCPre:
      return DocumentEventPre(context, which, inSize, in, outSize, out, UiApplicationFlags(),
                              TimeZoneBias());
    case kDocEventCreateDCPost:
    case kDocEventResetDCPost:
      // The callback runs with the lock held, and the mutex is not recursive: nothing it calls may
      // come back into DocumentEvent on this thread. Its result depends only on whether there are
      // settings afterwards.
      return DocumentEventPost(context, inSize, in, [this](const uint8_t* dm, size_t size) {
        if (SelectDevMode(dm, size) == 1) GetCurrentSettings();
        return GetCurrentSettings() ? 1 : -1;
      });
    case kDocEventStartDoc: {
      context.endPages = 0;
      context.copies = 0;
      if (!context.jobHook) context.jobHook = std::make_shared<GJobHookHolder>();
      // An own share keeps the hook alive if the context is erased while the lock is open. The
      // escapes and the hook then run without holding up other documents' events.
      const std::shared_ptr<GJobHookHolder> hook = context.jobHook;
      lock.unlock();
      RefreshAddedFonts();
      SendStartDocEscapes(dc);
      ReleaseOwnHandleAfterCall();
      // A block too small for the structure is passed on as null and not read.
      const auto* info =
          in && inSize >= sizeof(DocInfoW) ? static_cast<const DocInfoW*>(in) : nullptr;
      hook->BeginJob(DriverFolder(), GetCurrentSettings(), GetConfiguration(), info,
                     GetPrinterName().data(), GetPortName().data());
      return 1;
    }
    case kDocEventEndDoc:
      lock.unlock();
      SendManualDuplexMark(dc, 1);
      return 0;
    case kDocEventStartPage:
      ++context.pages;
      return 1;
    case kDocEventEndPage: {
      ++context.endPages;
      // The copy fixes the page number and watermark for this page, and drawing can go on without
      // the lock even if the context goes.
      const DocumentContext page = context;
      lock.unlock();
      const int32_t drawn = DrawWatermarkOnPage(dc, page);
      if (page.jobHook) page.jobHook->EndPage();
      return drawn ? 1 : -1;
    }
    case kDocEventStartDocPost: {
      PrepareWatermark(context);
      DocumentContext* current = &context;
      // A notice left over from an earlier document on this context is ended before a new one
      // starts, as there is room for only one thread handle.
      if (const PendingNotice pending = TakeNotice(context); pending.thread) {
        lock.unlock();
        JoinNotice(pending);
        lock.lock();
        // The context may have gone while the lock was let go.
        auto found = sContexts.find(key);
        if (found == sContexts.end()) return 0;
        current = &found->second;
      }
      StartJobNotice(dc, *current);
      // Starts the count for DrawWatermarkOnPage, so that the next STARTPAGE makes it 1.
      current->pages = 0;
      MPersistentObject* tree = GetCurrentSettings();
      MPersistentObject* copies = tree ? StoreFind(tree, 329) : nullptr;
      current->copies = static_cast<uint32_t>(copies ? ValueOf(copies, 266, 0) : 0);
      return 0;
    }
    case kDocEventAbortDoc: {
      const PendingNotice pending = TakeNotice(context);
      const std::shared_ptr<GJobHookHolder> hook = context.jobHook;
      lock.unlock();
      // An aborted document takes its notice down at once, unlike ENDDOCPOST, which waits for the
      // user's answer.
      JoinNotice(pending);
      if (hook) hook->EndJob(true);
      return 0;
    }
    case kDocEventEndDocPost: {
      // Both counts are read before they are cleared, because the duplex prompt needs them at the
      // very end.
      const uint32_t pages = context.endPages, copies = context.copies;
      context.endPages = 0;
      context.copies = 0;
      const std::shared_ptr<GJobHookHolder> hook = context.jobHook;
      HANDLE notice = std::exchange(context.noticeThread, nullptr);
      // Moved out together with the handle, so an answer is used for one document only and the
      // context is ready for the next.
      const std::shared_ptr<JobNotice> answer = std::move(context.notice);
      lock.unlock();
      if (notice) {
        WaitForSingleObject(notice, INFINITE);
        CloseHandle(notice);
      }
      // Comes after the wait, when the user's choice is final. It is stored with the printer,
      // where StartJobNotice looks for it.
      if (answer && answer->dontShowAgain) WriteDontShowJobName();
      if (hook) hook->EndJob(false);
      if (WantsManualDuplexPrompt(pages, copies)) ShowStandAloneDialog();
      return 0;
    }
    default:
      return 0;
  }
}

// A new connection or a refreshed cache copies the server's font
// directories; initialising sets the printer up; removing a connection, the
// printer or its cache needs nothing of this library; the other events are
// not served here.
int32_t GDXVOSUI::PrinterEvent(const char16_t* printer, int event, DWORD, LPARAM) {
  switch (event) {
    case 1:  // PRINTER_EVENT_ADD_CONNECTION
      return OnAddConnection(printer);
    case 3:  // PRINTER_EVENT_INITIALIZE
      return OnInitialize(printer);
    case 5:  // PRINTER_EVENT_CACHE_REFRESH
      return OnCacheRefresh(printer);
    case 2:  // PRINTER_EVENT_DELETE_CONNECTION
    case 4:  // PRINTER_EVENT_DELETE
    case 6:  // PRINTER_EVENT_CACHE_DELETE
      return 1;
    default:
      return 0;
  }
}
