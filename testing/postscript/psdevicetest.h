// A PostScript device over a capture port, for the device tests: settings go
// into its groups and configuration, and the port's bytes are read back as
// text.
#pragma once

#include <memory>
#include <string>

#include "framework/object/paper/mediapool.h"
#include "framework/pdl/postscript/device/postscript.h"
#include "testing/pdldevicetest.h"

// The device with its path depth open to the tests.
class TestPostScript : public GPostScript {
 public:
  using GPostScript::GPostScript;
  void SetPathDepth(int16_t depth) { fPathDepth = depth; }
  void ReloadFontLists() { LoadDeviceFontList(); }
};

class PSDeviceFixture : public PdlDeviceFixture<TestPostScript> {
 public:
  PSDeviceFixture() : PdlDeviceFixture(u"ps") {}

  // A medium of the page group: paper in device pixels at 600 dpi.
  void Medium(const char* type, int16_t paperId = 1, GSize16 paper = {5100, 6600},
              GPoint16 origin = {150, 120}) {
    uint32_t key = 259;
    device->FindAttributeGroup(256)->AddChild(
        new GMedia("paper", paper,
                   {static_cast<int16_t>(paper.cx - 2 * origin.x),
                    static_cast<int16_t>(paper.cy - 2 * origin.y)},
                   origin, 0, paperId, 600, 600, &key, 0, "", type));
  }

  // A document and one open page.
  void OpenPage() {
    StartDocument();
    StartPage();
  }
  // Everything written, the library flushed.
  std::string Text() {
    device->Lib().Flush();
    return port.Bytes();
  }
  size_t Mark() { return Text().size(); }
  // What was written since the mark, with its line ends made spaces and
  // runs of spaces made one.
  std::string Since(size_t mark) {
    std::string all = Text().substr(std::min(mark, port.Bytes().size()));
    std::string out;
    for (char c : all) {
      char d = (c == '\r' || c == '\n') ? ' ' : c;
      if (d == ' ' && (out.empty() || out.back() == ' ')) continue;
      out += d;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }
};
