// The Corvid 4400's configuration as built in code with a change made
// first: another page-description device, a pass-through rule, form
// support. For tests and fuzz targets that need a printer other than the
// shipped one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "data/corvid4400.h"
#include "framework/object/persist/persist.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/pdl/postscript/device/postscript.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/printer/printer.h"
#include "platform/rw/bstream.h"

// The data file's bytes after the change; empty when the printer is missing.
inline std::string Corvid4400DataFileWith(
    const std::function<void(GPrinter*)>& change,
    Corvid4400Language language = Corvid4400Language::kPclXl) {
  MPersistentObject* root = BuildCorvid4400Root(language);
  auto* printer = dynamic_cast<GPrinter*>(kvsettings::Find(root, 76));
  if (!printer) {
    delete root;
    return {};
  }
  change(printer);
  RWbostream out;
  RWWriteObject(out, root);
  delete root;
  return out.Bytes();
}

// A PostScript device in place of the PCL XL one, and form-support options
// 1 and 2 in the configuration's option node.
inline void UsePostScriptWithForms(GPrinter* printer) {
  uint32_t key = GPrinter::kDeviceKey;
  MPersistentObject* xl = printer->RemoveDescendantByKey(&key);
  auto* config = new GConfiguration();
  uint32_t textKey = 560;
  config->AddChild(new GStringAttribute("PostScript", &textKey));
  printer->AddChild(new GPostScript(u"PostScript", nullptr, config, &key));
  delete xl;
  if (MPersistentObject* options = kvsettings::Find(printer->GetOwnConfiguration(), 112)) {
    uint32_t valueKey = 0;
    auto* list = new GEnumAttribute();
    list->SetKey(750);
    list->AddChild(new GValueAttribute(1, &valueKey));
    list->AddChild(new GValueAttribute(2, &valueKey));
    options->AddChild(list);
  }
}

// The model without its duplex unit: the printer's own default settings
// (359) hold the device part (365), whose setting 308 says the unit is
// installed.
inline void RemoveDuplexUnit(GPrinter* printer) {
  MPersistentObject* defaults = kvsettings::Find(printer->GetOwnConfiguration(), 359);
  kvsettings::SetValue(kvsettings::Find(defaults, 365), 308, 0);
}
