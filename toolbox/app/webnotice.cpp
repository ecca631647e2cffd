// The web-service notices.
#include "toolbox/app/webnotice.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/win32/gdi/gdi.h"
#include "platform/win32/gdi/screen.h"
#include "platform/win32/resource/findresource.h"
#include "platform/win32/resource/loadstring.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/windowansi.h"
#include "toolbox/app/hyperlink.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/toolboxbitmaps.h"
#include "toolbox/services/captable.h"

namespace {

// Fills and shows four modal notices about the printer's web services. The main notice joins its
// texts from the module's string table, paints its owner-drawn pictures, and opens the privacy
// text or the usage sample as a modal child of its own window. Its result, 1 or 2, tells the
// caller which button ended it, and OK may also store the "do not show" word. The constructors
// choose between the normal and the mirrored template before the base dialog is built.
constexpr size_t kControlText = 1023;
constexpr int kSampleAddressItem = 27;
constexpr uint16_t kHandCursor = 2645;

uint32_t Mirrored(uint32_t normal, uint32_t mirrored) {
  // Without an application object the normal template is used.
  CToolboxApp* app = CToolboxApp::Instance();
  return app && app->IsRightToLeft() ? mirrored : normal;
}

std::string ModuleString(HINSTANCE module, UINT id, int limit) {
  // The extra element is for the terminating zero: a limit of 1023 gives a buffer of 1024.
  // LoadStringA returns 0 for a missing string, which becomes an empty one and so adds nothing to
  // a joined text.
  std::vector<char> text(static_cast<size_t>(limit) + 1);
  const int n = LoadStringA(module, id, text.data(), static_cast<int>(text.size()));
  return n > 0 ? std::string(text.data(), static_cast<size_t>(n)) : std::string();
}

// The first string with at most 1,023 characters, each next one with at
// most 255, the whole within 1,023.
void SetJoinedText(HWND window, HINSTANCE module, int control, std::initializer_list<UINT> ids) {
  std::string text;
  bool first = true;
  for (const UINT id : ids) {
    text += ModuleString(module, id, first ? 1023 : 255);
    first = false;
  }
  // Four ids can bring up to 1023 + 3 * 255 = 1788 characters, so the sum is cut once more after
  // joining.
  if (text.size() > kControlText) text.resize(kControlText);
  SetDlgItemTextA(window, control, text.c_str());
}

// The picture of the control's id, transparent over light grey.
void DrawPicture(HINSTANCE module, const DRAWITEMSTRUCT* item) {
  // The control id doubles as the bitmap's resource id: control 1638 loads bitmap 1638.
  auto* picture = static_cast<HBITMAP>(LoadImageA(
      module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(static_cast<uint16_t>(item->CtlID))),
      IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  if (!picture) return;
  DrawTransparentBitmap(picture, item->hDC, RGB(192, 192, 192), 0, 0);
  // Loaded without LR_SHARED, the bitmap belongs to this function; kept, it would leak one GDI
  // object per repaint.
  DeleteObject(picture);
}

}  // namespace

CWebNoticeDialog::CWebNoticeDialog(HWND parent)
    : CToolboxDialog(nullptr, Mirrored(191, 591), parent) {}

INT_PTR CWebNoticeDialog::OnInitDialog(HWND window, HWND, LPARAM) {
  SetJoinedText(window, fModule, 1632, {1584, 1585});
  SetJoinedText(window, fModule, 1642, {1586, 1587});
  SetJoinedText(window, fModule, 1643, {1597});
  SetJoinedText(window, fModule, 1644, {1588, 1589, 1590, 1591});
  return 1;
}

void CWebNoticeDialog::OnDrawItem(HWND, const DRAWITEMSTRUCT* item) {
  if (!item) return;
  switch (item->CtlID) {
    case 1638:
    case 1639:
    case 1640:
    case 1641:
    case 1706:
      DrawPicture(fModule, item);
      break;
    default:
      break;
  }
}

void CWebNoticeDialog::OnCommand(HWND window, int id, HWND, UINT) {
  switch (id) {
    case 1630: {
      CPrivacyTextDialog privacy(window);
      privacy.DoModal();
      break;
    }
    case 1645: {
      CUsageSampleDialog sample(window);
      sample.DoModal();
      break;
    }
    case IDOK: {
      // The box counts only on OK; Cancel ends the dialog without reading it. The dialog ends with
      // 1 even when the store cannot be opened.
      if (IsDlgButtonChecked(window, 1631) == BST_CHECKED) {
        int error = 1;
        PerToolbox store(&error);
        if (error == 0) store.StoreWord("DonotShowWebBusDialog", 1);
      }
      EndDialog(window, 1);
      break;
    }
    case IDCANCEL:
      EndDialog(window, 2);
      break;
    default:
      break;
  }
}

CPrivacyTextDialog::CPrivacyTextDialog(HWND parent)
    : CToolboxDialog(nullptr, Mirrored(192, 592), parent) {}

INT_PTR CPrivacyTextDialog::OnInitDialog(HWND window, HWND, LPARAM) {
  HMODULE services = CPrinterStatus::ServicesModule();
  // Each step hands a null on to the next, so a missing library or resource leaves control 1633 as
  // it was.
  HRSRC found =
      services ? FindResourceA(services, MAKEINTRESOURCEA(142), MAKEINTRESOURCEA(2830)) : nullptr;
  HGLOBAL loaded = found ? LoadResource(services, found) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (bytes) {
    const DWORD size = SizeofResource(services, found);
    // Resource data need not end in a zero, so its length comes from SizeofResource and the string
    // copy supplies the terminator.
    const std::string text(static_cast<const char*>(bytes), size);
    SetDlgItemTextA(window, 1633, text.c_str());
  }
  return 1;
}

CUsageSampleDialog::CUsageSampleDialog(HWND parent)
    : CToolboxDialog(nullptr, Mirrored(1646, 594), parent) {}

INT_PTR CUsageSampleDialog::OnInitDialog(HWND window, HWND, LPARAM) {
  char address[257] = {};
  CISStringList names;
  GetAllSupportedRealnames(&names);
  // The address is looked up for the first supported model name. Without one it stays empty, and
  // the link is still made.
  if (const char* first = names.Find(1))
    GetStrDataFromSPC(first, kSampleAddressItem, address, sizeof address - 1);
  char text[257] = {};
  GetDlgItemTextA(window, 1652, text, sizeof text - 1);
  MakeHyperlink(window, 1652, kHandCursor, text, 1, RGB(0, 0, 255), RGB(255, 0, 0), address);
  return 1;
}

void CUsageSampleDialog::OnDrawItem(HWND, const DRAWITEMSTRUCT* item) {
  if (item && (item->CtlID == 1648 || item->CtlID == 1649)) DrawPicture(fModule, item);
}

CWebServiceUnavailableDialog::CWebServiceUnavailableDialog(HWND parent)
    : CToolboxDialog(nullptr, Mirrored(193, 593), parent) {}

INT_PTR CWebServiceUnavailableDialog::OnInitDialog(HWND, HWND, LPARAM) { return 1; }

void CWebServiceUnavailableDialog::OnDrawItem(HWND, const DRAWITEMSTRUCT* item) {
  if (item && item->CtlID == 1647) DrawPicture(fModule, item);
}
