// Runs a PostScript job through Ghostscript with a time-out and checks what
// it reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct GsRun {
  int exitCode = -1;
  bool timedOut = false;
  bool started = false;
  std::string out;  // stdout
  std::string err;  // stderr
};

// True when a gs program is on PATH.
bool GhostscriptAvailable();

// gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=<device> on the job, killed after
// `timeoutSeconds`; with `outputFile`, the rendering goes to that file.
GsRun RunGhostscript(std::string_view job, const std::string& device = "bbox",
                     int timeoutSeconds = 60, const std::string& outputFile = "");

struct GsBox {
  double llx, lly, urx, ury;
};

// The %%HiResBoundingBox lines of a bbox run, one per page.
std::vector<GsBox> HiResBoxes(const GsRun& run);

// The ink of one page as Ghostscript renders it in grey (pgmraw, at the
// resolution the job's page device asks for): the darkness summed over the
// pixels (255 less each pixel's value) and the box of the pixels that are
// not white, in pixels from the top left, inclusive (all -1 on a blank
// page).
struct GsInk {
  uint64_t darkness = 0;
  int left = -1, top = -1, right = -1, bottom = -1;
};

// Every page's ink; empty, with the reason in `error`, when Ghostscript
// fails or its rendering cannot be read.
std::vector<GsInk> RenderInk(std::string_view job, std::string* error);

// What makes a run fail for a job of `pages` pages: an exit code other than
// 0, stderr beyond one bounding-box pair per page (nothing at all with
// nullpage), stdout without one "%%[Page: n]%%" per page or not ending with
// "%%[LastPage]%%". Empty: the run passed.
std::vector<std::string> GsProblems(const GsRun& run, int pages, const std::string& device);

// The tagged binary protocol undone: a leading 0x04 and the start sequence
// 0x01 0x4D dropped, every 0x01 b turned back into b XOR 0x40, a trailing
// 0x04 dropped.
std::string TbcpUnquote(std::string_view bytes);
