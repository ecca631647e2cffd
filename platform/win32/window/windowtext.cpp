// The headless window model as text.
#include "platform/win32/window/windowtext.h"

#include <cctype>

#include "platform/win32/base/wstr.h"
#include "platform/win32/window/controls.h"

namespace kvwin {
namespace {

// Turns a headless dialog or message box into readable text and maps answers between ids, names
// and typed words. DescribeDialog walks the child windows and asks ControlLine for each line;
// DescribeMessageBox works from a recorded box and its type bits. Both mark the default answer,
// found by DialogDefault or MessageBoxDefault. Window text passes through Label, which drops the
// mnemonic marks. The tables here are constant, and the state of controls is read afresh on each
// call.
constexpr DWORD kButtonTypeMask = 0xF;
constexpr DWORD kCheckBox = 0x2, kRadioButton = 0x4, kAuto3State = 0x6, kGroupBox = 0x7;

struct AnswerNameEntry {
  int fAnswer;
  const char* fName;  // as the box shows it
  const char* fWord;  // as --answer takes it
};
constexpr AnswerNameEntry kAnswerNames[] = {
    {IDOK, "OK", "ok"},
    {IDCANCEL, "Cancel", "cancel"},
    {IDABORT, "Abort", "abort"},
    {IDRETRY, "Retry", "retry"},
    {IDIGNORE, "Ignore", "ignore"},
    {IDYES, "Yes", "yes"},
    {IDNO, "No", "no"},
    {IDTRYAGAIN, "Try Again", "tryagain"},
    {IDCONTINUE, "Continue", "continue"},
};

// The buttons of each box type (MB_OK to MB_CANCELTRYCONTINUE).
const std::vector<int> kBoxButtons[] = {
    {IDOK},        {IDOK, IDCANCEL},    {IDABORT, IDRETRY, IDIGNORE},       {IDYES, IDNO, IDCANCEL},
    {IDYES, IDNO}, {IDRETRY, IDCANCEL}, {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
};

struct IconName {
  UINT fIcon;
  const char* fName;
};
constexpr IconName kIcons[] = {{MB_ICONERROR, "error"},
                               {MB_ICONQUESTION, "question"},
                               {MB_ICONWARNING, "warning"},
                               {MB_ICONINFORMATION, "information"}};

// The text without its mnemonic marks ("&&" stays one "&").
std::string Label(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Skips the mark and copies what follows unexamined, so "&Save && Exit" gives "Save & Exit". A
    // lone "&" at the very end has nothing to mark and stays.
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    out.push_back(text[i]);
  }
  return KvToUtf8(out);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A text of several lines as one line: its line ends are shown as "\n".
std::string OneLine(const std::u16string& text) {
  std::string out;
  // Going byte by byte is fine in UTF-8: the bytes of a longer character never equal a carriage
  // return or line feed.
  for (char c : Label(text)) {
    if (c == '\r') continue;
    out += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return out;
}

bool SameClass(HWND window, const char16_t* name) {
  return KvNameEquals(WindowClass(window), name);
}

std::string ListItems(HWND list) {
  const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
  std::string out;
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT n = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    // One unit more than the reported length leaves room for the terminator, and a negative length
    // counts as 0. The resize below then cuts the text at its terminator.
    std::u16string item(static_cast<size_t>(n > 0 ? n : 0) + 1, u'\0');
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    item.resize(KvWideLength(item.c_str()));
    // The first item brings " of " and the later ones a comma, so an empty list adds nothing to
    // the line.
    out += (i ? ", " : " of ") + Quoted(KvToUtf8(item));
  }
  return out;
}

std::string IdOf(HWND control) { return "id " + std::to_string(GetDlgCtrlID(control)); }

std::string ControlLine(HWND control, int defaultId) {
  const std::u16string text = WindowText(control);
  const DWORD style = WindowStyle(control);
  // A static without text gives an empty line, which DescribeDialog leaves out.
  if (SameClass(control, u"Static")) return text.empty() ? "" : "text " + Quoted(OneLine(text));
  if (SameClass(control, u"Edit"))
    return "edit " + Quoted(OneLine(text)) + " (" + IdOf(control) + ")";
  if (SameClass(control, u"ComboBox"))
    return "list " + Quoted(OneLine(text)) + " (" + IdOf(control) + ")" + ListItems(control);
  if (!SameClass(control, u"Button"))
    return KvToUtf8(WindowClass(control)) + " " + Quoted(OneLine(text)) + " (" + IdOf(control) +
           ")";
  // The low four bits hold one button type, not separate flags, so they are compared as a whole
  // number.
  const DWORD type = style & kButtonTypeMask;
  // Any state other than BST_CHECKED is shown as unchecked.
  const bool checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (type == kGroupBox) return "group " + Quoted(OneLine(text));
  if (type == kCheckBox || type == BS_AUTOCHECKBOX || type == kAuto3State || type == 0x5)
    return "check " + Quoted(OneLine(text)) + (checked ? " [x]" : " [ ]");
  if (type == kRadioButton || type == BS_AUTORADIOBUTTON)
    return "radio " + Quoted(OneLine(text)) + (checked ? " (o)" : " ( )");
  // Without a default push button defaultId is IDOK, so a button with that id is still marked.
  return "button " + Quoted(OneLine(text)) + " (" + IdOf(control) +
         (GetDlgCtrlID(control) == defaultId ? ", default)" : ")");
}

bool IsPushButton(HWND control) {
  // The class is tested first because the same low style bits mean something else on other
  // controls.
  if (!SameClass(control, u"Button")) return false;
  const DWORD type = WindowStyle(control) & kButtonTypeMask;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}

}  // namespace

std::string WindowLabel(HWND window) { return Label(WindowText(window)); }

std::string DescribeDialog(HWND dialog) {
  std::string out = "dialog " + Quoted(OneLine(WindowText(dialog))) + "\n";
  const int defaultId = DialogDefault(dialog);
  for (HWND control : ChildWindows(dialog))
    if (std::string line = ControlLine(control, defaultId); !line.empty())
      out += "  " + line + "\n";
  return out;
}

std::string DescribeMessageBox(const MessageBoxRecord& box) {
  std::string out = "message box " + Quoted(OneLine(box.caption));
  for (const IconName& icon : kIcons)
    if ((box.type & MB_ICONMASK) == icon.fIcon) out += std::string(" (") + icon.fName + ")";
  out += "\n";
  std::string line;
  // Ends one line of the text: trailing spaces go, and a blank line is kept but not indented.
  auto flush = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += (line.empty() ? "" : "  ") + line + "\n";
    line.clear();
  };
  for (char c : KvToUtf8(box.text)) {
    if (c == '\r') continue;
    if (c == '\n')
      flush();
    else
      line += c;
  }
  // Text that ends in a line feed was already flushed, so "a\n" gives one line, not two. An empty
  // text still gives one blank line.
  if (!line.empty() || box.text.empty()) flush();
  const int defaultAnswer = MessageBoxDefault(box.type);
  out += "  buttons:";
  const char* separator = " ";
  for (int answer : MessageBoxButtons(box.type)) {
    out += separator + AnswerName(answer) + (answer == defaultAnswer ? " (default)" : "");
    separator = ", ";
  }
  return out + "\n";
}

std::vector<int> MessageBoxButtons(UINT type) {
  const UINT kind = type & MB_TYPEMASK;
  // The table has seven rows, 0 to 6; a higher type falls back to the single OK button.
  return kind < std::size(kBoxButtons) ? kBoxButtons[kind] : kBoxButtons[MB_OK];
}

int MessageBoxDefault(UINT type) {
  const std::vector<int> buttons = MessageBoxButtons(type);
  // For MB_YESNO with 0x100 the index is 1, which picks No. With 0x300 it is 3, beyond the two
  // buttons, so the first one, Yes, is taken.
  const size_t index = (type >> 8) & 0x3;
  return buttons[index < buttons.size() ? index : 0];
}

int DialogDefault(HWND dialog) {
  // The first match in child order wins if several buttons carry the default style.
  for (HWND control : ChildWindows(dialog))
    if (SameClass(control, u"Button") &&
        (WindowStyle(control) & kButtonTypeMask) == BS_DEFPUSHBUTTON)
      return GetDlgCtrlID(control);
  return IDOK;
}

std::vector<int> DialogButtons(HWND dialog) {
  std::vector<int> ids;
  for (HWND control : ChildWindows(dialog))
    if (IsPushButton(control)) ids.push_back(GetDlgCtrlID(control));
  return ids;
}

std::string AnswerName(int answer) {
  for (const AnswerNameEntry& e : kAnswerNames)
    if (e.fAnswer == answer) return e.fName;
  return "";
}

int ParseAnswer(const std::string& word) {
  std::string lower;
  // The cast matters: std::tolower is undefined for negative values, which a plain char above 0x7F
  // may have.
  for (char c : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const AnswerNameEntry& e : kAnswerNames)
    if (lower == e.fWord) return e.fAnswer;
  // Five digits reach at most 99999, so the sum below cannot overflow an int; 70000 gets through
  // the loop and is refused by the range test at the end.
  if (word.empty() || word.size() > 5) return -1;
  int id = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return -1;
    id = id * 10 + (c - '0');
  }
  return id >= 1 && id <= 0xFFFF ? id : -1;
}

std::string DialogAnswerName(HWND dialog, int answer) {
  // Only a push button lends its text; a check box or static with that id falls through to the
  // standard name.
  if (HWND button = GetDlgItem(dialog, answer); button && IsPushButton(button))
    return Label(WindowText(button));
  const std::string name = AnswerName(answer);
  return name.empty() ? "id " + std::to_string(answer) : name;
}

}  // namespace kvwin
