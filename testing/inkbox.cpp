// Ink boxes of PCL XL and PCL 5 pages, read from the test disassemblies.
#include "testing/inkbox.h"

#include <algorithm>
#include <cstdlib>

#include "testing/pcl5disasm.h"
#include "testing/xldisasm.h"

// Turns disassembled print streams into pages of ink boxes and text points, in inches. Each reader
// walks the lines once, keeps the origin, cursor and units as state, and grows the current page's
// box with Add, which takes corners in any order. A page joins the result at its EndPage or form
// feed. KV-GL/2 lines go through Vector, which works on the same PCL 5 state as the escapes. A
// construct that isn't followed sets the error while reading goes on, so the error kept is the
// last one met.
void InkBox::Add(double l, double t, double r, double b) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  // The zeros of an empty box are not a place on the paper; merging with them would stretch the
  // box to the top-left corner.
  if (empty) {
    *this = InkBox{false, l, t, r, b};
    return;
  }
  left = std::min(left, l), top = std::min(top, t);
  right = std::max(right, r), bottom = std::max(bottom, b);
}

namespace {

// Numbers separated by commas or blanks.
std::vector<double> NumberList(const std::string& list) {
  std::vector<double> out;
  const char* p = list.c_str();
  while (*p) {
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    // When strtod finds no number it leaves end at p; stopping here drops the rest of the text and
    // keeps the loop from running forever.
    if (end == p) break;
    out.push_back(v);
    p = end;
    while (*p == ',' || *p == ' ') ++p;
  }
  return out;
}

// The numbers of an attribute "Name=type(...)" of a disassembly line.
std::vector<double> Numbers(const std::string& line, const std::string& name) {
  // The blank before the name and the "=" after it make the whole name match, not the tail or
  // start of a longer one. A missing attribute gives an empty list, so callers check the size
  // before they use a value.
  const size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return {};
  const size_t open = line.find('(', at), close = line.find(')', at);
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  return NumberList(line.substr(open + 1, close - open - 1));
}

bool Starts(const std::string& line, const char* word) {
  const size_t n = std::char_traits<char>::length(word);
  // The word must end at a blank or at the line's end, so "SetCursor" does not match a
  // SetCursorRel line.
  return line.compare(0, n, word) == 0 && (line.size() == n || line[n] == ' ');
}

}  // namespace

InkReading XLInkPages(const std::vector<uint8_t>& xl) {
  InkReading out;
  XLDisassembly d = XLDisassemble(xl);
  if (!d.ok) {
    out.error = "PCL XL: " + d.error;
    return out;
  }
  // The units hold for the whole session. Until a BeginSession sets them they are 0, and the
  // checks on unitsX below skip marks rather than divide by zero.
  double unitsX = 0, unitsY = 0, originX = 0, originY = 0, cursorX = 0, cursorY = 0;
  bool cursorAbsolute = false;
  InkPage page;
  for (const std::string& line : d.lines) {
    if (Starts(line, "BeginSession")) {
      std::vector<double> u = Numbers(line, "UnitsPerMeasure");
      if (u.size() == 2) unitsX = u[0], unitsY = u[1];
    } else if (Starts(line, "BeginPage")) {
      page = InkPage{};
      // Only the page and its origin start afresh here; the cursor keeps its last value until the
      // next SetCursor.
      originX = originY = 0;
    } else if (Starts(line, "SetPageDefaultCTM")) {
      originX = originY = 0;
    } else if (Starts(line, "SetPageOrigin")) {
      std::vector<double> o = Numbers(line, "PageOrigin");
      // Each origin counts from the one before: moves of 100 and then 50 put it at 150, until a
      // new page or the default CTM takes it back to 0.
      if (o.size() == 2) originX += o[0], originY += o[1];
    } else if (Starts(line, "SetPageRotation")) {
      std::vector<double> a = Numbers(line, "PageAngle");
      // An angle that can't be read counts as a turn too, so the page isn't taken as upright
      // unless the line says 0.
      if (a.size() != 1 || a[0] != 0) out.error = "PCL XL: a turned page: " + line;
    } else if (Starts(line, "SetPageScale")) {
      std::vector<double> s = Numbers(line, "PageScale");
      if (s.size() != 2 || s[0] != 1 || s[1] != 1) out.error = "PCL XL: a scaled page: " + line;
    } else if (Starts(line, "RectanglePath") || Starts(line, "Rectangle")) {
      std::vector<double> b = Numbers(line, "BoundingBox");
      // With 600 units an inch and an origin of 100, a left edge of 500 lands at (100 + 500) / 600
      // = 1 inch.
      if (b.size() == 4 && unitsX > 0)
        page.ink.Add((originX + b[0]) / unitsX, (originY + b[1]) / unitsY,
                     (originX + b[2]) / unitsX, (originY + b[3]) / unitsY);
    } else if (Starts(line, "SetCursor")) {
      std::vector<double> p = Numbers(line, "Point");
      if (p.size() == 2) cursorX = p[0], cursorY = p[1], cursorAbsolute = true;
    } else if (Starts(line, "SetCursorRel")) {
      std::vector<double> p = Numbers(line, "Point");
      if (p.size() == 2) cursorX += p[0], cursorY += p[1];
      // Text after a relative move carries on from earlier text, so it gives no start point of its
      // own.
      cursorAbsolute = false;
    } else if (Starts(line, "BeginImage")) {
      std::vector<double> s = Numbers(line, "DestinationSize");
      // The image's top-left corner is the cursor, and DestinationSize is its printed size in user
      // units, not its pixel count.
      if (s.size() == 2 && unitsX > 0)
        page.ink.Add((originX + cursorX) / unitsX, (originY + cursorY) / unitsY,
                     (originX + cursorX + s[0]) / unitsX, (originY + cursorY + s[1]) / unitsY);
    } else if (Starts(line, "Text")) {
      if (cursorAbsolute && unitsX > 0)
        page.texts.push_back(InkPoint{(originX + cursorX) / unitsX, (originY + cursorY) / unitsY});
      // One absolute move gives one start point; further texts without a new SetCursor are not
      // listed.
      cursorAbsolute = false;
    } else if (Starts(line, "EndPage")) {
      std::vector<double> c = Numbers(line, "PageCopies");
      if (c.size() == 1) page.copies = static_cast<int>(c[0]);
      // The page is copied into the result, and the next BeginPage clears the working one.
      out.pages.push_back(page);
    }
  }
  return out;
}

namespace {

// The PCL 5 page model of the published language, as far as the jobs of
// these tests need it.
struct PclPage {
  double unit = 300;                // PCL units an inch (ESC&u..D)
  int orientation = 0;              // ESC&l..O
  double logicalLeft = 0.25;        // inches from the paper's left edge
  double cursorX = 0, cursorY = 0;  // PCL units from the logical page's left and the top
  // The picture frame, in inches of the paper: its anchor and size.
  double frameX = 0, frameY = 0, frameWidth = 0, frameHeight = 0;
  // KV-GL/2: P1 in plotter units from the frame's lower left, SC type 2.
  double p1x = 0, p1y = 0, xmin = 0, xfactor = 1, ymin = 0, yfactor = 1;
  double penX = 0, penY = 0;  // user units
  bool relative = false;
  // Raster graphics.
  double rasterResolution = 75, destWidth = 0, destHeight = 0;
  int rasterWidth = 0, rasterHeight = 0;
  bool textPending = false;  // an absolute cursor move since the last text

  // Even orientations take the quarter inch, odd ones the fifth.
  void DefaultLogicalPage() { logicalLeft = orientation % 2 == 0 ? 0.25 : 0.2; }
  // With the frame at 1 inch, P1 and xmin 0 and a factor of 2, user x 508 is 1016 plotter units,
  // so it lands at 2 inches.
  double PaperX(double userX) const { return frameX + (p1x + (userX - xmin) * xfactor) / 1016.0; }
  double PaperY(double userY) const {
    // Plotter y grows upwards from the frame's lower edge and paper y downwards, hence the
    // subtraction. In a frame at 1 inch and 2 inches high, 1016 plotter units up is 1 + 2 - 1 = 2
    // inches from the top.
    return frameY + frameHeight - (p1y + (userY - ymin) * yfactor) / 1016.0;
  }
};

// "ESC*p300X" -> 300 (a signed value counts from the cursor: *relative).
bool EscapeValue(const std::string& line, const char* prefix, char terminator, double* value,
                 bool* relative = nullptr) {
  const size_t n = std::char_traits<char>::length(prefix);
  // The 2 stands for at least one character of number and the terminator.
  if (line.size() < n + 2 || line.compare(0, n, prefix) != 0 || line.back() != terminator)
    return false;
  const std::string number = line.substr(n, line.size() - n - 1);
  if (relative) *relative = !number.empty() && (number[0] == '+' || number[0] == '-');
  char* end = nullptr;
  *value = std::strtod(number.c_str(), &end);
  // The whole text between prefix and terminator must be a number, so a longer escape that only
  // shares both ends is refused.
  return end && *end == 0 && !number.empty();
}

// Applies one KV-GL/2 command to the state and adds its ink to the page. Commands that would mark
// or shape in ways the box can't follow set the error; those not named here pass without effect.
void Vector(PclPage& s, const std::string& mnemonic, const std::vector<double>& n, InkPage& page,
            std::string* error) {
  auto moveTo = [&s](double x, double y) {
    if (s.relative) {
      s.penX += x, s.penY += y;
    } else {
      s.penX = x, s.penY = y;
    }
  };
  if (mnemonic == "IN" || mnemonic == "DF") {
    s.p1x = 0, s.p1y = 0, s.xmin = s.ymin = 0, s.xfactor = s.yfactor = 1;
  } else if (mnemonic == "IR" && n.size() >= 2) {
    // IR gives P1 in percent of the frame: "IR 0,100" in a frame 2 inches high puts p1y at 2032,
    // the top edge. With a negative yfactor, user y then grows downwards from there.
    s.p1x = n[0] / 100 * s.frameWidth * 1016;
    s.p1y = n[1] / 100 * s.frameHeight * 1016;
  } else if (mnemonic == "SC") {
    if (n.empty()) {
      // SC without numbers goes back to plain plotter units.
      s.xmin = s.ymin = 0, s.xfactor = s.yfactor = 1;
    } else if (n.size() == 5 && n[4] == 2) {
      s.xmin = n[0], s.xfactor = n[1], s.ymin = n[2], s.yfactor = n[3];
    } else {
      *error = "PCL 5: an SC other than a point-factor scaling";
    }
  } else if (mnemonic == "RO" && !n.empty() && n[0] != 0) {
    *error = "PCL 5: a turned KV-GL/2 coordinate system";
  } else if (mnemonic == "PA" || mnemonic == "PR") {
    // The mode outlives this command: later PU and PD pairs are read as offsets or positions by
    // it.
    s.relative = mnemonic == "PR";
    // Coordinates are taken in pairs, and an odd last number is ignored.
    for (size_t i = 0; i + 1 < n.size(); i += 2) moveTo(n[i], n[i + 1]);
  } else if (mnemonic == "PU") {
    for (size_t i = 0; i + 1 < n.size(); i += 2) moveTo(n[i], n[i + 1]);
  } else if (mnemonic == "PD") {
    for (size_t i = 0; i + 1 < n.size(); i += 2) {
      // The start must be converted before moveTo changes the pen. The box spans the segment's two
      // ends, without the pen's width.
      const double x0 = s.PaperX(s.penX), y0 = s.PaperY(s.penY);
      moveTo(n[i], n[i + 1]);
      page.ink.Add(x0, y0, s.PaperX(s.penX), s.PaperY(s.penY));
    }
  } else if ((mnemonic == "RR" || mnemonic == "ER") && n.size() >= 2) {
    // RR and ER give the far corner as an offset from the pen, RA and EA below as a position.
    // Neither moves the pen.
    page.ink.Add(s.PaperX(s.penX), s.PaperY(s.penY), s.PaperX(s.penX + n[0]),
                 s.PaperY(s.penY + n[1]));
  } else if ((mnemonic == "RA" || mnemonic == "EA") && n.size() >= 2) {
    page.ink.Add(s.PaperX(s.penX), s.PaperY(s.penY), s.PaperX(n[0]), s.PaperY(n[1]));
  } else if (mnemonic == "PE" || mnemonic == "EP" || mnemonic == "FP" || mnemonic == "PM" ||
             mnemonic == "CI" || mnemonic == "AA" || mnemonic == "AR" || mnemonic == "BZ" ||
             mnemonic == "BR" || mnemonic == "LB") {
    *error = "PCL 5: KV-GL/2 " + mnemonic + " is not followed";
  }
}

}  // namespace

InkReading PclInkPages(const std::string& pcl) {
  InkReading out;
  PclDisassembly d = PclDisassemble(pcl);
  if (!d.ok) {
    out.error = "PCL 5: " + d.error;
    return out;
  }
  PclPage s;
  InkPage page;
  // Set by marks since the last form feed; any GL line counts, even one that draws nothing.
  bool marks = false;
  for (const std::string& line : d.lines) {
    double v = 0;
    bool relative = false;
    if (line.rfind("GL ", 0) == 0) {
      // "GL PD100,200" splits into the mnemonic PD and the numbers 100 and 200.
      const std::string word = line.substr(3, 2);
      Vector(s, word, NumberList(line.substr(5)), page, &out.error);
      marks = true;
    } else if (line == "ESC E") {
      // A reset restores the defaults of the state but keeps the ink already gathered for the
      // page.
      s = PclPage{};
    } else if (EscapeValue(line, "ESC&u", 'D', &v)) {
      s.unit = v;
    } else if (EscapeValue(line, "ESC&l", 'O', &v)) {
      // A new orientation or paper size brings back the default left edge, so an ESC&a10W counts
      // only when it comes after them.
      s.orientation = static_cast<int>(v);
      s.DefaultLogicalPage();
    } else if (EscapeValue(line, "ESC&l", 'A', &v)) {
      s.DefaultLogicalPage();
    } else if (line.rfind("ESC&a10W [", 0) == 0) {
      // Left offset, top offset, orientation, reserved, width, height:
      // 16-bit numbers most significant byte first, in decipoints.
      std::vector<int> bytes;
      // The prefix is 10 characters long, and each byte takes two hex digits and a separator,
      // hence the step of 3.
      for (size_t at = 10; at + 1 < line.size(); at += 3)
        bytes.push_back(std::stoi(line.substr(at, 2), nullptr, 16));
      if (bytes.size() != 10) {
        out.error = "PCL 5: a logical page of " + std::to_string(bytes.size()) + " bytes";
        continue;
      }
      // The cast keeps a negative offset negative. Bytes 00 and B4 make 180 decipoints, which at
      // 720 an inch is 0.25 inch.
      s.logicalLeft = static_cast<int16_t>(bytes[0] << 8 | bytes[1]) / 720.0;
      if ((bytes[2] << 8 | bytes[3]) != 0) out.error = "PCL 5: a logical page below the top";
    } else if (EscapeValue(line, "ESC*p", 'X', &v, &relative)) {
      s.cursorX = relative ? s.cursorX + v : v;
    } else if (EscapeValue(line, "ESC*p", 'Y', &v, &relative)) {
      s.cursorY = relative ? s.cursorY + v : v;
      // Only the Y move decides this, so a job that sets X and then Y has both in place when its
      // text comes.
      s.textPending = !relative;
    } else if (EscapeValue(line, "ESC*c", 'X', &v)) {
      s.frameWidth = v / 720;
    } else if (EscapeValue(line, "ESC*c", 'Y', &v)) {
      s.frameHeight = v / 720;
    } else if (line == "ESC*c0T") {
      // The anchor is fixed in inches here, so the cursor, the unit and the logical page must be
      // set before this line; later cursor moves leave the frame where it is.
      s.frameX = s.logicalLeft + s.cursorX / s.unit;
      s.frameY = s.cursorY / s.unit;
    } else if (EscapeValue(line, "ESC*t", 'R', &v)) {
      s.rasterResolution = v;
    } else if (EscapeValue(line, "ESC*t", 'H', &v)) {
      s.destWidth = v / 720;
    } else if (EscapeValue(line, "ESC*t", 'V', &v)) {
      s.destHeight = v / 720;
    } else if (EscapeValue(line, "ESC*r", 'S', &v)) {
      s.rasterWidth = static_cast<int>(v);
    } else if (EscapeValue(line, "ESC*r", 'T', &v)) {
      s.rasterHeight = static_cast<int>(v);
    } else if (EscapeValue(line, "ESC*r", 'A', &v)) {
      const int mode = static_cast<int>(v);
      // An odd mode starts the raster at the cursor's column, an even one at the logical page's
      // left edge.
      const double x = s.logicalLeft + (mode & 1 ? s.cursorX / s.unit : 0);
      const double y = s.cursorY / s.unit;
      // Modes from 2 up print at the destination size if both sides are set. Otherwise the pixels
      // set the size: 600 pixels at 300 an inch are 2 inches.
      const bool scaled = mode >= 2 && s.destWidth > 0 && s.destHeight > 0;
      const double w = scaled ? s.destWidth : s.rasterWidth / s.rasterResolution;
      const double h = scaled ? s.destHeight : s.rasterHeight / s.rasterResolution;
      page.ink.Add(x, y, x + w, y + h);
      marks = true;
    } else if (line.rfind("TEXT", 0) == 0) {
      if (s.textPending)
        page.texts.push_back(InkPoint{s.logicalLeft + s.cursorX / s.unit, s.cursorY / s.unit});
      s.textPending = false;
      marks = true;
    } else if (EscapeValue(line, "ESC&l", 'X', &v)) {
      page.copies = static_cast<int>(v);
    } else if (line == "FF") {
      // A form feed stores the page even when it is blank, so page numbers match the sheets fed.
      out.pages.push_back(page);
      page = InkPage{};
      marks = false;
    }
  }
  // Pages are stored only at a form feed, so these marks would otherwise be missing from the
  // result unnoticed.
  if (marks) out.error = "PCL 5: marks after the last form feed";
  return out;
}
