// Reads a raw printer job back for tests.
#include "testing/pml/pmljob.h"

#include <cctype>

namespace kvtest {

// Splits a job's bytes into a flat list of items and prints that list as text. DecodeJob walks the
// buffer once, trying at each position the exit string, a PJL line, an escape sequence and finally
// plain bytes. The data of a "&b" W command goes on to DecodePml, which turns the item into a PML
// request if it fits that layout exactly. Number starts from -1 when the top bit of the first
// value byte is set, which extends the sign: FF 38 gives -200 and 00 C8 gives 200.
long long JobItem::Number() const {
  if (fValue.empty()) return 0;
  long long v = (fValue[0] & 0x80) ? -1 : 0;
  for (uint8_t b : fValue) v = (v << 8) | b;
  return v;
}

namespace {

constexpr uint8_t kEscape = 0x1B;

// Fields are filled in as they are read, so a false result can leave some of them set; the caller
// changes the item's kind only on true.
bool DecodePml(const std::vector<uint8_t>& data, JobItem* item) {
  // "PML " then operation, 0x00, id length, id, type, value length, value.
  if (data.size() < 4 || std::string(data.begin(), data.begin() + 4) != "PML ") return false;
  size_t at = 4;
  if (at + 3 > data.size() || data[at + 1] != 0x00) return false;
  item->fOperation = data[at];
  const size_t idLength = data[at + 2];
  at += 3;
  // The 2 covers the type and value length bytes, which are read right after the id.
  if (at + idLength + 2 > data.size()) return false;
  for (size_t i = 0; i < idLength; ++i) item->fId += (i ? "." : "") + std::to_string(data[at + i]);
  at += idLength;
  item->fType = data[at];
  const size_t valueLength = data[at + 1];
  at += 2;
  // The value must end exactly with the data. A six-byte id and a one-byte value need 4 + 3 + 6 +
  // 2 + 1 = 16 bytes, and a 17th makes this no PML request.
  if (at + valueLength != data.size()) return false;
  item->fValue.assign(data.begin() + at, data.end());
  return true;
}

}  // namespace

std::vector<JobItem> DecodeJob(const std::vector<uint8_t>& b) {
  std::vector<JobItem> items;
  // Returns the items decoded so far with the error as the last one, so a caller can stop with a
  // single return.
  auto error = [&](const std::string& why) {
    JobItem e(JobItem::kError);
    e.fText = why;
    items.push_back(e);
    return items;
  };
  size_t at = 0;
  const std::string exitCode = "\x1b%-12345X";
  while (at < b.size()) {
    // Must come before the escape branch, which would otherwise read the same bytes as an ordinary
    // command "%-12345X".
    if (b.size() - at >= exitCode.size() &&
        std::string(b.begin() + at, b.begin() + at + exitCode.size()) == exitCode) {
      items.push_back(JobItem(JobItem::kExit));
      at += exitCode.size();
      continue;
    }
    if (b[at] == '@' && b.size() - at >= 4 &&
        std::string(b.begin() + at, b.begin() + at + 4) == "@PJL") {
      size_t end = at;
      while (end < b.size() && b[end] != '\n') ++end;
      if (end == b.size()) return error("PJL line without a line feed");
      JobItem line(JobItem::kPjl);
      line.fText.assign(b.begin() + at, b.begin() + end);
      // The text keeps its "@PJL" but loses the line feed and one carriage return before it.
      if (!line.fText.empty() && line.fText.back() == '\r') line.fText.pop_back();
      items.push_back(line);
      at = end + 1;
      continue;
    }
    if (b[at] == kEscape) {
      if (at + 1 >= b.size()) return error("escape at the end");
      if (b[at + 1] == 'E') {
        items.push_back(JobItem(JobItem::kReset));
        at += 2;
        continue;
      }
      // ESC, parameter group character, group letter, number, terminator.
      if (at + 3 >= b.size()) return error("cut escape sequence");
      std::string text(1, static_cast<char>(b[at + 1]));
      text += static_cast<char>(b[at + 2]);
      size_t k = at + 3;
      std::string number;
      while (k < b.size() && (std::isdigit(b[k]) || b[k] == '-' || b[k] == '+' || b[k] == '.'))
        number += static_cast<char>(b[k++]);
      if (k >= b.size()) return error("cut escape sequence");
      // Whatever byte follows the number ends the command. In a combined sequence such as ESC
      // &l1o2A the command is "&l1o" and "2A" becomes a run of bytes.
      const char terminator = static_cast<char>(b[k++]);
      text += number;
      text += terminator;
      JobItem command(JobItem::kCommand);
      command.fText = text;
      if (terminator == 'W') {
        // The counted data is stepped over as a block, so an escape or '@' inside it starts no new
        // item. A missing number counts as 0.
        const long count = number.empty() ? 0 : std::stol(number);
        if (count < 0 || static_cast<size_t>(count) > b.size() - k) return error("W data cut");
        command.fData.assign(b.begin() + k, b.begin() + k + count);
        k += count;
        if (text.substr(0, 2) == "&b" && DecodePml(command.fData, &command))
          command.fKind = JobItem::kPml;
      }
      items.push_back(command);
      at = k;
      continue;
    }
    JobItem run(JobItem::kBytes);
    while (at < b.size() && b[at] != kEscape && b[at] != '@') run.fData.push_back(b[at++]);
    // An '@' that opens no PJL line stops the loop above at once; taking it here keeps the walk
    // moving.
    if (run.fData.empty()) run.fData.push_back(b[at++]);
    // Joins neighbouring runs, so "a@b" ends as one item of three bytes rather than three items.
    if (!items.empty() && items.back().fKind == JobItem::kBytes)
      items.back().fData.insert(items.back().fData.end(), run.fData.begin(), run.fData.end());
    else
      items.push_back(run);
  }
  return items;
}

// Data appears only as a byte count, so ESC *b3W prints as "ESC *b3W +3". A PML value is shown
// with its size too, which tells a 1 sent in one byte from a 1 sent in two.
std::string Describe(const std::vector<JobItem>& items) {
  std::string out;
  for (const JobItem& i : items) {
    switch (i.fKind) {
      case JobItem::kExit:
        out += "UEL\n";
        break;
      case JobItem::kPjl:
        out += "PJL " + i.fText + "\n";
        break;
      case JobItem::kReset:
        out += "ESC E\n";
        break;
      case JobItem::kPml:
        out += "PML " + std::to_string(i.fOperation) + " " + i.fId + " type " +
               std::to_string(i.fType) + " = " + std::to_string(i.Number()) + " (" +
               std::to_string(i.fValue.size()) + " bytes)\n";
        break;
      case JobItem::kCommand:
        out += "ESC " + i.fText + " +" + std::to_string(i.fData.size()) + "\n";
        break;
      case JobItem::kBytes:
        out += "bytes " + std::to_string(i.fData.size()) + "\n";
        break;
      case JobItem::kError:
        out += "error " + i.fText + "\n";
        break;
    }
  }
  return out;
}

}  // namespace kvtest
