// The Paper/Quality page's refills of its choices after the helper file's
// macros moved them, the macros' order at start, a chosen Quick Set shown,
// and the size label drawn in its small font with the "x" underlined.
#include <algorithm>
#include <string>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/oemui.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/pages/pagekit.h"
#include "oem/oemui/paperqualitypage.h"
#include "oem/oemui/quicksets.h"
#include "oem/oemui/xmlrules.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/gdi.h"
#include "platform/win32/gdi/gdiraster.h"
#include "platform/win32/gdi/printerdc.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/gdi/screenpaint.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/windowansi.h"

namespace {

using pagekit::FindItem;
using pagekit::WorkingScope;

// The public id under which this file looks up and synchronises the media type's option item.
constexpr BYTE kPubMediaType = 12;
constexpr int kLabelPoints = 8;

// Guards the macro runs and keyword copies in this file: the rules object may be absent, or
// present with no file loaded, and both count as no helper file.
bool HelperFile(const PageContext& context) {
  return context.xmlRules && context.xmlRules->IsLoaded();
}

// The keyword of the option that the list's chosen entry names, into the
// helper file's variable.
bool CopyKeyword(OEMCUIPPARAM* p, HWND list, LPCWSTR feature, WCHAR* variable) {
  // With no entry chosen CB_GETCURSEL answers -1, so the length becomes -1 too and the copy is
  // refused with the variable untouched. An entry with empty text is refused the same way.
  const LRESULT entry = SendMessageW(list, CB_GETCURSEL, 0, 0);
  const LRESULT length = entry >= 0 ? SendMessageW(list, CB_GETLBTEXTLEN, entry, 0) : -1;
  if (length <= 0) return false;
  // The extra character is room for the terminating null that CB_GETLBTEXT writes after the text.
  std::u16string name(static_cast<size_t>(length) + 1, u'\0');
  SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(entry),
               reinterpret_cast<LPARAM>(name.data()));
  LPWSTR keyword = nullptr;
  const bool found =
      GetOptionKeywordByDisplayName(p, feature, name.c_str(), &keyword) == kOptionDone && keyword;
  // The keyword is cut to one character less than the variable holds, which leaves room for the
  // terminator.
  if (found)
    KvCopyWide(std::u16string_view(keyword).substr(0, kXmlValueChars - 1), variable,
               kXmlValueChars);
  // The keyword is this function's to free, and it is freed even when the lookup reported failure
  // but still set the pointer.
  if (keyword) LocalFree(keyword);
  return found;
}

}  // namespace

// Applies the size rules, rebuilds the size list and shows the current form in it. The work ends
// there unless the list had to show another entry, in which case the page falls back to Letter and
// brings everything that depends on the size up to date.
void CPaperQualityPage::RefreshPaperSize(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  OEMCUIPPARAM* p = r.sheetParam;
  CheckPaperSizeRules(context);
  UpdateSizeLabel(context);
  HWND list = Control(kPqSize);
  // The list is filled before the selection is shown, because the second call looks for the
  // current form among the entries.
  r.SyncFeatureControl(DMPUB_FORMNAME, nullptr, list, nullptr, OEMCUIP_DOCPROP, kSyncFill, FALSE, 0,
                       nullptr);
  if (r.SyncFeatureControl(DMPUB_FORMNAME, nullptr, list, nullptr, OEMCUIP_DOCPROP, kSyncShow,
                           FALSE, 0, nullptr) != kSyncShownAnother)
    return;
  // A form the list doesn't offer: Letter, which the driver is not told.
  OPTITEM* form = nullptr;
  const int letter = GetOptionIndexByKeyword(p, SizeFeature(context), u"LETTER", &form);
  // The index is checked against the item's own option count before it becomes the selection, so a
  // driver without a Letter option keeps its form.
  if (!form || !form->pOptType || letter < 0 || letter >= form->pOptType->Count) return;
  form->Sel = letter;
  r.SyncFeatureControl(DMPUB_FORMNAME, nullptr, list, nullptr, OEMCUIP_DOCPROP, kSyncShow, FALSE, 0,
                       nullptr);
  // The first pass of the rules saw the form that the list lacks, so they run again now that
  // Letter is selected.
  CheckPaperSizeRules(context);
  UpdateSizeLabel(context);
  // Letter's macros may move the media type and the quality, which is why both lists are refreshed
  // after them and not before.
  if (HelperFile(context)) context.xmlRules->RunFeatureMacros(SizeFeature(context), u"LETTER", p);
  RefreshMediaType(context);
  RefreshQuality(context);
}

// With the short list the current type is added to it by name; with the full list the entries are
// filled again and the selection shown.
void CPaperQualityPage::RefreshMediaType(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  if (fShortMediaList) {
    // The current media type enters the short list.
    OPTITEM* media = nullptr;
    // The name is used only if the selection lies within the options and its text is a real string
    // rather than a resource number. In the other cases the list just shows the current type.
    if (FindOptItemByDMPubId(r.sheetParam, kPubMediaType, -1, &media) == kOptionDone &&
        media->pOptType && media->Sel >= 0 && media->Sel < media->pOptType->Count &&
        !IsResourceName(media->pOptType->pOptParam[media->Sel].pData))
      RememberMediaType(context, media->pOptType->pOptParam[media->Sel].pData);
    else
      ShowCurrentMediaType(Control(kPqType), context);
    return;
  }
  r.SyncFeatureControl(kPubMediaType, nullptr, Control(kPqType), nullptr, OEMCUIP_DOCPROP,
                       kSyncFill, FALSE, 0, nullptr);
  r.SyncFeatureControl(kPubMediaType, nullptr, Control(kPqType), nullptr, OEMCUIP_DOCPROP,
                       kSyncShow, FALSE, 0, nullptr);
}

// Does nothing unless a helper file is loaded and the driver has the quality group item, the same
// test that decides whether the quality list is shown.
void CPaperQualityPage::RefreshQuality(PageContext& context) {
  if (!QualityOffered(context)) return;
  CFeatureRules& r = *context.featureRules;
  r.SyncFeatureControl(0, u"PrintQualityGroup", Control(kPqQuality), nullptr, OEMCUIP_DOCPROP,
                       kSyncRefill, FALSE, 0, nullptr);
  r.SyncFeatureControl(0, u"PrintQualityGroup", Control(kPqQuality), nullptr, OEMCUIP_DOCPROP,
                       kSyncShow, FALSE, 0, nullptr);
}

// The size's macros may move the media type and the quality; the ones the
// sheet opened with run their own macros after them.
void CPaperQualityPage::RunHelperMacrosAtInit(PageContext& context) {
  if (!HelperFile(context)) return;
  CFeatureRules& r = *context.featureRules;
  OEMCUIPPARAM* p = r.sheetParam;
  OPTITEM* media = nullptr;
  const bool hasMedia = FindOptItemByDMPubId(p, kPubMediaType, -1, &media) == kOptionDone && media;
  // The selections are noted as indexes before any macro runs, since afterwards the items hold
  // whatever the macros chose.
  const LONG mediaWas = hasMedia ? media->Sel : -1;
  const OPTITEM* quality = FindItem(p, u"PrintQualityGroup");
  const LONG qualityWas = quality ? quality->Sel : -1;
  const std::u16string size = r.Setting(SizeFeature(context));
  if (size.empty()) return;
  context.xmlRules->RunFeatureMacros(SizeFeature(context), size.c_str(), p);
  if (!hasMedia) return;
  // The opening media type is put back before its keyword is read, so the macros run for that type
  // and not for the one the size's macros picked.
  SelectOptionByDMPubId(p, kPubMediaType, -1, mediaWas);
  const std::u16string type = r.Setting(u"MediaType");
  if (type.empty()) return;
  context.xmlRules->RunFeatureMacros(u"MediaType", type.c_str(), p);
  if (!quality) return;
  // The quality is restored last because both the size's and the media type's macros may have
  // moved it. Without a media item or a media setting this step is not reached.
  SelectFeatureOption(p, u"PrintQualityGroup", qualityWas, OEMCUIP_DOCPROP);
  const std::u16string group = r.Setting(u"PrintQualityGroup");
  if (!group.empty()) context.xmlRules->RunFeatureMacros(u"PrintQualityGroup", group.c_str(), p);
}

// The test for a helper file comes first because the copy's target lies inside the rules object,
// which may be null.
bool CPaperQualityPage::CopyMediaKeywordToRules(PageContext& context) {
  return HelperFile(context) && CopyKeyword(context.featureRules->sheetParam, Control(kPqType),
                                            u"MediaType", context.xmlRules->file.mediaTypeValue);
}

bool CPaperQualityPage::CopyQualityKeywordToRules(PageContext& context) {
  return HelperFile(context) &&
         CopyKeyword(context.featureRules->sheetParam, Control(kPqQuality), u"PrintQualityGroup",
                     context.xmlRules->file.qualityGroupValue);
}

// Reloads the controls from the working device mode the Quick Set changed, then the finishing
// page's copy, and repaints the preview after both.
void CPaperQualityPage::QuickSetChosen(PageContext& context) {
  InitFromDevmode(context);
  pagekit::ReloadFinishingCopy(context);
  RepaintPreview();
  InvalidateRect(Control(kPqSizeText), nullptr, FALSE);
}

// Called for every WM_DRAWITEM of the page. If the message is for another control, the label is
// drawn through a device context of its own, over its client area.
void CPaperQualityPage::DrawSizeLabel(PageContext& context, const DRAWITEMSTRUCT* draw) {
  HWND label = Control(kPqSizeText);
  if (!label) return;
  const bool own = draw && draw->hwndItem == label && draw->hDC;
  HDC dc = own ? draw->hDC : GetDC(label);
  if (!dc) return;
  RECT box{};
  if (own)
    box = draw->rcItem;
  else
    GetClientRect(label, &box);
  const bool rightToLeft = (GetLayout(dc) & LAYOUT_RTL) != 0;
  // The stored text has the left-to-right order. A mirrored context needs the other order, which
  // is formatted afresh; if that fails, the stored text is drawn.
  std::u16string text = KvWide(fSizeLabel);
  if (rightToLeft) {
    SizeLabelText mirrored;
    if (CurrentSizeLabel(context, true, &mirrored)) text = mirrored.drawn;
  }
  // A negative height asks for the character height rather than the cell height. At 96 dots per
  // inch, 8 points give 8 * 96 / 72 = 10.67, rounded to 11, so -11 is passed.
  HFONT font = CreateMenuFaceFont(-MulDiv(kLabelPoints, GetDeviceCaps(dc, LOGPIXELSY), 72));
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, RGB(0, 0, 0));
  // Measures with the font selected in the context, so it must not be called before the label's
  // font is selected.
  const auto width = [&](std::u16string_view part) {
    SIZE extent{0, 0};
    GetTextExtentPoint32W(dc, part.data(), static_cast<int>(part.size()), &extent);
    return static_cast<int>(extent.cx);
  };
  const int right = box.right;
  // The text is right-aligned: it starts its own width to the left of the box's right edge.
  TextOutW(dc, right - width(text), box.top, text.c_str(), static_cast<int>(text.size()));
  const size_t x = text.find(u'x');
  if (x != std::u16string::npos) {
    // w1 runs from the "x" to the end of the text and w2 is the "x" alone, so the letter starts at
    // right - w1. With right 100, w1 60 and w2 6, the line goes from 39 to 46, or from 41 to 47
    // when mirrored; LineTo leaves out its end point.
    const int w1 = width(std::u16string_view(text).substr(x)), w2 = width(u"x");
    const int shift = rightToLeft ? 2 : 0, end = rightToLeft ? 1 : 0;
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveToEx(dc, right - w1 - 1 + shift, box.bottom - 1, nullptr);
    LineTo(dc, right - w1 + w2 + end, box.bottom - 1);
    SelectObject(dc, oldPen);
  }
  SetTextColor(dc, oldColour);
  // The old font goes back first, because a font must not be deleted while it is selected in a
  // device context.
  SelectObject(dc, oldFont);
  DeleteObject(font);
  // Only the context taken with GetDC is released; the one in the draw message belongs to its
  // sender.
  if (!own) ReleaseDC(label, dc);
}
