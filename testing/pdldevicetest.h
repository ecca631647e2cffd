// A page-description device over a capture port, for the device tests:
// settings go into its groups and configuration, and the document and page
// commands reach it one by one. The fixtures of each language read the
// port's bytes back in their own form.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/object/settings/association.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "testing/captureport.h"

template <class Device>
class PdlDeviceFixture {
 public:
  explicit PdlDeviceFixture(const char16_t* name) {
    configuration = new GConfiguration();
    device = std::make_unique<Device>(name, new GState(), configuration, nullptr);
    port.Open(u"test");
  }

  void Doc(uint32_t key, int16_t value) {
    Set(device->FindAttributeGroup(kvkeys::kDocumentGroup), key, value);
  }
  void Page(uint32_t key, int16_t value) {
    Set(device->FindAttributeGroup(kvkeys::kPageGroup), key, value);
  }
  void Config(uint32_t key, int16_t value) {
    configuration->AddChild(new GValueAttribute(value, &key));
  }
  // The printer memory setting (a range, as the configuration holds it):
  // `units` of 10,485 bytes from the next document on.
  void PrinterMemory(int16_t units) {
    uint32_t key = kvkeys::kPrinterMemory;
    configuration->AddChild(new GRangeAttribute(0, 32767, 1, units, &key));
  }
  static void Set(GState* group, uint32_t key, int16_t value) {
    group->AddChild(new GValueAttribute(value, &key));
  }
  // An association list of value keys to the given values (texts when text
  // is set).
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

  GConfiguration* configuration;  // the device's
  std::unique_ptr<Device> device;
  std::unique_ptr<GDocumentStart> start;
  CapturePort port;
};
