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
#include <optional>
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

// The raster graphics of a stream, read from its disassembly: each image's
// start (ESC*r..A) to its end (ESC*rC) with the width and height last set
// (ESC*r..S, ESC*r..T; -1 when never set), the compression method last set
// (ESC*b..M), the data of every transfer (ESC*b..W) and the active palette
// when the image started. Palettes follow the PCL commands only: configure
// image data (ESC*v..W) makes the active palette anew, colour components
// (ESC*v..A, B, C) and assign colour index (ESC*v..I) set its entries,
// palette control (ESC&p..C: 0 deletes all but the active one, 2 the one of
// the control id, 6 copies the active one to it) with its id (ESC&p..I),
// select palette (ESC&p..S); ESC E deletes them all. KV-GL/2 pen colours
// are not followed.
struct PclRasterImage {
  int width = -1;
  int height = -1;
  int method = 0;
  int presentation = 0;    // the ESC*r..A value
  int pixelEncoding = -1;  // the palette's: 1 indexed by pixel, 3 direct by pixel; -1 unconfigured
  int bitsPerIndex = 0;
  std::vector<uint8_t> palette;  // the palette's entries by index, three components each
  std::vector<std::vector<uint8_t>> transfers;
  std::vector<int> transferMethods;  // the compression method in force at each transfer
  bool ended = false;
};
std::vector<PclRasterImage> PclRasterImages(const std::string& bytes);

// The rows of an image by the published compression methods (0 unencoded,
// 1 run-length pairs, 2 packed bits, 3 delta row, 5 adaptive), each transfer
// by the method in force when it came, each row rowBytes long, and the seed
// row the last row decoded, whatever its method; none
// when a transfer does not decode.
std::optional<std::vector<std::vector<uint8_t>>> PclDecodeRaster(const PclRasterImage& image,
                                                                 size_t rowBytes);
