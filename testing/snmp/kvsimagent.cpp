// The simulated printer's SNMP face: a pass_persist program of snmpd that
// serves the printer's objects from its state file and applies sets to it.
//   kvsimagent <state file>
// Protocol (one item a line): PING -> PONG; get <oid> and getnext <oid> ->
// <oid> <type> <value> or NONE; set <oid> "<type> <value>" -> DONE or the
// reason it was refused. Octet values travel as hexadecimal bytes.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "testing/simprinter/kvsimprinter.h"

namespace {

std::vector<unsigned> Arcs(const std::string& oid) {
  std::vector<unsigned> arcs;
  size_t i = 0;
  while (i < oid.size()) {
    if (oid[i] == '.') {
      ++i;
      continue;
    }
    char* end = nullptr;
    arcs.push_back(static_cast<unsigned>(std::strtoul(oid.c_str() + i, &end, 10)));
    const size_t next = static_cast<size_t>(end - oid.c_str());
    if (next == i) break;
    i = next;
  }
  return arcs;
}

std::string Strip(std::string oid) { return oid.size() && oid[0] == '.' ? oid.substr(1) : oid; }

void Answer(const std::string& oid, const KvSimValue& v) {
  std::cout << "." << oid << "\n";
  if (v.fInteger) {
    std::cout << "integer\n" << v.fNumber << "\n";
    return;
  }
  std::cout << "octet\n";
  for (uint8_t b : v.fOctets) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", b);
    std::cout << hex;
  }
  std::cout << "\n";
}

// "integer 5", "string \"text\"", "octet \"01 15 41 \"" into a value.
bool ParseSetValue(const std::string& line, KvSimValue* v) {
  const size_t space = line.find(' ');
  const std::string type = line.substr(0, space);
  std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
    rest = rest.substr(1, rest.size() - 2);
  if (type == "integer") {
    v->fInteger = true;
    v->fNumber = static_cast<int32_t>(std::strtol(rest.c_str(), nullptr, 10));
    return true;
  }
  v->fInteger = false;
  v->fOctets.clear();
  if (type == "string") {
    v->fOctets.assign(rest.begin(), rest.end());
    return true;
  }
  if (type != "octet") return false;
  const char* p = rest.c_str();
  for (;;) {
    char* end = nullptr;
    const long b = std::strtol(p, &end, 16);
    if (end == p) break;
    v->fOctets.push_back(static_cast<uint8_t>(b));
    p = end;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kvsimagent <state file>\n";
    return 2;
  }
  const std::string path = argv[1];
  std::string command;
  while (std::getline(std::cin, command)) {
    // snmpd ends a set's value with an empty line of its own.
    if (command.empty()) continue;
    if (command == "PING") {
      std::cout << "PONG" << std::endl;
      continue;
    }
    std::string oid;
    if (!std::getline(std::cin, oid)) break;
    oid = Strip(oid);
    KvSimPrinter printer;
    const bool loaded = printer.Load(path);
    if (command == "get" || command == "getnext") {
      bool found = false;
      if (loaded) {
        const std::vector<unsigned> asked = Arcs(oid);
        for (const auto& [id, value] : printer.Objects()) {
          const std::vector<unsigned> arcs = Arcs(id);
          if (command == "get" ? arcs == asked : arcs > asked) {
            Answer(id, value);
            found = true;
            break;
          }
        }
      }
      if (!found) std::cout << "NONE\n";
    } else if (command == "set") {
      std::string line;
      if (!std::getline(std::cin, line)) break;
      KvSimValue value;
      std::string refused = !loaded                        ? "resource-unavailable"
                            : !ParseSetValue(line, &value) ? "wrong-type"
                                                           : printer.ApplySet(oid, value);
      if (refused.empty() && !printer.Save(path)) refused = "commit-failed";
      std::cout << (refused.empty() ? "DONE" : refused) << "\n";
    } else {
      std::cout << "NONE\n";
    }
    std::cout.flush();
  }
  return 0;
}
