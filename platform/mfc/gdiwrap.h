// The application framework's device-context, font and bitmap wrappers.
// A context has an output context (m_hDC, where drawing goes) and an
// attribute context (m_hAttribDC, which answers queries); Attach sets both.
#pragma once

#include <memory>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/win32/gdi/gdi.h"

struct CSize : SIZE {
  CSize() : SIZE{0, 0} {}
  CSize(LONG x, LONG y) : SIZE{x, y} {}
};

class CGdiObject {
 public:
  CGdiObject() = default;
  virtual ~CGdiObject() { DeleteObject(); }
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  BOOL Attach(HGDIOBJ object);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  HGDIOBJ GetSafeHandle() const { return m_hObject; }

  HGDIOBJ m_hObject = nullptr;
};

class CFont : public CGdiObject {
 public:
  BOOL CreateFontIndirect(const LOGFONTA* font);
  int GetLogFont(LOGFONTA* font) const;
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }  // NOLINT
};

class CBitmap : public CGdiObject {
 public:
  int GetBitmap(BITMAP* out) const;
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }  // NOLINT
};

class CDC {
 public:
  CDC() = default;
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  BOOL Attach(HDC dc);
  HDC Detach();
  BOOL DeleteDC();
  BOOL CreateCompatibleDC(CDC* dc);
  HDC GetSafeHdc() const { return m_hDC; }

  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hAttribDC, index); }
  int StartDoc(const DOCINFOA* info) { return StartDocA(m_hDC, info); }
  int StartPage() { return ::StartPage(m_hDC); }
  int EndPage() { return ::EndPage(m_hDC); }
  int EndDoc() { return ::EndDoc(m_hDC); }
  int AbortDoc() { return ::AbortDoc(m_hDC); }

  // Selects into both contexts; answers a wrapper of the previous object
  // that lives as long as this context (it does not own the object).
  CFont* SelectObject(CFont* font);
  CBitmap* SelectObject(CBitmap* bitmap);
  UINT SetTextAlign(UINT align);
  BOOL GetTextMetrics(TEXTMETRICA* metrics) const { return GetTextMetricsA(m_hAttribDC, metrics); }
  CSize GetTextExtent(LPCSTR text, int length) const;
  CSize GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }
  BOOL TextOut(int x, int y, const CString& text) {
    return TextOutA(m_hDC, x, y, text, text.GetLength());
  }
  BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY,
                  int sourceWidth, int sourceHeight, DWORD rop);

  HDC m_hDC = nullptr;
  HDC m_hAttribDC = nullptr;

 private:
  HGDIOBJ Select(HGDIOBJ object);
  template <class T>
  T* Temporary(HGDIOBJ object);
  std::vector<std::unique_ptr<CGdiObject>> fTemporaries;
};
