// The font installer's list: fonts found in metric files of a folder and
// fonts installed in the printer's font file.
#include <cstring>
#include <string>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/fonts/fontinstaller.h"
#include "oem/oemui/fonts/fontmetrics.h"
#include "oem/oemui/fonts/mappedfile.h"
#include "platform/win32/base/filemap.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/file/findfile.h"
#include "platform/win32/window/messagebox.h"

namespace {

// A null on either side means no match, so an installed font, whose folder is null, matches no
// folder, not even an unset current one.
bool SameFolder(LPCWSTR a, LPCWSTR b) { return a && b && KvNameEquals(KvWide(a), KvWide(b)); }

}  // namespace

// The zero-filled block is one WCHAR longer than the text, and that spare unit is the terminator.
// Empty text still gives a block holding an empty string, so null means only that the allocation
// failed. The caller owns the result and releases it with LocalFree.
LPWSTR KvLocalWide(std::u16string_view text) {
  auto* out = static_cast<LPWSTR>(LocalAlloc(LPTR, (text.size() + 1) * sizeof(WCHAR)));
  if (out && !text.empty()) std::memcpy(out, text.data(), text.size() * sizeof(WCHAR));
  return out;
}

// Names are the list's key: a name already present is refused with null, whichever file it came
// from, and a new node goes to the end. With both folder and file null the font counts as
// installed; otherwise it is one found in a folder. The texts are copied, so the caller keeps its
// own.
FontNode* CFeatureRules::AddFontNode(FontInstallerContext* c, LPCWSTR folder, LPCWSTR file,
                                     LPCWSTR name, LPCWSTR cartridge) {
  if (!c || !name) return nullptr;
  FontNode** tail = &c->head;
  for (; *tail; tail = &(*tail)->next)
    if (KvNameEquals(KvWide((*tail)->name), KvWide(name))) return nullptr;
  auto* node = static_cast<FontNode*>(LocalAlloc(LPTR, sizeof(FontNode)));
  if (!node) return nullptr;
  node->name = KvLocalWide(KvWide(name));
  const bool installed = !folder && !file;
  if (!installed) {
    node->folder = KvLocalWide(KvWide(folder));
    node->file = KvLocalWide(KvWide(file));
  }
  if (cartridge) node->cartridge = KvLocalWide(KvWide(cartridge));
  // The node is linked only after this check, so the list cannot hold a node that lacks one of its
  // texts. The zero-filled allocation lets FreeFontNode handle a half-filled one.
  if (!node->name || (!installed && (!node->folder || !node->file)) ||
      (cartridge && !node->cartridge)) {
    FreeFontNode(node);
    return nullptr;
  }
  node->flags = installed ? kFontInInstalledList | kFontInstalled : kFontInAddList | kFontInFolder;
  *tail = node;
  return node;
}

void FreeFontNode(FontNode* node) {
  if (!node) return;
  // LocalFree accepts null, so texts that were not set need no test.
  for (LPWSTR text : {node->name, node->folder, node->file, node->cartridge}) LocalFree(text);
  LocalFree(node);
}

namespace {

FontNode* FindNode(FontInstallerContext* c, LPCWSTR name) {
  for (FontNode* n = c ? c->head : nullptr; n; n = n->next)
    if (KvNameEquals(KvWide(n->name), KvWide(name))) return n;
  return nullptr;
}

}  // namespace

void CFeatureRules::DeleteFontNode(FontInstallerContext* c, LPCWSTR name) {
  if (!c || !name) return;
  // The loop holds the address of the link rather than the node, so removing the head needs no
  // special case.
  for (FontNode** at = &c->head; *at; at = &(*at)->next) {
    if (!KvNameEquals(KvWide((*at)->name), KvWide(name))) continue;
    FontNode* gone = *at;
    *at = gone->next;
    // The name may be the node's own text, so it must not be read after this call. Names are
    // unique, so there is nothing further to look for.
    FreeFontNode(gone);
    return;
  }
}

// Adding back an installed font that was marked for removal only cancels that mark, as the font
// file still holds it. For example flags 0x10A0000 become 0x2080000, the value the node had when
// first listed.
BOOL CFeatureRules::MarkFontToAdd(FontInstallerContext* c, LPCWSTR name) {
  FontNode* n = FindNode(c, name);
  if (!n) return FALSE;
  if ((n->flags & kFontToRemove) && (n->flags & kFontInstalled))
    n->flags &= ~kFontToRemove;
  else
    n->flags |= kFontToInstall;
  n->flags = (n->flags & ~kFontInAddList) | kFontInInstalledList;
  return TRUE;
}

// An installed font keeps its node and is marked for the commit; one that was merely queued loses
// the queue mark instead.
BOOL CFeatureRules::MarkFontToRemove(FontInstallerContext* c, LPCWSTR name) {
  FontNode* n = FindNode(c, name);
  if (!n) return FALSE;
  n->flags &= ~kFontInInstalledList;
  if (n->flags & kFontInstalled) {
    n->flags |= kFontToRemove | kFontInAddList;
    return TRUE;
  }
  n->flags &= ~kFontToInstall;
  // A queued font from an earlier folder would belong to neither list once unqueued, so its node
  // is deleted. After that n is dangling and must not be touched.
  if (!SameFolder(n->folder, c->folder))
    DeleteFontNode(c, name);
  else
    n->flags |= kFontInAddList;
  return TRUE;
}

void CFeatureRules::SetFontFolder(FontInstallerContext* c, LPCWSTR folder) {
  if (!c || !folder) return;
  // The copy is made first, so a failed allocation leaves the old folder and the list as they
  // were.
  LPWSTR copy = KvLocalWide(KvWide(folder));
  if (!copy) return;
  LocalFree(c->folder);
  c->folder = copy;
  for (FontNode** at = &c->head; *at;) {
    FontNode* n = *at;
    if (n->folder && !SameFolder(n->folder, folder)) {
      // Fonts queued for installation outlive a change of folder because their nodes carry the
      // folder and file they come from. They only leave the list of fonts on offer.
      if (!(n->flags & (kFontInInstalledList | kFontToInstall))) {
        *at = n->next;
        // The link now leads to the following node, so the loop goes on without advancing.
        FreeFontNode(n);
        continue;
      }
      n->flags &= ~(kFontInAddList | kFontInFolder);
    }
    at = &n->next;
  }
}

void CFeatureRules::FreeFontList(FontInstallerContext* c) {
  if (!c) return;
  while (FontNode* n = c->head) {
    c->head = n->next;
    FreeFontNode(n);
  }
  LocalFree(c->fontFile);
  LocalFree(c->folder);
  // Clearing the pointers lets the context be filled again or freed a second time.
  c->fontFile = nullptr;
  c->folder = nullptr;
}

// Null means that the metrics hold no selection string for this printer's pdlType, which is how
// fonts of other printers are filtered out. The caller frees the result.
LPWSTR CFeatureRules::GetPfmDisplayName(FontInstallerContext*, const BYTE* pfm, size_t size) const {
  std::string name;
  if (!pfm || !kvfonts::PfmDisplayName(kvfonts::PfmReader(pfm, size), pdlType, &name))
    return nullptr;
  return KvLocalWide(kvfonts::AnsiTable::Current().Convert(name));
}

// Kind 1 treats the whole file as one font, kind 2 as a container with several. The result counts
// new nodes only, leaving out duplicates and fonts for another printer language.
int CFeatureRules::ReadFontFile(FontInstallerContext* c, LPCWSTR fileName, int kind) {
  if (!c || !c->folder || !fileName) return 0;
  const std::u16string path = KvWide(c->folder) + u"\\" + KvWide(fileName);
  const kvfonts::MappedFile file(path.c_str());
  if (!file.Data()) return 0;
  int added = 0;
  auto offer = [&](const BYTE* pfm, size_t size, LPCWSTR cartridge) {
    LPWSTR name = GetPfmDisplayName(c, pfm, size);
    if (!name) return;
    if (FontNode* n = AddFontNode(c, c->folder, fileName, name, cartridge)) {
      n->flags |= kind == 1 ? kFontFromPfm : kFontFromPcm;
      ++added;
    }
    LocalFree(name);
  };
  if (kind == 1) {
    offer(file.Data(), file.Size(), nullptr);
  } else if (kind == 2) {
    std::string title;
    std::vector<kvfonts::PcmMember> members;
    if (!kvfonts::ReadPcm(file.Data(), file.Size(), &title, &members)) return 0;
    const std::u16string wideTitle = kvfonts::AnsiTable::Current().Convert(title);
    for (const kvfonts::PcmMember& m : members)
      offer(file.Data() + m.offset, m.size, wideTitle.c_str());
  }
  return added;
}

int CFeatureRules::ScanFontFolder(FontInstallerContext* c) {
  if (!c || !c->folder) return 0;
  WCHAR saved[MAX_PATH] = {};
  // When the buffer is too small this returns the needed size, so only a length below MAX_PATH
  // means that the path was saved and can be restored.
  const DWORD savedLength = GetCurrentDirectoryW(MAX_PATH, saved);
  int added = 0;
  if (SetCurrentDirectoryW(c->folder)) {
    const char16_t* const extensions[] = {u"PFM", u"PCM"};
    for (int kind = 1; kind <= 2; ++kind) {
      const std::u16string pattern = KvWide(c->folder) + u"\\*." + extensions[kind - 1];
      WIN32_FIND_DATAW found{};
      HANDLE find = FindFirstFileW(pattern.c_str(), &found);
      // A folder without PFM files must still be searched for PCM files, so this moves on to the
      // next kind.
      if (find == INVALID_HANDLE_VALUE) continue;
      do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
          added += ReadFontFile(c, found.cFileName, kind);
      } while (FindNextFileW(find, &found));
      FindClose(find);
    }
    if (savedLength > 0 && savedLength < MAX_PATH) SetCurrentDirectoryW(saved);
  }
  if (added == 0) ShowFontMessage(kIdsFontNoFonts, nullptr, MB_ICONINFORMATION, nullptr);
  return added;
}

void CFeatureRules::ShowFontMessage(UINT id, LPCWSTR fallback, UINT icon, LPCWSTR argument) const {
  static const char16_t* const kFallbacks[][2] = {
      {u"1114", u"The folder \"%s\" cannot be opened."},
      {u"1115", u"No printer fonts for this printer were found in the folder."},
      {u"3149", u"The printer's font file could not be written."}};
  WCHAR text[kUiTextChars] = {};
  if (!LoadResString(id, text)) {
    const std::u16string key = KvFromUtf8(std::to_string(id));
    const char16_t* own = fallback;
    // The built-in text for a known id takes precedence over the caller's fallback.
    for (const auto& f : kFallbacks)
      if (key == f[0]) own = f[1];
    KvCopyWide(KvWide(own).substr(0, kUiTextChars - 1), text, kUiTextChars);
  }
  std::u16string message = KvWide(text);
  const size_t at = message.find(u"%s");
  // The argument is inserted as plain text, not through a format call, so percent signs in a
  // folder name appear unchanged.
  if (at != std::u16string::npos) message.replace(at, 2, KvWide(argument));
  WCHAR caption[kUiTextChars] = {};
  if (!LoadResString(kIdsFontInstaller, caption))
    KvCopyWide(u"DIMM Font Installer", caption, kUiTextChars);
  MessageBoxW(fontDialog, message.c_str(), caption, icon | MB_OK);
}
