// A PostScript device over a capture port, for the device tests: settings go
// into its groups and configuration, and the port's bytes are read back as
// text.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/configuration.h"
#include "framework/pdl/postscript/device/postscript.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "testing/captureport.h"

// The device with its path depth open to the tests.
class TestPostScript : public GPostScript {
 public:
  using GPostScript::GPostScript;
  void SetPathDepth(int16_t depth) { fPathDepth = depth; }
  void ReloadFontLists() { LoadDeviceFontList(); }
};

class PSDeviceFixture {
 public:
  PSDeviceFixture() {
    configuration = new GConfiguration();
    device = std::make_unique<TestPostScript>(u"ps", new GState(), configuration, nullptr);
    port.Open(u"test");
  }

  void Doc(uint32_t key, int16_t value) { Set(device->FindAttributeGroup(246), key, value); }
  void Page(uint32_t key, int16_t value) { Set(device->FindAttributeGroup(256), key, value); }
  void Config(uint32_t key, int16_t value) {
    configuration->AddChild(new GValueAttribute(value, &key));
  }
  static void Set(GState* group, uint32_t key, int16_t value) {
    group->AddChild(new GValueAttribute(value, &key));
  }
  // An association list of value keys to values (texts when text is set).
  void ConfigList(uint32_t key, std::vector<std::pair<int16_t, std::string>> entries, bool text) {
    auto* list = new MAssociationList(&key);
    uint32_t zero = 0;
    for (auto& [k, v] : entries) {
      MPersistentObject* value =
          text ? static_cast<MPersistentObject*>(new GStringAttribute(v.c_str(), &zero))
               : new GValueAttribute(static_cast<int16_t>(std::stoi(v)), &zero);
      list->Insert(new MPersistentAssociation(new GValueAttribute(k, &zero), value, &zero));
    }
    configuration->AddChild(list);
  }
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

  uint16_t StartDocument(const RWWString& name = u"doc") {
    start = std::make_unique<GDocumentStart>(name, u"LPT1:", nullptr, nullptr);
    start->SetOutputChannel(&port);
    return device->StartDocument(start.get());
  }
  uint16_t StartPage() {
    GPageStart page;
    return device->StartPage(&page);
  }
  uint16_t EndPage() {
    GPageEnd page;
    return device->EndPage(&page);
  }
  uint16_t EndDocument() {
    GDocumentEnd end;
    return device->EndDocument(&end);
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

  GConfiguration* configuration;  // the device's
  std::unique_ptr<TestPostScript> device;
  std::unique_ptr<GDocumentStart> start;
  CapturePort port;
};
