// A small disassembler of PCL 5 streams with KV-GL/2 for tests, written from
// the published syntax of both languages: one line per command, so that a
// test compares a stream as readable text.
//
// Lines:
//   ESC E                 two-character escape
//   ESC&l1O               one parameterised escape per value (combined
//                         parameters are split: ESC*p10x20Y gives ESC*p10X
//                         and ESC*p20Y, the group and terminator upper case)
//   ESC*b3W [01 02 03]    a W terminator (and ESC&p..X) with its data bytes
//   UEL / @PJL ...        the universal exit and the job-language lines after it
//   GL SC0,1.6934,0,2     a KV-GL/2 mnemonic with its parameters as written
//   GL LB"text"           a label, to its terminator
//   GL PE < = 100,-5      polyline-encoded data decoded: flags, then x,y pairs
//   TEXT "..." / FF / CR / LF / BYTE 0x00   anything else in PCL
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PclDisassembly {
  std::vector<std::string> lines;
  bool ok = true;
  std::string error;  // "at <offset>: <reason>" when not ok
};

PclDisassembly PclDisassemble(const uint8_t* data, size_t size);
PclDisassembly PclDisassemble(const std::string& bytes);

// The lines joined by '\n' (and the error as a last line when there is one).
std::string PclDisassembleText(const std::string& bytes);
