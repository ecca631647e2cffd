// One import of a prepared configuration from kvcfx into the settings tree,
// or one export of the tree back into it.
#pragma once

#include <cstdint>
#include <memory>

#include "driverui/cfx/cfxlib.h"
#include "driverui/cfx/translator.h"
#include "platform/rw/wstring.h"

class GAttributeComposite;
class MPersistentObject;
class GSettingsStore;

class GCfxExchange {
 public:
  // The library is loaded from the OS factory's module folder, or from
  // `folder` when one is given.
  GCfxExchange(MPersistentObject* tree, GSettingsStore* store);
  GCfxExchange(MPersistentObject* tree, GSettingsStore* store, const RWWString& folder);
  // Stores the Quick Set when a printing setting changed.
  virtual ~GCfxExchange();
  GCfxExchange(const GCfxExchange&) = delete;
  GCfxExchange& operator=(const GCfxExchange&) = delete;

  virtual int32_t ImportPhysical();
  virtual int32_t ImportPrinting();
  virtual int32_t ExportContext(const char16_t* context);
  virtual int32_t Import(const RWWString& printer, int32_t mode) = 0;
  virtual int32_t IsStale();
  virtual void ParseName(const RWWString& printer);
  virtual int32_t IsAutoConfigured();
  virtual int32_t SaveQuickSet(GAttributeComposite* quickSet);

  std::unique_ptr<GSettingsTranslator> CreateTranslator(const RWWString& name);
  void ApplyResolutionRules();
  void WriteLastUpdate(int32_t result);

  GCfxLibrary& Library() { return fLibrary; }
  GAttributeComposite* QuickSet() { return fQuickSet.get(); }
  const RWWString& LibraryPrinterName() const { return fLibraryName; }
  const RWWString& ConnectionName() const { return fConnection; }
  const RWWString& ShortName() const { return fShort; }
  const RWWString& FullName() const { return fFull; }
  int32_t PrintingChanged() const { return fPrintingChanged; }
  int32_t PhysicalChanged() const { return fPhysicalChanged; }

 protected:
  void WritePrinterString(const char16_t* name, const RWWString& text);
  // Runs the translators of every feature that the context lists.
  int32_t ImportContext(const char16_t* context, int32_t& changed, bool exactlyOne);

  MPersistentObject* fTree;
  RWWString fLibraryName;
  int32_t fMode = 0;
  GCfxLibrary fLibrary;
  RWWString fContext{u"CFX_DRIVER"};
  RWWString fConnection;
  RWWString fShort;
  RWWString fFull;
  RWWString fShortCopy;
  GSettingsStore* fStore;
  int32_t fPrintingChanged = 0;
  int32_t fPhysicalChanged = 0;
  std::unique_ptr<GAttributeComposite> fQuickSet;
};

class GCfxPrinterExchange : public GCfxExchange {
 public:
  using GCfxExchange::GCfxExchange;
  // 1 when the import ran through.
  int32_t Import(const RWWString& printer, int32_t mode) override;
  // 1 when both contexts were enumerated and exported.
  int32_t Export(const RWWString& printer);
};
