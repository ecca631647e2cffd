// A settings store over a small configuration, for the codec, device-mode
// and store tests.
#pragma once

#include <memory>

#include "framework/object/paper/mediapool.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/resourcemapping.h"
#include "framework/pipeline/printer/printer.h"
#include "framework/pipeline/store/setstore.h"

inline uint32_t Key(uint32_t k) { return k; }

// The small configuration of the tests, bound to the store: the stored
// chain with a printer (its configuration answered), defaults node 359 with
// the codec attribute 940, copies range 199 and the Letter/A4 mappings.
inline GConfiguration* FillTestStore(GSettingsStore& store, int16_t codec) {
  uint32_t k = 0;
  auto* root = new MPersistentComposite(&(k = 353));
  auto* printer = new GPrinter(RWWString(u"Corvid"), nullptr, nullptr, &(k = 76));
  root->AddChild(printer);
  store.SetSettingsTree(root);
  GConfiguration* configuration = printer->GetConfiguration();
  auto* defaults = new GAttributeComposite(&(k = 359));
  auto* shared = new GAttributeComposite(&(k = 366));
  shared->AddChild(new GValueAttribute(codec, &(k = 940)));
  defaults->AddChild(shared);
  auto* document = new GAttributeComposite(&(k = 362));
  document->AddChild(new GValueAttribute(1, &(k = 291)));
  document->AddChild(new GValueAttribute(0, &(k = 265)));
  document->AddChild(new GValueAttribute(1, &(k = 260)));
  document->AddChild(new GValueAttribute(0, &(k = 253)));
  document->AddChild(new GStringAttribute("", &(k = 261)));
  defaults->AddChild(document);
  auto* resolution = new GAttributeComposite(&(k = 249));
  resolution->AddChild(new GValueAttribute(600, &(k = 323)));
  resolution->AddChild(new GValueAttribute(600, &(k = 324)));
  defaults->AddChild(resolution);
  configuration->AddChild(defaults);
  auto* copies = new GRangeAttribute(1, 999, 1, 1, &(k = 199));
  configuration->AddChild(copies);
  auto* mappings = new GResourceMappingList(&(k = 191));
  mappings->Add(new GResourceMapping(101, 1, 1, &(k = 0)));   // Letter
  mappings->Add(new GResourceMapping(109, 9, 23, &(k = 0)));  // A4
  store.SetResourceMappings(mappings);
  return configuration;
}

class TestStore : public GUISettingsStore {
 public:
  // codec: the configuration's attribute 940 (1: the settings-tree codec).
  explicit TestStore(int16_t codec = 1) {
    fPrinterName = u"Corvid";
    fDriverName = u"Corvid 4400";
    fConfiguration = FillTestStore(*this, codec);
  }
  GPrinterKey* GetPrinterKey() override { return nullptr; }
  MPersistentObject* CreateDefaultSettings() override {
    uint32_t k359 = 359;
    MPersistentObject* node = fConfiguration->FindByKey(&k359);
    MPersistentObject* tree = node->DeepCopy();
    tree->SetKey(360);
    return tree;
  }
  int32_t IsFormInDatabase(const RWWString& name) override {
    return name == RWWString(u"Letter") || name == RWWString(u"A4");
  }

  GConfiguration* fConfiguration;
};

// The two limit sheets of a media pool, at 0 degrees: 1800 x 3000 and
// 7200 x 8400 dots at 600 dpi (762 x 1270 and 3048 x 3556 tenths of a mm).
inline void AddLimitSheets(GMediaPool* pool) {
  uint32_t k = 0;
  pool->AddChild(new GMedia("min", {1800, 3000}, {1600, 2800}, {100, 100}, 0, kSmallestMediumId,
                            600, 600, &k, 0, nullptr, nullptr));
  pool->AddChild(new GMedia("max", {7200, 8400}, {7000, 8200}, {100, 100}, 0, kLargestMediumId, 600,
                            600, &k, 0, nullptr, nullptr));
}

// A value of the tree, -999 when it has none.
inline int16_t TreeValue(MPersistentObject* tree, uint32_t key) {
  int16_t v = -999;
  StoreValue(tree, key, &v);
  return v;
}
