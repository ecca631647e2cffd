// The shell's folder dialog, answered from a queue.
#include "platform/win32/window/shellfolder.h"

#include <deque>
#include <mutex>

#include "platform/win32/base/wstr.h"

// Answers folder dialogs without showing one. Each call takes the front of the queue, records it
// with owner and title, and returns the path in a heap item that the caller reads with
// SHGetPathFromIDListW and must release with ILFree. Queue and records share one mutex.
struct ITEMIDLIST {
  std::u16string path;
};

namespace {

struct Browse {
  std::mutex lock;
  std::deque<std::u16string> queue;
  std::vector<kvwin::BrowseRecord> records;
};

Browse& TheBrowse() {
  // Not deleted, so it can still be used while other statics are destroyed at exit.
  static Browse* browse = new Browse;
  return *browse;
}

}  // namespace

PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* info) {
  if (!info) return nullptr;
  Browse& b = TheBrowse();
  std::u16string answer;
  {
    std::lock_guard<std::mutex> hold(b.lock);
    // An empty queue leaves `answer` empty, which is recorded and then returned as a cancel.
    if (!b.queue.empty()) {
      answer = b.queue.front();
      b.queue.pop_front();
    }
    b.records.push_back({info->hwndOwner, KvWide(info->lpszTitle), answer});
  }
  if (answer.empty()) return nullptr;
  if (info->pszDisplayName) {
    const size_t slash = answer.find_last_of(u"\\/");
    // C:\data\maps gives maps; a path without a separator is its own name.
    const std::u16string name = slash == std::u16string::npos ? answer : answer.substr(slash + 1);
    KvCopyWide(name.substr(0, MAX_PATH - 1), info->pszDisplayName, MAX_PATH);
  }
  return new ITEMIDLIST{answer};
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE item, LPWSTR path) {
  if (!item || !path || item->path.size() >= MAX_PATH) return FALSE;
  return KvCopyWide(item->path, path, MAX_PATH);
}

void ILFree(PIDLIST_ABSOLUTE item) { delete item; }

namespace kvwin {

void QueueBrowseFolder(const std::u16string& folder) {
  Browse& b = TheBrowse();
  std::lock_guard<std::mutex> hold(b.lock);
  b.queue.push_back(folder);
}

std::vector<BrowseRecord> BrowseRecords() {
  Browse& b = TheBrowse();
  std::lock_guard<std::mutex> hold(b.lock);
  return b.records;
}

void ResetBrowseFolders() {
  Browse& b = TheBrowse();
  std::lock_guard<std::mutex> hold(b.lock);
  b.queue.clear();
  b.records.clear();
}

}  // namespace kvwin
