// The host's font installer commands: the driver's call of the plug-in's
// font installer on the open sheet, with the user's steps inside the
// dialog, and the folder the shell's folder dialog answers next.
#include "host/unidrv/unifonts.h"

#include <iostream>
#include <string>

#include "platform/unidrv/prcomoem.h"
#include "platform/unidrv/unidrvui.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/listboxsel.h"
#include "platform/win32/window/messagebox.h"
#include "platform/win32/window/shellfolder.h"
#include "platform/win32/window/winuser.h"

namespace {

constexpr int kFolderEdit = 324, kBrowse = 323, kAdd = 319, kRemove = 325;
constexpr int kFound = 328, kInstalled = 329;

std::string Joined(const std::vector<std::u16string>& items) {
  std::string out;
  for (const std::u16string& item : items)
    out += (out.empty() ? "\"" : ", \"") + KvToUtf8(item) + "\"";
  return out.empty() ? "none" : out;
}

// Selects the entries (all for "*") and clicks the button; false when one
// is not in the list.
bool Move(HWND box, int list, int button, const std::string& name) {
  std::vector<std::u16string> names;
  if (name == "*")
    names = kvwin::ListBoxItems(GetDlgItem(box, list));
  else
    names.push_back(KvFromUtf8(name));
  if (!kvwin::SelectListBoxItems(box, list, names)) return false;
  kvwin::ClickButton(box, button);
  return true;
}

}  // namespace

bool RunFontInstaller(KvUniSheet* sheet, const Words& w) {
  // The steps, checked before the dialog opens.
  for (size_t i = 1; i < w.size(); ++i) {
    const std::string& s = w[i];
    if (s != "browse" && s != "ok" && s != "cancel" && s.rfind("folder:", 0) != 0 &&
        s.rfind("add:", 0) != 0 && s.rfind("remove:", 0) != 0)
      return false;
  }
  HWND parent = CreateWindowExW(0, u"#32770", u"Device Settings", WS_POPUP, 0, 0, 300, 200, nullptr,
                                0, nullptr, nullptr);
  size_t next = 1;
  size_t boxes = kvwin::MessageBoxRecords().size();
  bool good = true;
  kvwin::SetDialogIdleHook([&](HWND box) {
    if (next >= w.size()) {
      kvwin::ClickButton(box, IDCANCEL);
      return;
    }
    const std::string& s = w[next++];
    std::cout << "  " << s << ":";
    if (s == "browse") {
      kvwin::ClickButton(box, kBrowse);
    } else if (s == "ok" || s == "cancel") {
      SetFocus(GetDlgItem(box, kFound));
      kvwin::ClickButton(box, s == "ok" ? IDOK : IDCANCEL);
    } else if (s.rfind("folder:", 0) == 0) {
      SetFocus(GetDlgItem(box, kFolderEdit));
      SetDlgItemTextW(box, kFolderEdit, KvFromUtf8(s.substr(7)).c_str());
      kvwin::ClickButton(box, IDOK);
    } else if (s.rfind("add:", 0) == 0) {
      good = Move(box, kFound, kAdd, s.substr(4)) && good;
    } else {
      good = Move(box, kInstalled, kRemove, s.substr(7)) && good;
    }
    const auto& records = kvwin::MessageBoxRecords();
    for (; boxes < records.size(); ++boxes)
      std::cout << " message \"" << KvToUtf8(records[boxes].text) << "\";";
    if (IsWindow(box) && IsWindowVisible(box))
      std::cout << " found " << Joined(kvwin::ListBoxItems(GetDlgItem(box, kFound)))
                << "; installed " << Joined(kvwin::ListBoxItems(GetDlgItem(box, kInstalled)));
    std::cout << "\n";
  });
  sheet->FontInstaller(parent, FG_CANCHANGE);
  kvwin::SetDialogIdleHook(nullptr);
  DestroyWindow(parent);
  return good;
}

void QueueBrowseAnswer(const std::string& folder) {
  std::u16string path = KvFromUtf8(folder);
  kvwin::QueueBrowseFolder(path);
  std::cout << "  the folder dialog answers " << folder << "\n";
}
