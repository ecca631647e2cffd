// The toolbox services' shipped data, row by row as the model table and
// the job list lay them down.
#include "data/servicesdata.h"

#include <cstdio>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kBase = 11600;

void U16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void U32(Bytes& b, uint32_t v) {
  U16(b, v & 0xFFFF);
  U16(b, v >> 16);
}

struct Text {
  int offset;
  const char* text;
};
// The model's strings (offsets from the block base). The addresses'
// hosts are this installation's; their paths are fixed.
constexpr Text kStrings[] = {
    {0, "kv corvid 4400"},
    {1, "kv corvid 4400 PCL6"},
    {2, "kv corvid 4400 PCL5c"},
    {3, "kv corvid 4400 PS"},
    {4, "kv corvid 4400 PCL 6"},
    {5, "kv corvid 4400 PCL 5c"},
    {11, "kv corvid 4400"},
    {26, "https://www.kelvane.example/"},
    {27, "https://usage.kelvane.example/usage/rameth/sample.html"},
    {28, "https://usage.kelvane.example/cgi-bin/rameth/printusage.pl"},
    {29, "kv corvid 4400 series"},
    {30, "https://update.kelvane.example/driver"},  // the driver-update form's action
    {31, "https://register.kelvane.example/"},
};

// Event rows: a run of `count` rows whose type and message count up by one.
struct EventRun {
  uint32_t type, priority, message;
  int count;
  uint32_t kind;
};
constexpr EventRun kEvents[] = {
    {9, 140, 0x30000034, 1, 1},
    {2, 160, 0x20000038, 1, 1},
    {36, 40, 0x20000063, 1, 1},
    {59, 120, 0x10000131, 4, 1},
    {75, 90, 0x1000012D, 4, 1},
    {83, 30, 0x90000098, 4, 1},
    {87, 90, 0x9000009C, 4, 1},
    {91, 90, 0x1000012D, 4, 1},
    {79, 40, 0x100000D3, 4, 1},
    {67, 90, 0x100000B4, 4, 1},
    {63, 140, 0x10000131, 4, 1},
    {115, 100, 0x100000BC, 1, 1},
    {107, 90, 0x100000B0, 4, 1},
    {131, 30, 0x900000D7, 4, 1},
    {13, 160, 0x300000E1, 1, 1},
    {58, 110, 0x300000C2, 1, 1},
    {3, 60, 0x200000E5, 1, 1},
    {12, 160, 0x20000038, 1, 1},
    {20, 170, 0x30000020, 1, 1},
    {21, 170, 0x30000021, 1, 1},
    {22, 110, 0x30000021, 1, 1},
    {23, 170, 0x30000021, 1, 1},
    {24, 170, 0x30000021, 1, 1},
    {25, 170, 0x30000021, 1, 1},
    {26, 170, 0x30000023, 1, 1},
    {27, 170, 0x30000022, 1, 1},
    {37, 20, 0xB0000064, 1, 1},
    {41, 0, 0x30000049, 1, 1},
    {42, 0, 0, 1, 1},
    {56, 75, 0x20000082, 1, 1},
    {57, 75, 0x30000026, 1, 1},
    {111, 70, 0x200000E3, 1, 1},
    {112, 70, 0x200000E4, 1, 1},
    {117, 100, 0x800000C3, 1, 1},
    {118, 100, 0x800000DC, 1, 1},
    {114, 70, 0x20000082, 1, 1},
    {119, 170, 0x30000023, 1, 1},
    {120, 80, 0x200000D1, 1, 1},
    {125, 100, 0x30000034, 1, 1},
    {71, 30, 0x100000CA, 4, 1},
    {129, 100, 0x300000CF, 1, 1},
    {113, 70, 0x200000E5, 1, 1},
    {130, 30, 0x200000D2, 1, 1},
    {137, 160, 0x20000039, 1, 1},
    {138, 60, 0x242387DB, 1, 1},
    {147, 120, 0x900000A3, 1, 1},
    {148, 40, 0x900000A3, 1, 2},
    {169, 40, 0x80000135, 1, 1},
    {170, 30, 0xA00000E7, 1, 1},
};

// The capability record of the delivered model, word by word.
constexpr uint32_t kCapabilities[20] = {
    0x2020, 3, 163, 187, 0, 0, 0, 1536, 2817, 2818, 0, 0, 2175, 1, 11, 12, 13, 2737, 45000, 0x40000,
};

// --- Jobs -----------------------------------------------------------------

const char kEsc = '\x1b';

void Put(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
void Put(Bytes& b, std::initializer_list<uint8_t> bytes) { b.insert(b.end(), bytes); }

std::string Esc(const std::string& s) { return std::string(1, kEsc) + s; }

void Open(Bytes& b, const char* language) {
  Put(b, Esc("E") + Esc("%-12345X") + "@PJL JOB NAME=\"unnamed\"\n" +
             "@PJL ENTER LANGUAGE=" + language + "\n");
}
void Close(Bytes& b) { Put(b, Esc("E") + Esc("%-12345X") + "@PJL EOJ\n"); }

// ESC & b <n> W "PML " followed by a set request of `id` to a value given
// as its type byte and its bytes.
void PmlSet(Bytes& b, std::initializer_list<uint8_t> id, uint8_t type,
            std::initializer_list<uint8_t> value) {
  Bytes request{0x04, 0x00, static_cast<uint8_t>(id.size())};
  request.insert(request.end(), id);
  request.push_back(type);
  request.push_back(static_cast<uint8_t>(value.size()));
  request.insert(request.end(), value);
  Put(b, Esc("&b") + std::to_string(4 + request.size()) + "W" + "PML ");
  b.insert(b.end(), request.begin(), request.end());
}

// ESC * o 5 W and its five bytes.
void DriverCommand(Bytes& b, std::initializer_list<uint8_t> five) {
  Put(b, Esc("*o5W"));
  Put(b, five);
}

Bytes CleaningJob(std::initializer_list<uint8_t> level) {
  Bytes b;
  Open(b, "PCL3");
  DriverCommand(b, {0x0A, 0x0A, 0x00, 0x00, 0x01});
  Put(b, Esc("&l2A"));
  Put(b, {0x00, 0x00});
  DriverCommand(b, {0x08, 0x02, 0x00, 0x00, 0x00});
  Put(b, Esc("&l1H"));
  Put(b, Esc("&l0M"));
  DriverCommand(b, {0x08, 0x03, 0x00, 0x00, 0x00});
  PmlSet(b, {1, 4, 1, 5, 1, 1}, 0x04, level);
  DriverCommand(b, {0x07, 0x06, 0x00, 0x00, 0x01});
  DriverCommand(b, {0x08, 0x03, 0x00, 0x00, 0x01});
  Close(b);
  return b;
}

Bytes StatusJob(std::initializer_list<uint8_t> id, uint8_t type,
                std::initializer_list<uint8_t> value) {
  Bytes b;
  Open(b, "PCL3GUI");
  Put(b, Esc("E"));
  PmlSet(b, id, type, value);
  Close(b);
  return b;
}

// The printhead test page: a raster page of 55,184 bytes with its own
// framing, rows of bars in the four inks' planes.
Bytes TestPatternPage() {
  constexpr size_t kSize = 55184;
  Bytes b;
  Open(b, "PCL3GUI");
  Put(b, Esc("E") + Esc("&l2A") + Esc("&l0M") + Esc("*t300R") + Esc("*r2400S") + Esc("*r1A"));
  Bytes end;
  Put(end, Esc("*rC") + Esc("E"));
  Close(end);
  const std::string rowHead = Esc("*b300W");
  int row = 0;
  while (b.size() + end.size() + rowHead.size() + 300 <= kSize) {
    Put(b, rowHead);
    for (int i = 0; i < 300; ++i) b.push_back(((i / 25 + row / 8) % 2) ? 0xFF : 0x00);
    ++row;
  }
  // The last row takes what is left.
  const size_t left = kSize - b.size() - end.size();
  for (size_t digits = 1; digits < 4; ++digits) {
    const std::string head = Esc("*b") + std::to_string(left - 4 - digits) + "W";
    if (head.size() + (left - 4 - digits) == left &&
        std::to_string(left - 4 - digits).size() == digits) {
      Put(b, head);
      b.insert(b.end(), left - head.size(), 0x55);
      break;
    }
  }
  b.insert(b.end(), end.begin(), end.end());
  return b;
}

std::string Hex(const Bytes& bytes) {
  std::string out;
  char pair[3];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 32 == 0) out += (i ? "\"\n  hex \"" : "  hex \"");
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    out += pair;
  }
  if (!bytes.empty()) out += "\"\n";
  return out;
}

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::vector<uint8_t> ServicesModelItem(int item) {
  Bytes b;
  switch (item) {
    case 21:
      for (auto [count, size] : {std::pair{1, 20}, {82, 1640}, {1, 80}, {1, 28}, {1, 8}}) {
        U16(b, count);
        U16(b, size);
      }
      break;
    case 22:
      for (const EventRun& run : kEvents)
        for (int i = 0; i < run.count; ++i) {
          U32(b, run.type + i);
          U32(b, run.priority);
          U32(b, run.kind);
          U32(b, run.message ? run.message + i : 0);
          U32(b, 1);
        }
      break;
    case 23:
      for (uint32_t w : kCapabilities) U32(b, w);
      break;
    case 24:
      for (uint32_t id : {2171, 2172, 2173, 2174, 2175, 2176, 2175}) U32(b, id);
      break;
    case 25:
      U32(b, 2737);
      U32(b, 2738);
      break;
    default:
      break;
  }
  return b;
}

std::vector<int> ServicesJobIds() {
  return {129, 130, 131, 132, 133, 134, 139, 140, 141, 143, 144, 145, 146, 147, 148, 149};
}

namespace {

// The jobs of this installation's own choosing: one driver command each.
Bytes CommandJob(std::initializer_list<uint8_t> five) {
  Bytes b;
  Open(b, "PCL3GUI");
  Put(b, Esc("E"));
  DriverCommand(b, five);
  Close(b);
  return b;
}

}  // namespace

std::vector<uint8_t> ServicesJob(int id) {
  switch (id) {
    case 129:
      return CleaningJob({0x01, 0x2C});  // 300
    case 130:
      return CleaningJob({100});
    case 131:
      return CleaningJob({200});
    case 132:
      return StatusJob({1, 1, 5, 2}, 0x04, {0x04, 0x4E});  // 1102
    case 133:                                              // the ink gauge page
      return CommandJob({0x0B, 0x01, 0x00, 0x00, 0x01});
    case 134:  // the alignment of variant 2
      return CommandJob({0x0D, 0x01, 0x00, 0x00, 0x00});
    case 139:  // the demo page
      return CommandJob({0x0C, 0x01, 0x00, 0x00, 0x01});
    case 140:  // the alignment page
      return CommandJob({0x0D, 0x01, 0x00, 0x00, 0x01});
    case 141:  // the alignment's end
      return CommandJob({0x0D, 0x02, 0x00, 0x00, 0x00});
    case 148:  // the alignment page in the normal mode
      return CommandJob({0x0D, 0x01, 0x00, 0x00, 0x02});
    case 149:  // the alignment page in the best mode
      return CommandJob({0x0D, 0x01, 0x00, 0x00, 0x03});
    case 143:
      return TestPatternPage();
    case 144:
      return StatusJob({1, 1, 5, 2}, 0x04, {0x04, 0x4C});  // 1100
    case 145:
      return StatusJob({1, 1, 5, 2}, 0x04, {0x00, 0x04});  // 4, in two bytes
    case 146:
      return StatusJob({2, 5, 1, 1, 10, 1}, 0x08, {2});
    case 147: {
      Bytes b;
      PmlSet(b, {1, 4, 1, 5, 1, 9}, 0x08, {0, 0, 0, 0});
      Put(b, Esc("%-12345X"));
      return b;
    }
    default:
      return {};
  }
}

std::string BuildServicesModelTable() {
  std::string out =
      "# The toolbox services' model table: the block of the one delivered model.\n"
      "# Generated by mkservicesdata; do not edit.\n\nstrings 0\n";
  for (const Text& t : kStrings)
    out += "  " + std::to_string(kBase + t.offset) + " " + Quote(t.text) + "\n";
  out += "end\n";
  for (int item = 21; item <= 25; ++item)
    out += "\ndata 555 " + std::to_string(kBase + item) + " 0\n" + Hex(ServicesModelItem(item)) +
           "end\n";
  return out;
}

std::string BuildServicesJobTable() {
  std::string out =
      "# The toolbox services' ready-made printer jobs.\n"
      "# Generated by mkservicesdata; do not edit.\n";
  for (int id : ServicesJobIds())
    out += "\ndata 2830 " + std::to_string(id) + " 0\n" + Hex(ServicesJob(id)) + "end\n";
  return out;
}
