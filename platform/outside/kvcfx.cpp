/*
 * Serves a printer's prepared settings from a text file through C entry points that work as a
 * session. A start call loads the file into one shared state, calls in between move a current
 * context and read or change entries in memory, and the matching end call drops them, an export
 * first writing them back. Names are resolved against the current context before the whole store.
 * Apart from the two text converters, the entry points return 1 for success and 0 for a refusal.
 */
#include "platform/outside/kvcfx.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// hasText separates a feature with an empty text ("path =") from one that has only attribute
// lines. CFXGet answers the first with "" and refuses the second, and Save writes no text line for
// the second.
struct Feature {
  std::u16string text;
  bool hasText = false;
  std::map<std::u16string, std::u16string> attributes;
};

// Paths in the file's order of first appearance.
struct Config {
  // The map sorts by path, so this list alone remembers the file's order, which Save and ListOf
  // follow. Both must hold the same paths, because Save looks up each listed path with at(), which
  // throws on a missing one. Add features through At only.
  std::vector<std::u16string> order;
  std::map<std::u16string, Feature> features;
  Feature& At(const std::u16string& path) {
    auto [it, added] = features.try_emplace(path);
    if (added) order.push_back(path);
    return it->second;
  }
};

// Reading and exporting share the printer, config and current context, so starting either one
// reloads the config and clears the context for both.
struct State {
  std::string folder;
  bool reading = false;
  bool exporting = false;
  std::u16string printer;
  Config config;
  // Held without a trailing '/', since lookups append "/" and a name to it. Empty means that no
  // context is set.
  std::u16string current;
};

State& S() {
  static State state;
  return state;
}

std::u16string FromUtf8(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start one.
    // Below, 0x7F >> n keeps the payload bits: for C3 A9, n is 2, C3 & 1F is 3, and (3 << 6) | 29
    // gives U+00E9.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      ++i;
    } else {
      cp = n == 1 ? c : c & (0x7F >> n);
      bool ok = true;
      for (size_t k = 1; k < n; ++k) {
        auto d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) ok = false;
        cp = (cp << 6) | (d & 0x3F);
      }
      if (!ok || cp > 0x10FFFF) cp = 0xFFFD;
      // After a bad continuation byte only the lead byte is passed over, so a valid character that
      // starts inside the broken sequence is still decoded.
      i += ok ? n : 1;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string ToUtf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] < 0xE000) {
      // Joins a surrogate pair and steps over its second half: D83D DE00 gives 10000 + (3D << 10)
      // + 200 = 1F600. A lone surrogate falls through to the three-byte form, which FromUtf8 turns
      // back into the same unit.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// Dropping '\r' as well lets files with CRLF line ends load, because the stream is opened in
// binary mode and getline leaves the '\r' in place.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

std::u16string Text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

// Copies at most the library's limit and a terminator; a longer text is
// refused, never cut.
int32_t Copy(char16_t* out, const std::u16string& text, size_t limit) {
  if (!out || text.size() > limit) return 0;
  text.copy(out, text.size());
  out[text.size()] = 0;
  return 1;
}

// A file that cannot be opened yields an empty Config and no error, so a session can start for a
// printer that has no settings yet.
Config Load(const std::u16string& printer) {
  Config config;
  std::ifstream in(KvCfxFileOf(printer), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    // The first '=' splits the line, so a text may itself contain '='. The " @" is searched for on
    // the left side only, so it may also occur in a text.
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    std::string left = Trim(t.substr(0, eq));
    std::u16string text = FromUtf8(Trim(t.substr(eq + 1)));
    std::u16string name;
    size_t at = left.find(" @");
    if (at != std::string::npos) {
      name = FromUtf8(Trim(left.substr(at + 2)));
      left = Trim(left.substr(0, at));
      if (name.empty()) continue;
    }
    std::u16string path = FromUtf8(left);
    if (path.empty() || path.size() > kCfxValueChars || name.size() > kCfxValueChars ||
        text.size() > kCfxValueChars) {
      continue;
    }
    // A repeated path overwrites its text but keeps the position of its first appearance, as At
    // adds to the order only once.
    Feature& f = config.At(path);
    if (at != std::string::npos) {
      f.attributes[name] = text;
    } else {
      f.text = text;
      f.hasText = true;
    }
  }
  return config;
}

bool Save(const std::u16string& printer, const Config& config) {
  // The whole content is built before the file is opened, since opening truncates it. Only entries
  // held in Config are written: comment lines and lines that Load skipped do not survive an
  // export. Attributes come out sorted by name after their feature's text.
  std::ostringstream out;
  for (const auto& path : config.order) {
    const Feature& f = config.features.at(path);
    if (f.hasText) out << ToUtf8(path) << " = " << ToUtf8(f.text) << '\n';
    for (const auto& [name, text] : f.attributes) {
      out << ToUtf8(path) << " @" << ToUtf8(name) << " = " << ToUtf8(text) << '\n';
    }
  }
  std::ofstream file(KvCfxFileOf(printer), std::ios::binary | std::ios::trunc);
  file << out.str();
  return static_cast<bool>(file);
}

// Folds only A to Z; other letters must match exactly. The length never changes.
std::u16string Lower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

bool SameName(const std::u16string& a, const std::u16string& b) { return Lower(a) == Lower(b); }

std::u16string ContextOf(const std::u16string& path) {
  size_t slash = path.rfind(u'/');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

// The stored path equal to `path` ignoring case; null when none is.
const std::u16string* FindPath(const Config& config, const std::u16string& path) {
  // An exact match wins over one that differs in case; among the latter, the first in file order
  // is taken. The pointer refers into config, so copy the path before adding features or replacing
  // the config.
  auto exact = config.features.find(path);
  if (exact != config.features.end()) return &exact->first;
  for (const auto& p : config.order)
    if (SameName(p, path)) return &p;
  return nullptr;
}

bool HasContext(const Config& config, const std::u16string& context) {
  for (const auto& p : config.order)
    if (SameName(ContextOf(p), context)) return true;
  return false;
}

// A name below the current context ("Orientation" in "printing"), or a
// path of its own ("printing/Orientation"): the stored path it names.
const std::u16string* Resolve(const State& s, const std::u16string& name) {
  // With "printing" current, "Orientation" is tried as "printing/Orientation" first and then as a
  // whole path. A name containing '/' is never tried below the current context.
  if (!s.current.empty() && name.find(u'/') == std::u16string::npos) {
    if (const auto* p = FindPath(s.config, s.current + u"/" + name)) return p;
  }
  return FindPath(s.config, name);
}

// The feature names whose context is `context`, joined by ','.
std::u16string ListOf(const Config& config, const std::u16string& context) {
  std::u16string out;
  for (const auto& path : config.order) {
    if (!SameName(ContextOf(path), context)) continue;
    std::u16string name = path.substr(context.size() + 1);
    size_t grow = name.size() + (out.empty() ? 0 : 1);
    // The list ends before the first name that would pass the limit, so no name is cut in half.
    // The separator counts from the second name on: "Orientation" takes 11 characters, and adding
    // "Duplex" takes 7 more.
    if (out.size() + grow > kCfxListChars) break;
    if (!out.empty()) out += u',';
    out += name;
  }
  return out;
}

bool Open() { return S().reading || S().exporting; }

}  // namespace

void KvCfxSetFolder(const std::string& folder) { S().folder = folder; }

std::string KvCfxFileOf(const std::u16string& printer) {
  std::string folder = S().folder;
  if (folder.empty()) {
    const char* env = std::getenv("KV_CFX_DIR");
    // An empty KV_CFX_DIR counts as unset. The variable is read on each call while no folder has
    // been set.
    folder = env && *env ? env : ".";
  }
  static const char* hex = "0123456789ABCDEF";
  std::string name;
  for (char16_t c : printer) {
    // '%' is not a plain character, so it is escaped too and a literal "%002F" in a name cannot be
    // confused with an escaped '/'. "Lab/2" becomes "Lab%002F2.cfx", with four hex digits per
    // UTF-16 unit.
    bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                 c == u'-' || c == u'_';
    if (plain) {
      name += static_cast<char>(c);
    } else {
      name += '%';
      for (int shift = 12; shift >= 0; shift -= 4) name += hex[(c >> shift) & 15];
    }
  }
  return folder + "/" + name + ".cfx";
}

extern "C" {

// The third and fourth arguments are ignored. Success does not mean that the printer has a file:
// the store may simply be empty.
int32_t CFXStartConfig(const char16_t* printer, int32_t mode, const char16_t*, int32_t) {
  State& s = S();
  if (!printer || !*printer || (mode != 0 && mode != 3)) return 0;
  s.printer = printer;
  s.config = Load(s.printer);
  s.current.clear();
  s.reading = true;
  return 1;
}

int32_t CFXStartExport(const char16_t* printer, const char16_t*, int32_t) {
  State& s = S();
  if (!printer || !*printer) return 0;
  s.printer = printer;
  // The existing entries are loaded first because CFXEndExport rewrites the whole file; without
  // this, an export would erase every setting it did not set itself.
  s.config = Load(s.printer);
  s.current.clear();
  s.exporting = true;
  return 1;
}

int32_t CFXEndConfig() {
  State& s = S();
  if (!s.reading) return 0;
  s.reading = false;
  s.config = Config();
  s.current.clear();
  return 1;
}

// Nothing reaches the disk before this call. The save must come before the config is cleared, and
// the session ends even when saving fails, so a retry needs a new CFXStartExport.
int32_t CFXEndExport() {
  State& s = S();
  if (!s.exporting) return 0;
  s.exporting = false;
  bool saved = Save(s.printer, s.config);
  s.config = Config();
  s.current.clear();
  return saved ? 1 : 0;
}

int32_t CFXSetContext(const char16_t* path) {
  State& s = S();
  if (!Open() || !path) return 0;
  std::u16string p = path;
  while (!p.empty() && p.back() == u'/') p.pop_back();
  if (p.empty()) return 0;
  // Taking the stored path gives the context the file's spelling whatever case the caller used. A
  // refused call leaves the previous context in place.
  if (const auto* stored = FindPath(s.config, p)) {
    s.current = *stored;
    return 1;
  }
  // A context with features, or a top context of the store ("printing").
  if (HasContext(s.config, p) || p.find(u'/') == std::u16string::npos) {
    s.current = p;
    return 1;
  }
  return 0;
}

int32_t CFXSetContextRelative(const char16_t* feature) {
  State& s = S();
  if (!Open() || !feature || !*feature || s.current.empty()) return 0;
  // Steps build on each other: from "printing", the feature "Orientation" makes
  // "printing/Orientation" current, and the next call looks below that.
  const std::u16string below = s.current + u"/" + feature;
  if (!FindPath(s.config, below) && !HasContext(s.config, below)) return 0;
  s.current = below;
  return 1;
}

// "factory/<context>/" is the file's factory lines of the context, or the
// context itself when the file has none; "current/<context>/" is the
// context itself, so what an export sets is what the next import reads.
int32_t CFXSetContextPRV(const char16_t* path) {
  State& s = S();
  if (!Open() || !path) return 0;
  std::u16string p = path;
  while (!p.empty() && p.back() == u'/') p.pop_back();
  const size_t slash = p.find(u'/');
  // Requires a context after the first '/', so "factory" and "factory/" are refused. Everything
  // after that slash is the context, further slashes included.
  if (slash == std::u16string::npos || slash + 1 >= p.size()) return 0;
  const std::u16string kind = Lower(p.substr(0, slash)), context = p.substr(slash + 1);
  if (kind == u"factory") {
    s.current = HasContext(s.config, p) ? p : context;
  } else if (kind == u"current") {
    s.current = context;
  } else {
    return 0;
  }
  return 1;
}

// Returns the context as resolved, not as it was passed in: after "current/printing/" the answer
// is "printing".
int32_t CFXGetContextPRV(char16_t* path) {
  return Open() ? Copy(path, S().current, kCfxValueChars) : 0;
}

int32_t CFXGet(const char16_t* path, char16_t* value) {
  State& s = S();
  if (!s.reading) return 0;
  // A null path asks for the text of the current context itself, which works only when that
  // context is a stored feature.
  const std::u16string* stored = path ? Resolve(s, path) : FindPath(s.config, s.current);
  if (!stored) return 0;
  const Feature& f = s.config.features.at(*stored);
  return f.hasText ? Copy(value, f.text, kCfxValueChars) : 0;
}

int32_t CFXSetExport(const char16_t* path, const char16_t* text) {
  State& s = S();
  std::u16string p = Text(path), t = Text(text);
  // '=', '@' and line breaks are what Load splits entries on, so a path containing them would be
  // read back differently. A text may hold '=' and '@', but not a line break.
  if (!s.exporting || p.empty() || p.size() > kCfxValueChars || t.size() > kCfxValueChars ||
      p.find_first_of(u"=\n\r@") != std::u16string::npos ||
      t.find_first_of(u"\n\r") != std::u16string::npos) {
    return 0;
  }
  // A bare name goes into the current context.
  if (p.find(u'/') == std::u16string::npos && !s.current.empty()) p = s.current + u"/" + p;
  // Checked again because the context lengthens the path: "printing/" and a 250-character name
  // make 259, and Load would skip such a line.
  if (p.size() > kCfxValueChars) return 0;
  // Reusing the stored spelling makes "printing/orientation" update an existing
  // "printing/Orientation" instead of adding a second entry that differs only in case.
  if (const auto* stored = FindPath(s.config, p)) p = *stored;
  Feature& f = s.config.At(p);
  f.text = t;
  f.hasText = true;
  return 1;
}

int32_t CFXGetNamedFeatureAttribute(const char16_t* path, const char16_t* name, char16_t* value) {
  State& s = S();
  if (!s.reading || !path || !name) return 0;
  const std::u16string* stored = Resolve(s, path);
  if (!stored) return 0;
  for (const auto& [attribute, text] : s.config.features.at(*stored).attributes)
    if (SameName(attribute, name)) return Copy(value, text, kCfxValueChars);
  return 0;
}

int32_t CFXEnumFeatures(const char16_t* context, char16_t* list) {
  State& s = S();
  if (!Open() || !context || !list) return 0;
  const std::u16string arg = context;
  // A bare name that is no context of its own is taken as a feature below the current context:
  // with "printing" current, "Orientation" lists what lies under "printing/Orientation".
  if (arg.empty() || (!s.current.empty() && arg.find(u'/') == std::u16string::npos &&
                      !HasContext(s.config, arg))) {
    // Below the current context, or below one of its features.
    const std::u16string out = ListOf(s.config, arg.empty() ? s.current : s.current + u"/" + arg);
    return Copy(list, out.empty() ? std::u16string(kCfxNoFeatures) : out, kCfxListChars);
  }
  // A context below the current one is preferred to a context of the same name at the top.
  if (!s.current.empty() && HasContext(s.config, s.current + u"/" + arg))
    return Copy(list, ListOf(s.config, s.current + u"/" + arg), kCfxListChars);
  return Copy(list, ListOf(s.config, arg), kCfxListChars);
}

// Takes the first name off the caller's list in place, so calling it until it returns 0 walks the
// list: "Orientation,Duplex" gives "Orientation" and leaves "Duplex", then gives "Duplex" and
// leaves "". The list is consumed; keep a copy if it is needed again.
int32_t CFXEnumListToken(char16_t* token, char16_t* list) {
  if (!token || !list || !*list) return 0;
  std::u16string rest = list;
  size_t comma = rest.find(u',');
  std::u16string first = rest.substr(0, comma);
  rest = comma == std::u16string::npos ? std::u16string() : rest.substr(comma + 1);
  // A token over the limit is refused before the list is changed.
  if (!Copy(token, first, kCfxValueChars)) return 0;
  rest.copy(list, rest.size());
  list[rest.size()] = 0;
  return 1;
}

char16_t* CFXCharToWide(char16_t* destination, const char* source) {
  if (!destination) return nullptr;
  size_t i = 0;
  // The unsigned cast prevents sign extension: byte E9 becomes 00E9, not FFE9. A null source gives
  // an empty text. The destination must hold the source's length plus a terminator.
  for (; source && source[i]; ++i) destination[i] = static_cast<unsigned char>(source[i]);
  destination[i] = 0;
  return destination;
}

// Characters beyond the 8-bit range become '?'.
int32_t CFXWideToChar(char* destination, const char16_t* source) {
  if (!destination) return 0;
  size_t i = 0;
  for (; source && source[i]; ++i) {
    destination[i] = source[i] < 0x100 ? static_cast<char>(source[i]) : '?';
  }
  destination[i] = 0;
  return 1;
}

// The rest of the interface: kept for the callers that look it up, with no
// storage behind it.
int32_t CFXSetListSeparator(const char16_t*) { return 0; }
int32_t CFXGetOptionAttribute(const char16_t*, char16_t*) { return 0; }
int32_t CFXGetNamedOptionAttribute(const char16_t*, const char16_t*, char16_t*) { return 0; }
// The same comma that ListOf joins with and CFXEnumListToken splits on; change all three together.
// The buffer needs two characters.
int32_t CFXGetListSeparator(char16_t* separator) { return Copy(separator, u",", 1); }
int32_t CFXGetFeatureAttribute(const char16_t*, char16_t*) { return 0; }
// Answers only while reading, whereas CFXGetContextPRV also answers during an export.
int32_t CFXGetContext(char16_t* path) {
  return S().reading ? Copy(path, S().current, kCfxValueChars) : 0;
}
int32_t CFXGetPRV(const char16_t*, char16_t*) { return 0; }
int32_t CFXEnumOptions(const char16_t*, char16_t*) { return 0; }
int32_t CFXEnumOptionAttributes(const char16_t*, char16_t*) { return 0; }
int32_t CFXEnumFeatureAttributes(const char16_t*, char16_t*) { return 0; }
// The COM server has nothing to register in-process.
int32_t DllRegisterServer() { return 0; }
int32_t DllUnregisterServer() { return 0; }
int32_t CFXSet(const char16_t*, const char16_t*) { return 0; }
int32_t CFXGetLastCOMError() { return 0; }

}  // extern "C"

std::map<std::string, FARPROC> KvCfxEntryPoints() {
  // The cast drops each function's signature, so a caller must cast the pointer back to the
  // declared type before calling it.
  auto p = [](auto f) { return reinterpret_cast<FARPROC>(f); };
  return {{"CFXStartConfig", p(&CFXStartConfig)},
          {"CFXStartExport", p(&CFXStartExport)},
          {"CFXSetListSeparator", p(&CFXSetListSeparator)},
          {"CFXSetContextRelative", p(&CFXSetContextRelative)},
          {"CFXSetContext", p(&CFXSetContext)},
          {"CFXSetExport", p(&CFXSetExport)},
          {"CFXGetOptionAttribute", p(&CFXGetOptionAttribute)},
          {"CFXGetNamedOptionAttribute", p(&CFXGetNamedOptionAttribute)},
          {"CFXGetNamedFeatureAttribute", p(&CFXGetNamedFeatureAttribute)},
          {"CFXGetListSeparator", p(&CFXGetListSeparator)},
          {"CFXGetFeatureAttribute", p(&CFXGetFeatureAttribute)},
          {"CFXGetContext", p(&CFXGetContext)},
          {"CFXGet", p(&CFXGet)},
          {"CFXGetPRV", p(&CFXGetPRV)},
          {"CFXEnumOptions", p(&CFXEnumOptions)},
          {"CFXEnumOptionAttributes", p(&CFXEnumOptionAttributes)},
          {"CFXEnumListToken", p(&CFXEnumListToken)},
          {"CFXEnumFeatures", p(&CFXEnumFeatures)},
          {"CFXEnumFeatureAttributes", p(&CFXEnumFeatureAttributes)},
          {"CFXCharToWide", p(&CFXCharToWide)},
          {"CFXWideToChar", p(&CFXWideToChar)},
          {"CFXEndConfig", p(&CFXEndConfig)},
          {"CFXEndExport", p(&CFXEndExport)},
          {"DllRegisterServer", p(&DllRegisterServer)},
          {"DllUnregisterServer", p(&DllUnregisterServer)},
          {"CFXSet", p(&CFXSet)},
          {"CFXGetLastCOMError", p(&CFXGetLastCOMError)},
          {"CFXGetContextPRV", p(&CFXGetContextPRV)},
          {"CFXSetContextPRV", p(&CFXSetContextPRV)}};
}
