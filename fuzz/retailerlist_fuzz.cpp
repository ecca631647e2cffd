// Arbitrary retailer list files through the choice dialog's lists and its
// OK, and the order address the choice leaves: every name listed fits 79
// characters, every stored text 255, the stored order address holds no
// space, and only a web address reaches the shell.
//
// Input: byte 0 picks the retailer (its value modulo the entries listed)
// and, with bit 7, the user's own retailer; the rest is the list file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/outside/kvcommon.h"
#include "platform/win32/ansi/tempfile.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/windowansi.h"
#include "testing/dialogtemplate.h"
#include "toolbox/app/hyperlink.h"
#include "toolbox/app/retailerdialogs.h"
#include "toolbox/app/retailerlist.h"
#include "toolbox/app/toolboxapp.h"

namespace {

// Registration, the dialog and string resources and LoadLibraryW all use this one path, so they
// must keep naming the same module.
constexpr char16_t kModule[] = u"C:\\KV\\Fuzz\\kvlocale.DLL";

// Built on the first call and kept for the whole run: later inputs reuse the same application
// object, which is never deleted.
CToolboxApp& App() {
  static CToolboxApp* app = [] {
    KvRegisterModule(kModule, {});
    // The idle hook below reaches the list, both radio buttons, the own-name field and OK through
    // these ids, so they must stay in the template.
    std::vector<KvDialogItem> items = {{0, u"Button", kChooseFromList, u"", BS_AUTORADIOBUTTON},
                                       {0, u"ListBox", kRetailerList, u"", 0},
                                       {0, u"Button", kChooseOwn, u"", BS_AUTORADIOBUTTON},
                                       {0, u"ComboBox", kCountryList, u"", 0},
                                       {0, u"Edit", kOwnNameOnly, u"", 0},
                                       {0, u"Button", IDOK, u"OK", 0}};
    KvSetModuleResource(kModule, {kRtDialog, u""}, {1625, u""}, 0, KvDialogTemplate(u"", items));
    KvSetModuleStrings(kModule, 0, {{1592, u"ENU"}});
    auto* made = new CToolboxApp;
    made->SetResourceModule(LoadLibraryW(reinterpret_cast<LPCWSTR>(kModule)));
    return made;
  }();
  return *app;
}

// A store that fails to open or a value that fails to read gives the empty string, the same as a
// stored empty text.
std::string StoredText(const char* name) {
  // Starts as a failure, so only a constructor that writes 0 counts as success.
  int error = 1;
  PerToolbox store(&error);
  // Larger than the 255 limit, so that a text of 300 characters, say, has room to show up as too
  // long.
  char text[512] = {};
  if (error != 0 || store.RetrieveStr(name, text, sizeof text) != 0) return {};
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a first byte there is no choice to read, and size - 1 below would wrap around.
  if (size == 0) return 0;
  App();
  char folder[256] = {};
  GetTempPathA(sizeof folder, folder);
  const std::string file = std::string(folder) + "kvfuzzInk.ini";
  // The temporary stream closes at the end of this statement, so the list is fully on disk before
  // the dialog reads it. An input of one byte makes an empty list.
  std::ofstream(KvHostPath(KvFromUtf8(file)), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
  {
    // Clears what an earlier input may have stored, so the checks after the dialog judge this
    // input's choice.
    int error = 1;
    PerToolbox store(&error);
    store.StoreWord("Supplyway", 0);
    for (const char* key : {"DisplayName", "DisplayNumber", "DisplayURL", "JumpURL"})
      store.StoreStr(key, "");
  }
  const bool own = data[0] & 0x80;
  // Must be set before DoModal, since the hook is what presses OK. It captures locals by
  // reference, so it is removed again before they go out of scope.
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    const LRESULT count = SendDlgItemMessageA(dialog, kRetailerList, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
      if (SendDlgItemMessageA(dialog, kRetailerList, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) > 79)
        std::abort();
    // Guards the modulo against an empty list. With 0x85 and three entries, bit 7 picks the own
    // retailer and 5 % 3 selects index 2.
    if (count > 0)
      SendDlgItemMessageA(dialog, kRetailerList, LB_SETCURSEL,
                          static_cast<WPARAM>((data[0] & 0x7F) % count), 0);
    // CheckDlgButton leaves the other radio button alone, so both are set explicitly.
    CheckDlgButton(dialog, kChooseOwn, own ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kChooseFromList, own ? BST_UNCHECKED : BST_CHECKED);
    SetDlgItemTextA(dialog, kOwnNameOnly, "My  Shop");
    kvwin::ClickButton(dialog, IDOK);
  });
  CRetailerChoiceDialog choice(nullptr);
  choice.SetListFile(file);
  choice.DoModal();
  kvwin::SetDialogIdleHook(nullptr);
  for (const char* key : {"DisplayName", "DisplayNumber", "DisplayURL", "JumpURL"})
    if (StoredText(key).size() > 255) std::abort();
  if (StoredText("JumpURL").find(' ') != std::string::npos) std::abort();
  // Drops calls recorded for earlier inputs, so the loop below sees only this address.
  kvwin::ResetShell();
  const std::string address = RetailerOrderAddress();
  OpenRetailerAddress(address.c_str());
  for (const kvwin::ShellCall& call : kvwin::ShellCalls())
    if (!IsWebAddress(call.fFile)) std::abort();
  return 0;
}
