// A job state for tests: the full job flow over a settings store that the
// test fills in (job settings nodes, configuration, chain head, port
// string), with an optional capture port attached to every document start,
// and an id under which the commands' lookup can find it, as the driver
// server's device table would.
#pragma once

#include <memory>

#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/job/jobstate.h"

class GOutputPort;

class ChainJobState : public GJobState {
 public:
  explicit ChainJobState(uint32_t id = 7);
  ~ChainJobState() override;

  uint32_t GetJobId() const override { return fId; }
  // While registered, FindJobState(id) answers this job state.
  void Register();
  static void UnregisterAll();
  uint32_t GetCodePage() override { return 1252; }
  uint16_t GetStatus() override { return fStatus; }
  uint16_t ClosePathAtTop(uint16_t value) override;
  bool ShouldCloseSubpath(uint16_t value) override { return value != 0; }

  // The store.
  void PrepareForCache() override {}
  GPrinterKey* GetPrinterKey() override { return nullptr; }
  MPersistentObject* GetSettingsTree() const override { return fHead; }
  MPersistentObject* GetJobSettings() override { return fSettings.get(); }
  GConfiguration* GetConfiguration() const override { return fConfiguration.get(); }
  MPersistentObject* GetPDLNode() const override { return fPdlNode; }
  GMediaPool* GetMediaSizes() override { return fMediaSizes.get(); }
  uint32_t ReadPrinterValue(const char16_t* name, uint32_t fallback) override;
  GDocumentStart* CreateDocumentStart(const RWWString& documentName,
                                      const RWWString& outputName) override;

  // The job settings' nodes 362 document, 363 page, 364 job, 365 device.
  GAttributeComposite* Node(uint32_t key);
  void SetValue(uint32_t node, uint32_t key, int16_t value);
  void SetText(uint32_t node, uint32_t key, const char* text);

  void SetHead(GPeripheral* head) { fHead = head; }
  void SetFlags(uint32_t flags) { UpdateApplicationFlags(flags); }
  void SetPortString(const RWWString& port) { fFourthName = port; }
  void SetPdlNode(MPersistentObject* node) { fPdlNode = node; }
  // Takes the pool.
  void SetMediaSizes(GMediaPool* pool) { fMediaSizes.reset(pool); }
  void SetCoverOverride(int32_t on) { fCoverOverride = on; }
  void SetStatus(uint16_t status) { fStatus = status; }
  void SetPrinterValue(uint32_t value) { fPrinterValue = value, fHasPrinterValue = true; }
  // Attached to every document start this job state makes (not owned).
  void SetPort(GOutputPort* port) { fPort = port; }
  void Prepare(const RWWString& documentName);  // names, ResolveJobSettings, ready
  void MarkPageStart() { fPageStartPending = 1; }
  int ClosedPaths() const { return fClosedPaths; }
  using GJobState::GetCurrentClip;
  using GJobState::GetCurrentPath;

 private:
  struct Deleter {
    void operator()(MPersistentObject* o) const;
  };
  uint32_t fId;
  std::unique_ptr<GAttributeComposite, Deleter> fSettings;
  std::unique_ptr<GConfiguration, Deleter> fConfiguration;
  std::unique_ptr<GMediaPool, Deleter> fMediaSizes;
  GPeripheral* fHead = nullptr;
  MPersistentObject* fPdlNode = nullptr;
  GOutputPort* fPort = nullptr;
  uint16_t fStatus = 0;
  uint32_t fPrinterValue = 0;
  bool fHasPrinterValue = false;
  int fClosedPaths = 0;
};
