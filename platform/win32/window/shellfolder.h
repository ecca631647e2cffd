// The shell's folder dialog, answered headless from a queue of folders as
// message boxes are answered.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/window/winuser.h"

// The item of a chosen folder; freed with ILFree.
struct ITEMIDLIST;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;
using BFFCALLBACK = int (*)(HWND window, UINT message, LPARAM lParam, LPARAM data);

inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
inline constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;

struct BROWSEINFOW {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;
  LPWSTR pszDisplayName;  // MAX_PATH characters: the folder's own name
  LPCWSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};

// The next queued folder, or null (the user cancelled) when the queue is
// empty or holds an empty text.
PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* info);
// The folder's path into `path` (MAX_PATH characters).
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE item, LPWSTR path);
void ILFree(PIDLIST_ABSOLUTE item);

namespace kvwin {

struct BrowseRecord {
  HWND owner;
  std::u16string title;
  std::u16string answer;  // empty: cancelled
};
// Queues the folder the next dialog answers; an empty text cancels it.
void QueueBrowseFolder(const std::u16string& folder);
// Every dialog shown since the last reset, oldest first.
std::vector<BrowseRecord> BrowseRecords();
void ResetBrowseFolders();

}  // namespace kvwin
