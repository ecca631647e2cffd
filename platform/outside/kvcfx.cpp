#include "platform/outside/kvcfx.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

struct Feature {
  std::u16string text;
  bool hasText = false;
  std::map<std::u16string, std::u16string> attributes;
};

// Paths in the file's order of first appearance.
struct Config {
  std::vector<std::u16string> order;
  std::map<std::u16string, Feature> features;
  Feature& At(const std::u16string& path) {
    auto [it, added] = features.try_emplace(path);
    if (added) order.push_back(path);
    return it->second;
  }
};

struct State {
  std::string folder;
  bool reading = false;
  bool exporting = false;
  std::u16string printer;
  Config config;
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

Config Load(const std::u16string& printer) {
  Config config;
  std::ifstream in(KvCfxFileOf(printer), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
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

std::u16string ContextOf(const std::u16string& path) {
  size_t slash = path.rfind(u'/');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

}  // namespace

void KvCfxSetFolder(const std::string& folder) { S().folder = folder; }

std::string KvCfxFileOf(const std::u16string& printer) {
  std::string folder = S().folder;
  if (folder.empty()) {
    const char* env = std::getenv("KV_CFX_DIR");
    folder = env && *env ? env : ".";
  }
  static const char* hex = "0123456789ABCDEF";
  std::string name;
  for (char16_t c : printer) {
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

int32_t CFXStartConfig(const char16_t* printer, int32_t mode, const char16_t*, int32_t) {
  State& s = S();
  if (!printer || !*printer || mode != 0) return 0;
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
  s.config = Load(s.printer);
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

int32_t CFXEndExport() {
  State& s = S();
  if (!s.exporting) return 0;
  s.exporting = false;
  bool saved = Save(s.printer, s.config);
  s.config = Config();
  return saved ? 1 : 0;
}

int32_t CFXSetContext(const char16_t* path) {
  State& s = S();
  if (!s.reading || !path) return 0;
  auto it = s.config.features.find(path);
  if (it == s.config.features.end()) return 0;
  s.current = path;
  return 1;
}

int32_t CFXGet(const char16_t* path, char16_t* value) {
  State& s = S();
  if (!s.reading) return 0;
  auto it = s.config.features.find(path ? std::u16string(path) : s.current);
  if (it == s.config.features.end() || !it->second.hasText) return 0;
  return Copy(value, it->second.text, kCfxValueChars);
}

int32_t CFXSetExport(const char16_t* path, const char16_t* text) {
  State& s = S();
  std::u16string p = Text(path), t = Text(text);
  if (!s.exporting || p.empty() || p.size() > kCfxValueChars || t.size() > kCfxValueChars ||
      p.find_first_of(u"=\n\r@") != std::u16string::npos ||
      t.find_first_of(u"\n\r") != std::u16string::npos) {
    return 0;
  }
  Feature& f = s.config.At(p);
  f.text = t;
  f.hasText = true;
  return 1;
}

int32_t CFXGetNamedFeatureAttribute(const char16_t* path, const char16_t* name, char16_t* value) {
  State& s = S();
  if (!s.reading || !path || !name) return 0;
  auto it = s.config.features.find(path);
  if (it == s.config.features.end()) return 0;
  auto a = it->second.attributes.find(name);
  if (a == it->second.attributes.end()) return 0;
  return Copy(value, a->second, kCfxValueChars);
}

int32_t CFXEnumFeatures(const char16_t* context, char16_t* list) {
  State& s = S();
  if (!(s.reading || s.exporting) || !context || !list) return 0;
  std::u16string want = context, out;
  for (const auto& path : s.config.order) {
    if (ContextOf(path) != want) continue;
    std::u16string name = path.substr(want.size() + 1);
    size_t grow = name.size() + (out.empty() ? 0 : 1);
    if (out.size() + grow > kCfxListChars) break;
    if (!out.empty()) out += u',';
    out += name;
  }
  return Copy(list, out, kCfxListChars);
}

int32_t CFXEnumListToken(char16_t* token, char16_t* list) {
  if (!token || !list || !*list) return 0;
  std::u16string rest = list;
  size_t comma = rest.find(u',');
  std::u16string first = rest.substr(0, comma);
  rest = comma == std::u16string::npos ? std::u16string() : rest.substr(comma + 1);
  if (!Copy(token, first, kCfxValueChars)) return 0;
  rest.copy(list, rest.size());
  list[rest.size()] = 0;
  return 1;
}

char16_t* CFXCharToWide(char16_t* destination, const char* source) {
  if (!destination) return nullptr;
  size_t i = 0;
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
int32_t CFXSetContextRelative(const char16_t*) { return 0; }
int32_t CFXGetOptionAttribute(const char16_t*, char16_t*) { return 0; }
int32_t CFXGetNamedOptionAttribute(const char16_t*, const char16_t*, char16_t*) { return 0; }
int32_t CFXGetListSeparator(char16_t* separator) { return Copy(separator, u",", 1); }
int32_t CFXGetFeatureAttribute(const char16_t*, char16_t*) { return 0; }
int32_t CFXGetContext(char16_t* path) {
  return S().reading ? Copy(path, S().current, kCfxValueChars) : 0;
}
int32_t CFXGetPRV(const char16_t*, char16_t*) { return 0; }
int32_t CFXEnumOptions(const char16_t*, char16_t*) { return 0; }
int32_t CFXEnumOptionAttributes(const char16_t*, char16_t*) { return 0; }
int32_t CFXEnumFeatureAttributes(const char16_t*, char16_t*) { return 0; }

}  // extern "C"

std::map<std::string, FARPROC> KvCfxEntryPoints() {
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
          {"CFXEndExport", p(&CFXEndExport)}};
}
