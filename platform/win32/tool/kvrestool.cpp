// kvrestool: compiles a readable resource table into a C++ source that
// enters the resources into the program's own module at start-up.
//
//   kvrestool <table>... <output.cpp> <function name>
//
// The table, one statement a line ('#' starts a comment):
//   strings <language>                 string table entries, UTF-8 texts
//     <id> "<text>"
//   end
//   dialog <template id> <language>    a dialog template
//     style <number>   exstyle <number>   caption "<text>"   font <points> "<face>"
//     size <cx> <cy>   (220 by 80 without one)
//     control <class> <id> "<text>" <x> <y> <cx> <cy> [<style> [hidden]]
//   end
// where a class is Button, Edit, Static, ListBox, ScrollBar or ComboBox (by
// ordinal) or any other window class by name (msctls_updown32,
// msctls_trackbar32, RichEdit20W, SysTabControl32).
//   cursor <id>                        a cursor: its group (type 12) and
//     hotspot <x> <y>                  image (type 1: hotspot x, y as u16,
//     colour / row as for a bitmap     then the DIB)
//   end
//   version <language> <code page>     the module's version block with
//   end                                that translation (file version 1.0)
//   data <type> <id> <language>        raw bytes of a resource of any type
//     hex "<hex digits>"               bytes in pairs of digits
//     zeros <count>                    that many zero bytes
//   end
//   bitmap <id>                        a DIB of 8 bits a pixel
//     colour <character> <RRGGBB>
//     row "<characters>"               rows top first, all of one width
//   end
//   menu <id> <language>               a menu (type 4): its items in order,
//     popup "<text>" [grayed]          a pop-up holds the lines up to its
//       item <id> "<text>" [grayed]    own end
//       separator
//     end
//   end
// Tables are read in order. The function enters the resources into the
// program's own module; its overload taking a module path enters them
// into that module.
// Texts take the escapes \" \\ \n and \t. Numbers are decimal or 0x hex.
// The string tables of one language, from every table file, are merged
// (a string id given twice is an error) and written as blocks of 16
// entries (16-bit length, then UTF-16LE units); dialog templates as DLGTEMPLATE with
// DLGITEMTEMPLATE items; bitmaps as BITMAPINFOHEADER, colour table and bottom-up rows.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Resource {
  int type;
  int name;
  int language;
  Bytes data;
};

[[noreturn]] void Fail(int line, const std::string& what) {
  std::cerr << "kvrestool: line " << line << ": " << what << "\n";
  std::exit(1);
}

void U16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void U32(Bytes& b, uint32_t v) {
  U16(b, v & 0xFFFF);
  U16(b, v >> 16);
}

std::u16string FromUtf8(const std::string& s, int line) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t n;
    if (c < 0x80)
      cp = c, n = 1;
    else if ((c >> 5) == 6)
      cp = c & 0x1F, n = 2;
    else if ((c >> 4) == 14)
      cp = c & 0x0F, n = 3;
    else if ((c >> 3) == 30)
      cp = c & 0x07, n = 4;
    else
      Fail(line, "bad UTF-8");
    if (i + n > s.size()) Fail(line, "cut UTF-8");
    for (size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

void Text(Bytes& b, const std::u16string& s) {
  for (char16_t c : s) U16(b, c);
  U16(b, 0);
}

// Splits a line into words; a quoted word keeps its blanks and escapes.
std::vector<std::string> Words(const std::string& line, int number) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    std::string w;
    if (line[i] == '"') {
      w = "\"";
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          const char e = line[++i];
          w += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
          w += line[i];
        }
      }
      if (i >= line.size()) Fail(number, "unterminated text");
      ++i;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        w += line[i++];
    }
    out.push_back(w);
  }
  return out;
}

long Number(const std::string& w, int line) {
  try {
    size_t used = 0;
    const long v = std::stol(w, &used, 0);
    if (used != w.size()) Fail(line, "bad number " + w);
    return v;
  } catch (...) {
    Fail(line, "bad number " + w);
  }
}

std::string Quoted(const std::string& w, int line) {
  if (w.empty() || w[0] != '"') Fail(line, "text expected");
  return w.substr(1);
}

struct Control {
  int classOrdinal;  // 0: the class by name
  std::u16string className;
  int id;
  std::u16string text;
  int x, y, cx, cy;
  uint32_t style;
  bool hidden;  // made without WS_VISIBLE
};

int ClassOrdinal(const std::string& name) {
  static const std::map<std::string, int> kOrdinals = {{"Button", 0x80},    {"Edit", 0x81},
                                                       {"Static", 0x82},    {"ListBox", 0x83},
                                                       {"ScrollBar", 0x84}, {"ComboBox", 0x85}};
  auto it = kOrdinals.find(name);
  return it == kOrdinals.end() ? 0 : it->second;
}

constexpr uint32_t kChild = 0x40000000u;
constexpr uint32_t kChildVisible = 0x50000000u;

// A menu item; a pop-up has children and no id.
struct MenuNode {
  bool popup = false;
  bool grayed = false;
  int id = 0;
  std::u16string text;
  std::vector<MenuNode> children;
};

// The menu template: a header of version 0 and offset 0, then the items,
// each flags u16 (0x10 pop-up, 0x01 grayed, 0x80 the last of its level),
// a command id u16 unless a pop-up, and a NUL-terminated UTF-16 text; a
// pop-up's items follow it. A separator is an item of id 0 and no text.
void MenuItemBytes(Bytes& b, const std::vector<MenuNode>& items) {
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuNode& n = items[i];
    uint32_t flags = (n.popup ? 0x10u : 0u) | (n.grayed ? 0x01u : 0u);
    if (i + 1 == items.size()) flags |= 0x80u;
    U16(b, flags);
    if (!n.popup) U16(b, static_cast<uint32_t>(n.id));
    Text(b, n.text);
    if (n.popup) MenuItemBytes(b, n.children);
  }
}

Bytes MenuBytes(const std::vector<MenuNode>& items) {
  Bytes b;
  U16(b, 0);
  U16(b, 0);
  MenuItemBytes(b, items);
  return b;
}

Bytes DialogBytes(uint32_t style, uint32_t exStyle, const std::u16string& caption, int points,
                  const std::u16string& face, const std::vector<Control>& controls, int cx,
                  int cy) {
  Bytes b;
  const bool font = !face.empty();
  U32(b, style | (font ? 0x40u : 0u));
  U32(b, exStyle);
  U16(b, static_cast<uint32_t>(controls.size()));
  for (int v : {0, 0, cx, cy}) U16(b, static_cast<uint16_t>(v));
  U16(b, 0);  // no menu
  U16(b, 0);  // the dialog class
  Text(b, caption);
  if (font) {
    U16(b, static_cast<uint32_t>(points));
    Text(b, face);
  }
  for (const Control& c : controls) {
    while (b.size() % 4) b.push_back(0);
    U32(b, c.style | (c.hidden ? kChild : kChildVisible));
    U32(b, 0);
    for (int v : {c.x, c.y, c.cx, c.cy}) U16(b, static_cast<uint16_t>(v));
    U16(b, static_cast<uint16_t>(c.id));
    if (c.classOrdinal) {
      U16(b, 0xFFFF);
      U16(b, static_cast<uint32_t>(c.classOrdinal));
    } else {
      Text(b, c.className);
    }
    Text(b, c.text);
    U16(b, 0);  // no creation data
  }
  return b;
}

Bytes BitmapBytes(const std::map<char, uint32_t>& colours, const std::vector<std::string>& rows,
                  int line) {
  if (rows.empty()) Fail(line, "bitmap without rows");
  const size_t width = rows[0].size();
  std::map<char, int> index;
  for (const auto& [c, rgb] : colours) index[c] = static_cast<int>(index.size());
  Bytes b;
  U32(b, 40);
  U32(b, static_cast<uint32_t>(width));
  U32(b, static_cast<uint32_t>(rows.size()));
  U16(b, 1);
  U16(b, 8);
  U32(b, 0);
  const size_t stride = (width + 3) & ~size_t{3};
  U32(b, static_cast<uint32_t>(stride * rows.size()));
  U32(b, 2835);
  U32(b, 2835);
  U32(b, static_cast<uint32_t>(colours.size()));
  U32(b, 0);
  for (const auto& [c, rgb] : colours) {
    b.push_back(static_cast<uint8_t>(rgb));
    b.push_back(static_cast<uint8_t>(rgb >> 8));
    b.push_back(static_cast<uint8_t>(rgb >> 16));
    b.push_back(0);
  }
  for (size_t r = rows.size(); r-- > 0;) {
    if (rows[r].size() != width) Fail(line, "rows of different widths");
    for (char c : rows[r]) {
      auto it = index.find(c);
      if (it == index.end()) Fail(line, std::string("undeclared colour ") + c);
      b.push_back(static_cast<uint8_t>(it->second));
    }
    for (size_t k = width; k < stride; ++k) b.push_back(0);
  }
  return b;
}

void StringBlocks(int language, const std::map<int, std::u16string>& strings,
                  std::vector<Resource>* out) {
  std::map<int, std::map<int, std::u16string>> blocks;
  for (const auto& [id, text] : strings) blocks[id / 16 + 1][id % 16] = text;
  for (const auto& [block, entries] : blocks) {
    Bytes b;
    for (int i = 0; i < 16; ++i) {
      auto it = entries.find(i);
      const std::u16string text = it == entries.end() ? u"" : it->second;
      U16(b, static_cast<uint32_t>(text.size()));
      for (char16_t c : text) U16(b, c);
    }
    out->push_back({6, block, language, b});
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: kvrestool TABLE... OUTPUT.cpp FUNCTION\n";
    return 2;
  }
  std::string all;
  for (int i = 1; i + 2 < argc; ++i) {
    std::ifstream file(argv[i]);
    if (!file) {
      std::cerr << "kvrestool: cannot read " << argv[i] << "\n";
      return 1;
    }
    std::ostringstream text;
    text << file.rdbuf();
    all += text.str();
    if (!all.empty() && all.back() != '\n') all += '\n';
  }
  std::istringstream in(all);
  const char* outputPath = argv[argc - 2];
  const char* function = argv[argc - 1];
  std::vector<Resource> resources;
  std::string raw;
  int number = 0;
  enum { kTop, kStrings, kDialog, kBitmap, kData, kVersion, kCursor, kMenu } state = kTop;
  // The menu being read: its top level, then each open pop-up.
  std::vector<std::vector<MenuNode>> menuLevels;
  int hotX = 0, hotY = 0;
  int language = 0, name = 0, points = 8, type = 0, cx = 220, cy = 80, codePage = 0;
  std::vector<std::pair<int, int>> versions;  // language, code page
  Bytes data;
  uint32_t style = 0, exStyle = 0;
  std::u16string caption, face;
  std::vector<Control> controls;
  std::map<int, std::u16string> strings;
  // Every table's strings by language: two tables may share a block of 16,
  // so the blocks are made once all tables are read.
  std::map<int, std::map<int, std::u16string>> allStrings;
  std::map<char, uint32_t> colours;
  std::vector<std::string> rows;
  int startLine = 0;
  while (std::getline(in, raw)) {
    ++number;
    const std::vector<std::string> w = Words(raw, number);
    if (w.empty()) continue;
    if (state == kTop) {
      startLine = number;
      if (w[0] == "strings" && w.size() == 2) {
        state = kStrings;
        language = static_cast<int>(Number(w[1], number));
        strings.clear();
      } else if (w[0] == "dialog" && w.size() == 3) {
        state = kDialog;
        name = static_cast<int>(Number(w[1], number));
        language = static_cast<int>(Number(w[2], number));
        style = 0x80C80080u;  // popup, caption, system menu, modal frame
        cx = 220, cy = 80;
        exStyle = 0;
        caption.clear();
        face.clear();
        controls.clear();
      } else if (w[0] == "data" && w.size() == 4) {
        state = kData;
        type = static_cast<int>(Number(w[1], number));
        name = static_cast<int>(Number(w[2], number));
        language = static_cast<int>(Number(w[3], number));
        data.clear();
      } else if (w[0] == "version" && w.size() == 3) {
        state = kVersion;
        language = static_cast<int>(Number(w[1], number));
        codePage = static_cast<int>(Number(w[2], number));
      } else if (w[0] == "cursor" && w.size() == 2) {
        state = kCursor;
        name = static_cast<int>(Number(w[1], number));
        hotX = hotY = 0;
        colours.clear();
        rows.clear();
      } else if (w[0] == "menu" && w.size() == 3) {
        state = kMenu;
        name = static_cast<int>(Number(w[1], number));
        language = static_cast<int>(Number(w[2], number));
        menuLevels.assign(1, {});
      } else if (w[0] == "bitmap" && w.size() == 2) {
        state = kBitmap;
        name = static_cast<int>(Number(w[1], number));
        colours.clear();
        rows.clear();
      } else {
        Fail(number, "unknown statement " + w[0]);
      }
      continue;
    }
    if (state == kMenu) {
      const bool grayed = w.back() == "grayed";
      if (w[0] == "end" && w.size() == 1) {
        std::vector<MenuNode> closed = std::move(menuLevels.back());
        menuLevels.pop_back();
        if (menuLevels.empty()) {
          if (closed.empty()) Fail(number, "a menu holds nothing");
          resources.push_back({4, name, language, MenuBytes(closed)});
          state = kTop;
        } else {
          if (closed.empty()) Fail(number, "a pop-up holds nothing");
          menuLevels.back().back().children = std::move(closed);
        }
      } else if (w[0] == "popup" && (w.size() == 2 || (w.size() == 3 && grayed))) {
        menuLevels.back().push_back({true, grayed, 0, FromUtf8(Quoted(w[1], number), number), {}});
        menuLevels.emplace_back();
      } else if (w[0] == "item" && (w.size() == 3 || (w.size() == 4 && grayed))) {
        const long id = Number(w[1], number);
        if (id <= 0 || id > 0xFFFF) Fail(number, "a menu item's id is 1 to 65535");
        menuLevels.back().push_back(
            {false, grayed, static_cast<int>(id), FromUtf8(Quoted(w[2], number), number), {}});
      } else if (w[0] == "separator" && w.size() == 1) {
        menuLevels.back().push_back({});
      } else {
        Fail(number, "unknown menu line " + w[0]);
      }
      continue;
    }
    if (w[0] == "end") {
      if (state == kStrings) {
        std::map<int, std::u16string>& table = allStrings[language];
        for (auto& [id, text] : strings)
          if (!table.emplace(id, std::move(text)).second)
            Fail(number, "string " + std::to_string(id) + " is defined twice for its language");
      }
      if (state == kDialog)
        resources.push_back({5, name, language,
                             DialogBytes(style, exStyle, caption, points, face, controls, cx, cy)});
      if (state == kVersion) versions.emplace_back(language, codePage);
      if (state == kCursor) {
        // The group: reserved, type 2 (cursor), one entry naming image `name`.
        Bytes image;
        U16(image, static_cast<uint32_t>(hotX));
        U16(image, static_cast<uint32_t>(hotY));
        const Bytes dib = BitmapBytes(colours, rows, startLine);
        image.insert(image.end(), dib.begin(), dib.end());
        Bytes group;
        U16(group, 0);
        U16(group, 2);
        U16(group, 1);
        U16(group, static_cast<uint32_t>(rows[0].size()));
        U16(group, static_cast<uint32_t>(rows.size() * 2));
        U16(group, 1);
        U16(group, 1);
        U32(group, static_cast<uint32_t>(image.size()));
        U16(group, static_cast<uint32_t>(name));
        resources.push_back({1, name, 0, image});
        resources.push_back({12, name, 0, group});
      }
      if (state == kBitmap)
        resources.push_back({2, name, 0, BitmapBytes(colours, rows, startLine)});
      if (state == kData) resources.push_back({type, name, language, data});
      state = kTop;
      continue;
    }
    if (state == kStrings) {
      if (w.size() != 2) Fail(number, "id and text expected");
      const int id = static_cast<int>(Number(w[0], number));
      if (id < 0 || id > 65535) Fail(number, "string id out of range");
      strings[id] = FromUtf8(Quoted(w[1], number), number);
    } else if (state == kDialog) {
      if (w[0] == "style" && w.size() == 2) {
        style = static_cast<uint32_t>(Number(w[1], number));
      } else if (w[0] == "exstyle" && w.size() == 2) {
        exStyle = static_cast<uint32_t>(Number(w[1], number));
      } else if (w[0] == "caption" && w.size() == 2) {
        caption = FromUtf8(Quoted(w[1], number), number);
      } else if (w[0] == "font" && w.size() == 3) {
        points = static_cast<int>(Number(w[1], number));
        face = FromUtf8(Quoted(w[2], number), number);
      } else if (w[0] == "size" && w.size() == 3) {
        cx = static_cast<int>(Number(w[1], number));
        cy = static_cast<int>(Number(w[2], number));
      } else if (w[0] == "control" && w.size() >= 8 && w.size() <= 10) {
        if (w.size() == 10 && w[9] != "hidden") Fail(number, "unknown control flag " + w[9]);
        Control c{ClassOrdinal(w[1]),
                  FromUtf8(w[1], number),
                  static_cast<int>(Number(w[2], number)),
                  FromUtf8(Quoted(w[3], number), number),
                  static_cast<int>(Number(w[4], number)),
                  static_cast<int>(Number(w[5], number)),
                  static_cast<int>(Number(w[6], number)),
                  static_cast<int>(Number(w[7], number)),
                  w.size() >= 9 ? static_cast<uint32_t>(Number(w[8], number)) : 0u,
                  w.size() == 10};
        controls.push_back(c);
      } else {
        Fail(number, "unknown dialog line " + w[0]);
      }
    } else if (state == kData) {
      if (w[0] == "hex" && w.size() == 2) {
        const std::string digits = Quoted(w[1], number);
        if (digits.size() % 2) Fail(number, "odd number of hex digits");
        for (size_t i = 0; i < digits.size(); i += 2) {
          const std::string pair = digits.substr(i, 2);
          if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            Fail(number, "bad hex digits " + pair);
          data.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
        }
      } else if (w[0] == "zeros" && w.size() == 2) {
        const long count = Number(w[1], number);
        if (count < 0 || count > (1 << 24)) Fail(number, "bad count");
        data.insert(data.end(), static_cast<size_t>(count), 0);
      } else {
        Fail(number, "unknown data line " + w[0]);
      }
    } else if (state == kVersion) {
      Fail(number, "a version block holds nothing");
    } else if (state == kCursor && w[0] == "hotspot" && w.size() == 3) {
      hotX = static_cast<int>(Number(w[1], number));
      hotY = static_cast<int>(Number(w[2], number));
    } else if (state == kBitmap || state == kCursor) {
      if (w[0] == "colour" && w.size() == 3 && w[1].size() == 1) {
        colours[w[1][0]] = static_cast<uint32_t>(std::stoul(w[2], nullptr, 16));
      } else if (w[0] == "row" && w.size() == 2) {
        rows.push_back(Quoted(w[1], number));
      } else {
        Fail(number, "unknown bitmap line " + w[0]);
      }
    }
  }
  if (state != kTop) Fail(number, "missing end");
  for (const auto& [stringLanguage, table] : allStrings)
    StringBlocks(stringLanguage, table, &resources);

  std::ostringstream out;
  out << "// Generated by kvrestool. Do not edit.\n"
      << "#include <cstdint>\n#include <string_view>\n#include <vector>\n\n"
      << "#include \"platform/win32/resource/resource.h\"\n"
      << "#include \"platform/win32/system/verinfo.h\"\n\n"
      << "void " << function << "(std::u16string_view module) {\n";
  for (const Resource& r : resources) {
    out << "  KvSetModuleResource(module, KvResourceKey{" << r.type << ", u\"\"}, KvResourceKey{"
        << r.name << ", u\"\"}, " << r.language << ", std::vector<uint8_t>{";
    for (size_t i = 0; i < r.data.size(); ++i)
      out << (i % 24 == 0 ? "\n      " : "") << int(r.data[i]) << ",";
    out << "});\n";
  }
  for (const auto& [versionLanguage, versionCodePage] : versions)
    out << "  KvMachineSetFileVersionBlock(module, KvMakeVersionBlockWithStrings({1, 0, 0, 0}, "
        << "{1, 0, 0, 0}, " << versionLanguage << ", " << versionCodePage << ", {}));\n";
  out << "}\n\nvoid " << function << "() { " << function << "(u\"\"); }\n";
  std::ofstream file(outputPath);
  file << out.str();
  return file ? 0 : 1;
}
