// The common property-sheet library of the stand-in layer.
#include "platform/win32/window/compstui.h"

#include <mutex>

namespace {

struct SheetState {
  std::mutex fMutex;
  std::function<LONG(PROPSHEETUI_INFO&)> fUser;
  KvSheetRecord fLast;
};

SheetState& State() {
  static SheetState* state = new SheetState();
  return *state;
}

struct Sheet {
  KvSheetRecord fRecord;
  LONG_PTR fResult = CPSUI_CANCEL;
};

LONG_PTR Callback(HANDLE handle, UINT function, LPARAM first, LPARAM second) {
  auto* sheet = static_cast<Sheet*>(handle);
  if (!sheet) return 0;
  sheet->fRecord.calls.push_back({function, first, second});
  switch (function) {
    case CPSFUNC_ADD_PROPSHEETPAGEW:
      if (first) sheet->fRecord.pages.push_back(*reinterpret_cast<const PROPSHEETPAGEW*>(first));
      return static_cast<LONG_PTR>(sheet->fRecord.pages.size());
    case CPSFUNC_SET_RESULT:
      sheet->fResult = second;
      return 1;
    case CPSFUNC_SET_HSTARTPAGE:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

void KvSetSheetUser(std::function<LONG(PROPSHEETUI_INFO& info)> user) {
  std::lock_guard<std::mutex> lock(State().fMutex);
  State().fUser = std::move(user);
}

KvSheetRecord KvLastSheet() {
  std::lock_guard<std::mutex> lock(State().fMutex);
  return State().fLast;
}

LONG CommonPropertySheetUIW(HWND parent, PFNPROPSHEETUI function, LPARAM param, LPDWORD result) {
  if (result) *result = static_cast<DWORD>(CPSUI_CANCEL);
  if (!function) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERR_CPSUI_GETLASTERROR;
  }
  Sheet sheet;
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof info;
  info.Version = 0x0100;
  info.hComPropSheet = &sheet;
  info.pfnComPropSheet = Callback;
  info.lParamInit = param;
  auto call = [&](WORD reason, LPARAM arg) {
    info.Reason = reason;
    sheet.fRecord.reasons.push_back(reason);
    return function(&info, arg);
  };
  auto finish = [&](LONG answer) {
    std::lock_guard<std::mutex> lock(State().fMutex);
    State().fLast = sheet.fRecord;
    return answer;
  };
  if (call(PROPSHEETUI_REASON_INIT, param) <= 0) {
    call(PROPSHEETUI_REASON_DESTROY, 0);
    return finish(ERR_CPSUI_GETLASTERROR);
  }
  PROPSHEETUI_INFO_HEADER header{};
  header.cbSize = sizeof header;
  header.hWndParent = parent;
  call(PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header));
  sheet.fRecord.header = header;
  std::function<LONG(PROPSHEETUI_INFO&)> user;
  {
    std::lock_guard<std::mutex> lock(State().fMutex);
    user = State().fUser;
  }
  const LONG answer = user ? user(info) : CPSUI_OK;
  SETRESULT_INFO set{sizeof(SETRESULT_INFO), 0, &sheet, answer};
  call(PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&set));
  call(PROPSHEETUI_REASON_DESTROY, answer == CPSUI_OK ? 1 : 0);
  if (result) *result = static_cast<DWORD>(answer);
  return finish(1);
}
