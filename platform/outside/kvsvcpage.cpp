// The outside services library and its mapped-only companion.
#include "platform/outside/kvsvcpage.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"

namespace {

// Plays a services library from memory: installing registers function pointers under module paths,
// and a caller that looks them up by name gets a dialog page from ServicesInit and ends it with
// ServicesDeInit. PageProc counts the page once the dialog sends WM_INITDIALOG. The calls meet in
// one State, whose mutex guards both the counts and the refuse switch. Installing resets the
// counts; removing leaves them, so they can still be read afterwards.
struct State {
  std::mutex fMutex;
  KvServicesCalls fCalls;
  bool fRefuse = false;
  std::vector<BYTE> fTemplate;
};

// Allocated once and not freed, so a call during static teardown still finds a live mutex.
State& S() {
  static State* state = new State();
  return *state;
}

// Low byte first, so 0x0082 goes out as 82 00, the order a dialog template has in memory.
void Put16(std::vector<BYTE>& out, uint16_t v) {
  out.push_back(static_cast<BYTE>(v));
  out.push_back(static_cast<BYTE>(v >> 8));
}

void Put32(std::vector<BYTE>& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

void PutText(std::vector<BYTE>& out, std::u16string_view text) {
  for (char16_t c : text) Put16(out, c);
  Put16(out, 0);
}

// A child page "Services" with one static text.
std::vector<BYTE> PageTemplate() {
  std::vector<BYTE> t;
  Put32(t, 0x40C00400u);  // child, caption, control
  Put32(t, 0);
  Put16(t, 1);
  for (int16_t v : {0, 0, 252, 218}) Put16(t, static_cast<uint16_t>(v));
  Put16(t, 0);  // no menu
  Put16(t, 0);  // the dialog class
  PutText(t, u"Services");
  while (t.size() % 4) t.push_back(0);
  // An item must start on a DWORD boundary. The header takes 18 bytes, menu and class 4, the title
  // with its NUL 18: 40 in all, so the loop above pads only once the title changes length.
  Put32(t, 0x50000000u);  // child, visible
  Put32(t, 0);
  for (int16_t v : {10, 10, 230, 20}) Put16(t, static_cast<uint16_t>(v));
  Put16(t, 1000);
  // 0xFFFF announces a class given by number instead of by text.
  Put16(t, 0xFFFF);
  Put16(t, 0x0082);  // Static
  PutText(t, u"Maintenance services of the printer");
  Put16(t, 0);
  return t;
}

INT_PTR PageProc(HWND, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return FALSE;
  std::lock_guard<std::mutex> lock(S().fMutex);
  ++S().fCalls.fPagesMade;
  return TRUE;
}

BOOL ServicesInit(void*, OEMUIPSPARAM* sheet, OEMCUIPPARAM*, IPrintOemDriverUI*,
                  HINSTANCE* instance, DLGPROC* proc, LPARAM* lParam,
                  const DLGTEMPLATE** dialogTemplate) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.fMutex);
  // Counted before the checks, so a refused call counts too.
  ++s.fCalls.fInits;
  s.fCalls.fPrinter = sheet && sheet->pPrinterName ? KvWide(sheet->pPrinterName) : u"";
  if (s.fRefuse || !instance || !proc || !lParam || !dialogTemplate) return FALSE;
  // Built once and kept in the state, because the caller receives a pointer into this vector.
  if (s.fTemplate.empty()) s.fTemplate = PageTemplate();
  *instance = nullptr;
  *proc = &PageProc;
  *lParam = 0x5E5;
  *dialogTemplate = reinterpret_cast<const DLGTEMPLATE*>(s.fTemplate.data());
  return TRUE;
}

void ServicesDeInit(LPARAM) {
  std::lock_guard<std::mutex> lock(S().fMutex);
  ++S().fCalls.fDeInits;
}

BOOL CompanionMain(HINSTANCE, DWORD, void*) {
  std::lock_guard<std::mutex> lock(S().fMutex);
  ++S().fCalls.fCompanionAttaches;
  return TRUE;
}

std::u16string In(const std::u16string& directory, const char* file) {
  return directory + u"\\" + KvFromUtf8(file);
}

}  // namespace

void KvInstallServicesLibrary(const std::u16string& driverDirectory, bool refuse) {
  {
    // The block frees the mutex before the modules are registered.
    std::lock_guard<std::mutex> lock(S().fMutex);
    S().fCalls = {};
    S().fRefuse = refuse;
  }
  KvRegisterModule(In(driverDirectory, kServicesLibraryName),
                   {{"ServicesInit", reinterpret_cast<FARPROC>(&ServicesInit)},
                    {"ServicesDeInit", reinterpret_cast<FARPROC>(&ServicesDeInit)}});
  KvRegisterModule(In(driverDirectory, "kvsvcaux.DLL"),
                   {{"DllMain", reinterpret_cast<FARPROC>(&CompanionMain)}});
}

void KvRemoveServicesLibrary(const std::u16string& driverDirectory) {
  KvUnregisterModule(In(driverDirectory, kServicesLibraryName));
  KvUnregisterModule(In(driverDirectory, "kvsvcaux.DLL"));
}

KvServicesCalls KvServicesLibraryCalls() {
  std::lock_guard<std::mutex> lock(S().fMutex);
  return S().fCalls;
}
