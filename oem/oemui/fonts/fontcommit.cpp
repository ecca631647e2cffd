// The installed-font file: reading it into the font list, its path, and the
// commit that writes the installed fonts with their metrics.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/fonts/fontinstaller.h"
#include "oem/oemui/fonts/fontmetrics.h"
#include "oem/oemui/fonts/mappedfile.h"
#include "oem/oemui/fonts/ufffile.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/filemap.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/system/uuid.h"
#include "platform/win32/window/messagebox.h"

namespace {

// Keeps the printer's installed fonts in one UFF file, whose path is stored as printer data and
// must lie directly in the driver's unifont folder. ReadInstalledFonts turns the file's directory
// into list nodes. CommitFonts sorts the nodes by their flags, has the file rebuilt with the
// surviving entries plus blank slots, then appends name and metrics for the new fonts and fills
// their slots. These steps share the node list and fontFile in FontInstallerContext, and the size
// returned by the rebuild is the offset where appending starts.
constexpr char16_t kExternalFontFile[] = u"ExternalFontFile";
constexpr DWORD kMaxFontPathChars = 255;

using kvfonts::kDataHeaderSize;
using kvfonts::kUffEntrySize;
using kvfonts::kUffHeaderSize;
using kvfonts::PutU16;
using kvfonts::PutU32;
using kvfonts::RoundUp8;

// The folder of the printer driver's file, cut right after the backslash
// that follows "drivers" (found without regard to case), then "unifont";
// empty when the path has no such part.
std::u16string UnifontFolder(HANDLE printer) {
  // The first call only asks for the size. If it fails without setting needed, the zero is caught
  // by the size test below.
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_3W)) return {};
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) return {};
  const std::u16string path =
      KvWide(reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data())->pDriverPath);
  std::u16string lower = path;
  // Only ASCII letters are folded, one unit for one, so a position found in the lowered copy is
  // also valid in path.
  for (char16_t& ch : lower)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char16_t>(ch - 'A' + 'a');
  const size_t at = lower.find(u"drivers\\");
  if (at == std::u16string::npos) return {};
  // The path keeps its case: the host's file names are case-sensitive.
  return path.substr(0, at + 8) + u"unifont";
}

// The path's parts with "." and ".." resolved; false when ".." would leave
// the root.
bool PathParts(const std::u16string& path, std::vector<std::u16string>* parts) {
  parts->clear();
  size_t from = 0;
  // The comparison is <= so that an empty path or the text after a final separator still makes one
  // pass. With no separator left, to is the length and from ends one past it, which stops the
  // loop.
  while (from <= path.size()) {
    size_t to = path.find_first_of(u"\\/", from);
    if (to == std::u16string::npos) to = path.size();
    const std::u16string part = path.substr(from, to - from);
    if (part == u"..") {
      // The first part is the root and must stay: "C:\x\..\y" resolves to "C:" and "y", while
      // "C:\.." fails.
      if (parts->size() <= 1) return false;
      parts->pop_back();
    } else if (part != u"." && !(part.empty() && !parts->empty())) {
      parts->push_back(part);
    }
    from = to + 1;
  }
  return true;
}

// Whether `path` names a file directly in `folder`.
bool DirectlyIn(const std::u16string& path, const std::u16string& folder) {
  std::vector<std::u16string> file, dir;
  if (folder.empty() || !PathParts(path, &file) || !PathParts(folder, &dir)) return false;
  // The file must have exactly one part more than the folder. A path deeper in a subfolder is
  // refused, and so is the folder itself, with or without a trailing separator.
  if (file.size() != dir.size() + 1 || file.back().empty()) return false;
  for (size_t i = 0; i < dir.size(); ++i)
    if (!KvNameEquals(file[i], dir[i])) return false;
  return true;
}

// "ExternalFontFile" when it is a string within its buffer that names a
// file in the driver directory's "unifont" folder.
bool ReadFontFilePath(HANDLE printer, std::u16string* path) {
  // The zero fill matters: when the stored value lacks its terminator, the length found below runs
  // up to the returned size and the value is refused.
  WCHAR text[kMaxFontPathChars + 1] = {};
  DWORD type = 0, needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(kExternalFontFile), &type,
                      reinterpret_cast<LPBYTE>(text), sizeof text, &needed) != ERROR_SUCCESS)
    return false;
  if (type != REG_SZ || needed < sizeof(WCHAR) || needed % sizeof(WCHAR) || needed > sizeof text)
    return false;
  const size_t chars = needed / sizeof(WCHAR);
  const size_t length = KvWideLength(text);
  // The returned size has to include the terminator. "AB" stored in 6 bytes gives chars 3 and
  // length 2 and passes; stored in 4 bytes it gives 2 and 2 and fails.
  if (length >= chars || length == 0) return false;
  *path = std::u16string(text, length);
  return DirectlyIn(*path, UnifontFolder(printer));
}

// A whole file written at once, replacing what was there.
bool WriteWhole(LPCWSTR path, const std::vector<BYTE>& bytes) {
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  CloseHandle(file);
  return ok;
}

std::u16string NameOf(const FontNode* n) { return KvWide(n->name); }

// The metric bytes of a node to install: its PFM, or the cartridge member
// whose display name is the node's.
bool FindNodePfm(const CFeatureRules& rules, const FontNode* n, const kvfonts::MappedFile& file,
                 const BYTE** pfm, size_t* size) {
  // On success pfm points into the mapped file and is not a copy, so the mapping must outlive
  // every use of it.
  if (!file.Data()) return false;
  if (n->flags & kFontFromPfm) {
    *pfm = file.Data();
    *size = file.Size();
    return true;
  }
  std::string title;
  std::vector<kvfonts::PcmMember> members;
  if (!kvfonts::ReadPcm(file.Data(), file.Size(), &title, &members)) return false;
  // Display names from the metrics are code page strings, so the node's wide name is converted
  // once to the ANSI code page and compared as bytes. The first member that matches wins.
  const std::string wanted = KvToCodePage(GetACP(), NameOf(n));
  for (const kvfonts::PcmMember& m : members) {
    std::string name;
    if (kvfonts::PfmDisplayName(kvfonts::PfmReader(file.Data() + m.offset, m.size), rules.pdlType,
                                &name) &&
        name == wanted) {
      *pfm = file.Data() + m.offset;
      *size = m.size;
      return true;
    }
  }
  return false;
}

}  // namespace

// Returns TRUE even when the directory cannot be read; the list then simply gains no nodes. FALSE
// means that the path or the mapping was not available.
BOOL CFeatureRules::ReadInstalledFonts(FontInstallerContext* c) {
  if (!c || !c->param) return FALSE;
  std::u16string path;
  if (!ReadFontFilePath(c->param->hPrinter, &path)) return FALSE;
  // The copy is made before the old path is freed, so running out of memory leaves the context
  // unchanged. The path stays set even if mapping fails below, and CommitFonts then writes to it
  // instead of making a new name.
  LPWSTR kept = KvLocalWide(path);
  if (!kept) return FALSE;
  LocalFree(c->fontFile);
  c->fontFile = kept;
  const kvfonts::MappedFile file(path.c_str(), OPEN_ALWAYS);
  if (!file.Data()) return FALSE;
  std::vector<kvfonts::UffEntry> entries;
  if (kvfonts::ReadUffDirectory(file.Data(), file.Size(), &entries))
    for (const kvfonts::UffEntry& e : entries)
      AddFontNode(c, nullptr, nullptr, e.name.c_str(), nullptr);
  return TRUE;
}

// Picks a fresh UUID-based file name in the unifont folder and records it in the printer data and
// in the context. It does not create the file; CommitFonts has that done next.
BOOL CFeatureRules::CreateFontFileName(FontInstallerContext* c) {
  if (!c || !c->param) return FALSE;
  UUID id{};
  if (UuidCreate(&id) != RPC_S_OK) return FALSE;
  // Joins two bytes with the lower index as the low byte: 0x12, 0x34 prints as 3412.
  auto word = [&](int i) { return unsigned(id.Data4[i]) | unsigned(id.Data4[i + 1]) << 8; };
  char name[64];
  std::snprintf(name, sizeof name, "%lx-%04x-%04x-%04x-%04x%04x%04x.UFF",
                static_cast<unsigned long>(id.Data1), unsigned{id.Data2}, unsigned{id.Data3},
                word(0), word(2), word(4), word(6));
  const HANDLE printer = c->param->hPrinter;
  const std::u16string folder = UnifontFolder(printer);
  if (folder.empty()) return FALSE;
  // A failed create is still accepted when the folder turns out to exist, whatever error was
  // reported.
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS &&
      GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
    return FALSE;
  const std::u16string path = folder + u"\\" + KvFromUtf8(name);
  // The size counts the terminator, which ReadFontFilePath insists on. The context is updated only
  // after the printer has taken the value.
  if (SetPrinterDataW(printer, const_cast<LPWSTR>(kExternalFontFile), REG_SZ,
                      reinterpret_cast<LPBYTE>(const_cast<char16_t*>(path.c_str())),
                      static_cast<DWORD>((path.size() + 1) * sizeof(WCHAR))) != ERROR_SUCCESS)
    return FALSE;
  LPWSTR kept = KvLocalWide(path);
  if (!kept) return FALSE;
  LocalFree(c->fontFile);
  c->fontFile = kept;
  return TRUE;
}

// Used when no installed font stays. Writes a header and newFonts zeroed slots and returns the
// file size, or 0 on failure. With newFonts 0 this leaves a header alone, which is how removing
// the last font ends.
DWORD CFeatureRules::CreateFontFile(FontInstallerContext* c, DWORD newFonts) {
  if (!c || !c->fontFile) return 0;
  std::vector<BYTE> bytes(kUffHeaderSize + kUffEntrySize * newFonts, 0);
  kvfonts::PutUffHeader(&bytes, newFonts, 0, 0);
  return WriteWhole(c->fontFile, bytes) ? static_cast<DWORD>(bytes.size()) : 0;
}

// Rebuilds the file as header, k kept entries, newFonts blank slots, then the kept fonts' data,
// and returns its size or 0. It also frees the installed nodes in the list, so callers must not
// hold pointers to them.
DWORD CFeatureRules::RewriteFontFile(FontInstallerContext* c, DWORD newFonts, DWORD) {
  if (!c || !c->fontFile) return 0;
  std::vector<BYTE> old;
  std::vector<kvfonts::UffEntry> entries;
  {
    // The bytes are copied out within this block because the same path is truncated and written
    // again at the end.
    const kvfonts::MappedFile file(c->fontFile);
    if (!file.Data() || !kvfonts::ReadUffDirectory(file.Data(), file.Size(), &entries)) return 0;
    old.assign(file.Data(), file.Data() + file.Size());
  }
  if (old.size() < kUffHeaderSize) old.resize(kUffHeaderSize, 0);
  // The entries still installed, in the old order.
  std::vector<const kvfonts::UffEntry*> kept;
  // An entry survives only if a node of the same name is installed, still in the installed list
  // and not marked for installing. This has to run before the loop below frees those nodes.
  for (const kvfonts::UffEntry& e : entries) {
    bool listed = false;
    for (const FontNode* n = c->head; n && !listed; n = n->next)
      listed = (n->flags & kFontInstalled) && (n->flags & kFontInInstalledList) &&
               !(n->flags & kFontToInstall) && KvNameEquals(NameOf(n), e.name);
    if (listed) kept.push_back(&e);
  }
  // Only the fonts to add stay in the list.
  for (FontNode** at = &c->head; *at;) {
    FontNode* n = *at;
    if (n->flags & kFontInstalled) {
      *at = n->next;
      FreeFontNode(n);
    } else {
      at = &n->next;
    }
  }
  const DWORD k = static_cast<DWORD>(kept.size());
  std::vector<BYTE> out(old.begin(), old.begin() + kUffHeaderSize);
  uint32_t glyphs = 0, variables = 0;
  for (const auto* e : kept) {
    glyphs += e->blockAt[1] != 0;
    variables += e->blockAt[2] != 0;
  }
  kvfonts::PutUffHeader(&out, k + newFonts, glyphs, variables);
  // Slots for the new fonts are reserved before any data is appended; adding them later would
  // shift every offset already stored.
  out.resize(kUffHeaderSize + kUffEntrySize * (k + newFonts), 0);
  // Copies a piece of the old file to the end of the new one and returns its new offset, which
  // replaces the old offset in the entry.
  auto append = [&](size_t from, size_t bytes) {
    const size_t at = out.size();
    out.insert(out.end(), old.begin() + from, old.begin() + from + bytes);
    return static_cast<uint32_t>(at);
  };
  for (DWORD i = 0; i < k; ++i) {
    const kvfonts::UffEntry& e = *kept[i];
    const size_t slot = kUffHeaderSize + kUffEntrySize * i;
    // The entry is copied whole so that fields not handled here survive; then its index and its
    // offsets are overwritten. If entries 0 and 2 of three are kept, the latter becomes index 1.
    std::memcpy(out.data() + slot, old.data() + e.at, kUffEntrySize);
    PutU16(&out, slot + 6, static_cast<uint16_t>(i));
    PutU32(&out, slot + 16, append(e.nameAt, e.nameBytes));
    // A zero offset means that the part is absent and must stay zero, as a patched one would point
    // at data the font does not have.
    if (e.cartridgeAt) PutU32(&out, slot + 20, append(e.cartridgeAt, e.cartridgeBytes));
    for (int b = 0; b < 3; ++b)
      if (e.blockAt[b]) PutU32(&out, slot + 24 + 4 * b, append(e.blockAt[b], e.blockBytes[b]));
    out.push_back(0);
  }
  return WriteWhole(c->fontFile, out) ? static_cast<DWORD>(out.size()) : 0;
}

// Appends to out without clearing it and returns the number of bytes added, or 0 when an argument
// is missing.
DWORD CFeatureRules::BuildUfm(FontInstallerContext*, const FontNode* node, std::vector<BYTE>* out,
                              const BYTE* pfm, size_t size) const {
  if (!node || !out || !pfm) return 0;
  const std::vector<BYTE> ufm = kvfonts::BuildUfm(kvfonts::PfmReader(pfm, size), pdlType,
                                                  kvfonts::AnsiTable::Current(), NameOf(node));
  out->insert(out->end(), ufm.begin(), ufm.end());
  return static_cast<DWORD>(ufm.size());
}

// Flags must be final before this call, since it frees the nodes that are neither to be installed
// nor in the installed list. With nothing added or removed, the file is left untouched.
BOOL CFeatureRules::CommitFonts(FontInstallerContext* c) {
  if (!c || !c->param) return FALSE;
  DWORD added = 0, kept = 0, removed = 0;
  for (FontNode** at = &c->head; *at;) {
    FontNode* n = *at;
    if (n->flags & kFontToInstall) {
      ++added;
    } else if (n->flags & kFontInInstalledList) {
      ++kept;
    } else {
      // Nodes that were merely listed are dropped as well, but only those marked for removal count
      // as a reason to rewrite the file.
      removed += (n->flags & kFontToRemove) != 0;
      *at = n->next;
      FreeFontNode(n);
      continue;
    }
    at = &n->next;
  }
  if (added == 0 && removed == 0) return TRUE;
  auto failed = [&] {
    ShowFontMessage(kIdsFontFileFailed, nullptr, MB_ICONERROR, nullptr);
    return FALSE;
  };
  if (!c->fontFile && !CreateFontFileName(c)) return failed();
  // Rewriting keeps only the entries still in the file, so the count of
  // kept fonts is what the file holds afterwards.
  DWORD written = kept ? RewriteFontFile(c, added, kept) : CreateFontFile(c, added);
  if (written == 0) return failed();
  // A pure removal is finished here, because the rebuild has already left out the removed entries.
  if (added == 0) return TRUE;
  HANDLE file = CreateFileW(c->fontFile, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return failed();
  std::vector<BYTE> header(kUffHeaderSize, 0);
  DWORD read = 0;
  if (!ReadFile(file, header.data(), kUffHeaderSize, &read, nullptr) || read != kUffHeaderSize) {
    CloseHandle(file);
    return failed();
  }
  // The count is read back, low byte first, because the rebuild may have found fewer entries than
  // the list had kept nodes. With 5 in the header and 2 added, the new fonts start at slot 3.
  uint32_t fonts = header[12] | header[13] << 8 | header[14] << 16 | uint32_t(header[15]) << 24;
  const DWORD firstNew = fonts - added;
  DWORD slot = firstNew;
  BOOL ok = TRUE;
  for (const FontNode* n = c->head; n; n = n->next) {
    if (!(n->flags & kFontToInstall)) continue;
    const std::u16string path = KvWide(n->folder) + u"\\" + KvWide(n->file);
    const kvfonts::MappedFile metrics(path.c_str());
    const BYTE* pfm = nullptr;
    size_t pfmSize = 0;
    std::vector<BYTE> ufm;
    if (FindNodePfm(*this, n, metrics, &pfm, &pfmSize)) BuildUfm(c, n, &ufm, pfm, pfmSize);
    if (ufm.empty()) {
      // Neither the metrics nor the record: the font leaves the file and
      // the next one takes its slot.
      --fonts;
      continue;
    }
    const std::u16string name = NameOf(n);
    // Name and data each start on a multiple of 8. With written at 1001 and a 5-character name,
    // the name starts at 1008, its 12 bytes end at 1020 and the data starts at 1024. The extra
    // byte in end matches the zero byte that RewriteFontFile puts after each font.
    const size_t nameAt = RoundUp8(written);
    const size_t dataAt = RoundUp8(nameAt + 2 * (name.size() + 1));
    const size_t end = dataAt + kDataHeaderSize + ufm.size() + 1;
    // A mapping larger than the file extends it, so each font needs a new mapping of the grown
    // size. The view starts at 0 because both the slot near the front and the record at the end
    // are written through it.
    HANDLE mapping =
        CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(end), nullptr);
    BYTE* view =
        mapping ? static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0)) : nullptr;
    if (!view) {
      if (mapping) CloseHandle(mapping);
      CloseHandle(file);
      return FALSE;
    }
    // Zero filling supplies the name's terminator, the padding before the data and the closing
    // byte.
    std::vector<BYTE> record(end - nameAt, 0);
    for (size_t i = 0; i < name.size(); ++i) PutU16(&record, 2 * i, name[i]);
    const size_t d = dataAt - nameAt;
    std::memcpy(record.data() + d, "DUFM", 4);
    PutU16(&record, d + 4, kDataHeaderSize);
    PutU16(&record, d + 6, static_cast<uint16_t>(slot));
    PutU32(&record, d + 8, static_cast<uint32_t>(ufm.size()));
    std::memcpy(record.data() + d + kDataHeaderSize, ufm.data(), ufm.size());
    std::memset(view + written, 0, nameAt - written);
    std::memcpy(view + nameAt, record.data(), record.size());
    std::vector<BYTE> entry(kUffEntrySize, 0);
    std::memcpy(entry.data(), "FREC", 4);
    PutU16(&entry, 4, kUffEntrySize);
    PutU16(&entry, 6, static_cast<uint16_t>(slot));
    PutU16(&entry, 10, 1);
    std::memcpy(entry.data() + 12, "KVFI", 4);
    // Both offsets count from the start of the file, not from the record.
    PutU32(&entry, 16, static_cast<uint32_t>(nameAt));
    PutU32(&entry, 24, static_cast<uint32_t>(dataAt));
    std::memcpy(view + kUffHeaderSize + kUffEntrySize * slot, entry.data(), kUffEntrySize);
    // The view and mapping are closed before the next round extends the file and before
    // SetEndOfFile, which Windows refuses if it would cut into a mapped section.
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    written = static_cast<DWORD>(end);
    ++slot;
  }
  // The header counts the fonts written; nothing lies past the last record.
  auto u32 = [&](size_t at) {
    return header[at] | header[at + 1] << 8 | header[at + 2] << 16 | uint32_t(header[at + 3]) << 24;
  };
  // Passes the two counts already in the header back unchanged, so only the font count is
  // corrected. If one of 2 new fonts after 3 kept ones was skipped, it becomes 4 and the last
  // reserved slot stays blank and uncounted.
  kvfonts::PutUffHeader(&header, fonts, u32(16), u32(20));
  DWORD done = 0;
  // Reading the header moved the file pointer, so it is set back to 0 before the rewrite, then to
  // the end of the last record, where the file is cut.
  if (ok)
    ok = SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 &&
         WriteFile(file, header.data(), kUffHeaderSize, &done, nullptr) && done == kUffHeaderSize &&
         SetFilePointer(file, static_cast<LONG>(written), nullptr, FILE_BEGIN) == written &&
         SetEndOfFile(file);
  CloseHandle(file);
  return ok ? TRUE : failed();
}
