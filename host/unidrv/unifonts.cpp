// The host's font installer commands: the driver's call of the plug-in's
// font installer on the open sheet, with the user's steps inside the
// dialog, and the folder the shell's folder dialog answers next.
#include "host/unidrv/unifonts.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/spool/winspool.h"
#include "platform/unidrv/prcomoem.h"
#include "platform/unidrv/unidrvui.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/listboxsel.h"
#include "platform/win32/window/messagebox.h"
#include "platform/win32/window/shellfolder.h"
#include "platform/win32/window/winuser.h"
#include "support/lebytes.h"
#include "testing/pfmbuilder.h"

namespace {

// Control identifiers in the plug-in's installer dialog. The steps find the boxes and buttons by
// these numbers, so they have to agree with its dialog template.
constexpr int kFolderEdit = 324, kBrowse = 323, kAdd = 319, kRemove = 325;
constexpr int kFound = 328, kInstalled = 329;

// Two entries A and B give "A", "B" with the quotes; an empty list gives the bare word none.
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
  // The button is not clicked when the selection fails, so a misspelt name changes nothing in the
  // dialog.
  if (!kvwin::SelectListBoxItems(box, list, names)) return false;
  kvwin::ClickButton(box, button);
  return true;
}

}  // namespace

// The separator is required: "C:" alone and "C:file" do not count as being on the drive.
bool KvUniDrive::OnDrive(const std::string& path) {
  return path.size() >= 3 && (path[0] == 'C' || path[0] == 'c') && path[1] == ':' &&
         (path[2] == '\\' || path[2] == '/');
}

// With a root R, "C:/fonts/a.pfm" loses its first two characters, becomes "\fonts\a.pfm" and is
// appended to R. Slashes are turned round in other paths too, even where no root is set.
std::u16string KvUniDrive::In(const std::string& path) const {
  const bool onDrive = OnDrive(path);
  std::u16string out = KvFromUtf8(onDrive && !fRoot.empty() ? path.substr(2) : path);
  for (char16_t& c : out)
    if (c == u'/') c = u'\\';
  return onDrive && !fRoot.empty() ? fRoot + out : out;
}

// The search resumes two characters on, just past the inserted "C:". An empty root has to be
// skipped, since it would match at every position and the text would grow without end.
std::string KvUniDrive::Shown(std::u16string_view text) const {
  std::u16string out(text);
  if (!fRoot.empty())
    for (size_t at = out.find(fRoot); at != std::u16string::npos; at = out.find(fRoot, at + 2))
      out.replace(at, fRoot.size(), u"C:");
  return KvToUtf8(out);
}

bool RunFontInstaller(KvUniSheet* sheet, const Words& w, const KvUniDrive& drive) {
  // The steps, checked before the dialog opens.
  for (size_t i = 1; i < w.size(); ++i) {
    const std::string& s = w[i];
    if (s != "browse" && s != "ok" && s != "cancel" && s.rfind("folder:", 0) != 0 &&
        s.rfind("add:", 0) != 0 && s.rfind("remove:", 0) != 0)
      return false;
  }
  HWND parent = CreateWindowExW(0, u"#32770", u"Device Settings", WS_POPUP, 0, 0, 300, 200, nullptr,
                                0, nullptr, nullptr);
  // Word 0 is the command itself, so the steps start at 1.
  size_t next = 1;
  // Starting from the present count keeps message boxes of earlier commands out of this
  // transcript.
  size_t boxes = kvwin::MessageBoxRecords().size();
  bool good = true;
  // Each idle call plays one step. The lambda holds references to locals of this function, which
  // is why the hook is cleared before returning.
  kvwin::SetDialogIdleHook([&](HWND box) {
    // When the steps run out the dialog is cancelled, so a script need not end with ok or cancel.
    if (next >= w.size()) {
      kvwin::ClickButton(box, IDCANCEL);
      return;
    }
    const std::string& s = w[next++];
    std::cout << "  " << s << ":";
    if (s == "browse") {
      kvwin::ClickButton(box, kBrowse);
    } else if (s == "ok" || s == "cancel") {
      // The folder step clicks the same IDOK while the focus is in the edit box, standing for
      // Enter. Moving the focus to the list first makes this click the OK button proper.
      SetFocus(GetDlgItem(box, kFound));
      kvwin::ClickButton(box, s == "ok" ? IDOK : IDCANCEL);
    } else if (s.rfind("folder:", 0) == 0) {
      SetFocus(GetDlgItem(box, kFolderEdit));
      SetDlgItemTextW(box, kFolderEdit, drive.In(s.substr(7)).c_str());
      kvwin::ClickButton(box, IDOK);
    } else if (s.rfind("add:", 0) == 0) {
      // Move stands before `&& good` so that it runs even after an earlier step failed; one
      // failure still makes the final result false.
      good = Move(box, kFound, kAdd, s.substr(4)) && good;
    } else {
      good = Move(box, kInstalled, kRemove, s.substr(7)) && good;
    }
    const auto& records = kvwin::MessageBoxRecords();
    for (; boxes < records.size(); ++boxes)
      std::cout << " message \"" << drive.Shown(records[boxes].text) << "\";";
    // OK and Cancel end the dialog; after any other step it shows both lists.
    if (s != "ok" && s != "cancel" && IsWindow(box))
      std::cout << " found " << Joined(kvwin::ListBoxItems(GetDlgItem(box, kFound)))
                << "; installed " << Joined(kvwin::ListBoxItems(GetDlgItem(box, kInstalled)));
    std::cout << "\n";
  });
  // The dialog runs inside this call, and the hook above is called back from it.
  sheet->FontInstaller(parent, FG_CANCHANGE);
  kvwin::SetDialogIdleHook(nullptr);
  DestroyWindow(parent);
  return good;
}

void QueueBrowseAnswer(const std::string& folder, const std::u16string& path) {
  kvwin::QueueBrowseFolder(path);
  std::cout << "  the folder dialog answers " << folder << "\n";
}

bool WritePfm(const Words& w, const KvUniDrive& drive) {
  if (w.size() != 4) return false;
  kvtest::PfmSpec spec;
  spec.face = w[2];
  spec.selection = w[3];
  const std::vector<uint8_t> bytes = kvtest::BuildPfm(spec);
  const std::filesystem::path file = KvHostPath(drive.In(w[1]));
  // A folder that cannot be created is not reported here; the file then fails to open and the
  // stream test below returns false.
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) return false;
  std::cout << "  wrote " << w[1] << ", " << bytes.size() << " bytes\n";
  return true;
}

void ShowFontFile(HANDLE printer, const KvUniDrive& drive) {
  WCHAR name[MAX_PATH + 1] = {};
  DWORD type = 0, needed = 0;
  // The size passed leaves out the last element, which stays zero, so the name is terminated even
  // if the stored data is not.
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"ExternalFontFile"), &type,
                      reinterpret_cast<LPBYTE>(name), sizeof name - sizeof(WCHAR),
                      &needed) != ERROR_SUCCESS ||
      type != REG_SZ) {
    std::cout << "  no \"ExternalFontFile\"\n";
    return;
  }
  std::cout << "  \"ExternalFontFile\" names " << drive.Shown(KvWide(name)) << "\n";
  std::ifstream in(KvHostPath(KvWide(name)), std::ios::binary);
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  // The font file's header: "UFF1", the font count at 12 and the
  // directory's offset at 24; each 36-byte entry names its font at 16.
  if (file.size() < 48 || std::string(file.begin(), file.begin() + 4) != "UFF1") {
    std::cout << "  the file holds no font file (" << file.size() << " bytes)\n";
    return;
  }
  const uint32_t fonts = LoadU32(&file[12]), directory = LoadU32(&file[24]);
  std::cout << "  " << file.size() << " bytes, " << fonts << (fonts == 1 ? " font" : " fonts");
  for (uint32_t i = 0; i < fonts; ++i) {
    // The count comes from the file, so the loop stops at the first entry that does not fit. With
    // the directory at 48, the second entry starts at 84 and its name offset is read at 100.
    const size_t entry = directory + size_t{i} * 36;
    if (entry + 36 > file.size()) break;
    const size_t at = LoadU32(&file[entry + 16]);
    std::u16string font;
    // A name ends at a zero unit or at the end of the file, whichever comes first; an offset
    // beyond the file gives an empty name.
    for (size_t j = at; j + 1 < file.size() && LoadU16(&file[j]); j += 2)
      font += static_cast<char16_t>(LoadU16(&file[j]));
    std::cout << (i ? ", \"" : ": \"") << KvToUtf8(font) << "\"";
  }
  std::cout << "\n";
}
