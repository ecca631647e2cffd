// The application framework's device-context, font and bitmap wrappers.
#include "platform/mfc/gdiwrap.h"

BOOL CGdiObject::Attach(HGDIOBJ object) {
  // A null handle is refused before the old object is deleted, so a failed CreateFontIndirect
  // leaves the font held so far in place.
  if (!object) return FALSE;
  DeleteObject();
  m_hObject = object;
  return TRUE;
}

// Hands ownership to the caller: the destructor finds null and deletes nothing.
HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ object = m_hObject;
  m_hObject = nullptr;
  return object;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  const BOOL ok = ::DeleteObject(m_hObject);
  m_hObject = nullptr;
  return ok;
}

BOOL CFont::CreateFontIndirect(const LOGFONTA* font) { return Attach(CreateFontIndirectA(font)); }

int CFont::GetLogFont(LOGFONTA* font) const {
  return GetObjectA(m_hObject, sizeof(LOGFONTA), font);
}

int CBitmap::GetBitmap(BITMAP* out) const { return GetObjectA(m_hObject, sizeof(BITMAP), out); }

CDC::~CDC() {
  // The wrappers of previous objects never own them.
  for (auto& t : fTemporaries) t->Detach();
  if (m_hDC) DeleteDC();
}

BOOL CDC::Attach(HDC dc) {
  if (!dc) return FALSE;
  // One handle serves both roles after this. Code elsewhere compares the two members to decide
  // whether a call must be made twice.
  m_hDC = m_hAttribDC = dc;
  return TRUE;
}

HDC CDC::Detach() {
  HDC dc = m_hDC;
  m_hDC = m_hAttribDC = nullptr;
  return dc;
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  // The wrappers' destructors would delete the objects they name, so each must let go of its
  // handle before clear() destroys it.
  for (auto& t : fTemporaries) t->Detach();
  fTemporaries.clear();
  // Both members are null before the context goes, so a second DeleteDC answers FALSE and the
  // destructor does nothing more.
  HDC dc = Detach();
  return ::DeleteDC(dc);
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
  return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr));
}

// Selects once when both handles are equal. Otherwise the second call's result wins, so the answer
// is what the attribute context held before.
HGDIOBJ CDC::Select(HGDIOBJ object) {
  HGDIOBJ previous = nullptr;
  if (m_hDC != m_hAttribDC && m_hDC) previous = ::SelectObject(m_hDC, object);
  if (m_hAttribDC) previous = ::SelectObject(m_hAttribDC, object);
  return previous;
}

// Wraps a handle without taking it over. The caller's pointer stays valid while the vector grows,
// because the vector holds pointers to heap objects; it ends with DeleteDC or the destructor. A
// null handle gives a null pointer and no wrapper.
template <class T>
T* CDC::Temporary(HGDIOBJ object) {
  if (!object) return nullptr;
  auto wrapper = std::make_unique<T>();
  wrapper->m_hObject = object;
  T* raw = wrapper.get();
  fTemporaries.push_back(std::move(wrapper));
  return raw;
}

CFont* CDC::SelectObject(CFont* font) {
  return font ? Temporary<CFont>(Select(font->m_hObject)) : nullptr;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return bitmap ? Temporary<CBitmap>(Select(bitmap->m_hObject)) : nullptr;
}

UINT CDC::SetTextAlign(UINT align) {
  // The attribute context must follow the output context's alignment, but the value answered is
  // the output context's previous one.
  if (m_hDC != m_hAttribDC && m_hAttribDC) ::SetTextAlign(m_hAttribDC, align);
  return ::SetTextAlign(m_hDC, align);
}

CSize CDC::GetTextExtent(LPCSTR text, int length) const {
  SIZE size{0, 0};
  GetTextExtentPoint32A(m_hAttribDC, text, length, &size);
  return CSize(size.cx, size.cy);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY,
                     int sourceWidth, int sourceHeight, DWORD rop) {
  return ::StretchBlt(m_hDC, x, y, width, height, source ? source->m_hDC : nullptr, sourceX,
                      sourceY, sourceWidth, sourceHeight, rop);
}
