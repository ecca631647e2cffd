// Where a PCL XL or PCL 5 stream puts its ink on the paper, for tests that
// print one job in several languages: each page's box around its filled
// rectangles and images, the start points of its texts, and the copies it
// asks for. Read from the disassemblies of testing/ with the page models of
// the published languages, not from the devices' own constants:
// - PCL XL: user units of the session's UnitsPerMeasure from the physical
//   page's top-left corner, moved by SetPageOrigin (turns and scales are
//   not followed: a page that sets them is reported as unread);
// - PCL 5: the logical page starts a quarter inch (portrait) or a fifth of
//   an inch (landscape) from the paper's left edge unless ESC&a..W defines
//   another; the PCL cursor counts from its left edge and the paper's top
//   (the jobs read here set a top margin of 0); KV-GL/2 plots in 1/1016
//   inch from the picture frame's anchor, scaled by SC type 2 from P1.
// Positions are inches from the top-left corner of the paper as the page is
// turned (a landscape page is wider than it is high).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct InkBox {
  bool empty = true;
  double left = 0, top = 0, right = 0, bottom = 0;
  void Add(double l, double t, double r, double b);
};

struct InkPoint {
  double x = 0, y = 0;
};

struct InkPage {
  InkBox ink;                   // filled rectangles and images
  std::vector<InkPoint> texts;  // the start point of each text
  int copies = 1;               // the page's own copy count (PageCopies, ESC&l..X)
};

struct InkReading {
  std::vector<InkPage> pages;
  std::string error;  // empty when every page was read
};

// The PCL XL stream of a job (without its PJL wrapper).
InkReading XLInkPages(const std::vector<uint8_t>& xl);
// The PCL 5 stream of a job (without its PJL wrapper).
InkReading PclInkPages(const std::string& pcl);
