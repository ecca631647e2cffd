// A PCL XL device over a capture port, for the device tests: settings go
// into its groups and configuration, and the port's bytes are read back as
// a disassembly. Every page carries a medium (a page without one prints
// blank on interpreters): Letter unless the test gives another.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/object/paper/mediapool.h"
#include "framework/object/persist/registry.h"
#include "framework/pdl/pclxl/saltor.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "testing/pdldevicetest.h"
#include "testing/xldisasm.h"

class SaltorFixture : public PdlDeviceFixture<GSaltor> {
 public:
  SaltorFixture() : PdlDeviceFixture(u"saltor") {}

  // The medium of the next pages (page setting 259), at 600 dpi with
  // margins of 150 dots.
  void AddMedia(const char* name, int16_t paperId, GSize16 size, const char* type) {
    uint32_t key = 259;
    device->FindAttributeGroup(256)->AddChild(new GMedia(
        name, size, {static_cast<int16_t>(size.cx - 300), static_cast<int16_t>(size.cy - 300)},
        {150, 150}, 0, paperId, 600, 600, &key, 0, "", type));
  }
  uint16_t StartPage() {
    uint32_t sizes = 192;
    if (!configuration->FindByKey(&sizes)) ConfigList(sizes, {{1, "LETTER"}}, true);
    if (!kvsettings::Child(device->FindAttributeGroup(256), 259))
      AddMedia("Letter", 1, {5100, 6600}, "");
    return PdlDeviceFixture::StartPage();
  }
  // Flushes what the device still buffers.
  std::vector<uint8_t> Bytes() {
    XLFlushStream(device->Stream());
    return std::vector<uint8_t>(port.Bytes().begin(), port.Bytes().end());
  }
  std::string Operators() { return XLOperatorSequence(Bytes()); }
  std::vector<std::string> Lines() {
    XLDisassembly d = XLDisassemble(Bytes());
    if (!d.ok) d.lines.push_back("ERROR " + d.error);
    return d.lines;
  }
  // The lines written from this point on.
  size_t Mark() { return Lines().size(); }
  std::vector<std::string> LinesFrom(size_t mark) {
    std::vector<std::string> all = Lines();
    return std::vector<std::string>(
        all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
  }
};
