// The peripheral: the abstract stage of the print pipeline. A job object
// reaches a stage through Process; the stage calls the object's Accept,
// which calls the one handler below that belongs to the object's class.
//
// Stored part, after the GAttribute part (file and virtual stream alike):
//   version:u32 (1)
//   saved-state current-state configuration   counted references
//   observers := '@' index:u32                the list stored before
//              | ':' count:u32 peripheral-reference{count}
//   name                                      wide string
//   add-on-list-key:u32 add-on-kind:u32 add-on-mode:u32
// Another version ends the part after the version word. A list marker
// other than '@' or ':' and an '@' index (each peripheral's list is its own,
// so no index names it) raise RWInternalErr. An observer must be a
// peripheral stored earlier in the same restore (normally the parent);
// any other object fails the restore.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/object/persist/countptr.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/commands/jobobjects.h"
#include "platform/rw/tvordvec.h"
#include "platform/rw/wstring.h"

using GPeripheralList = RWTValOrderedVector<GPeripheral*>;

class GPeripheral : public GAttribute {
 public:
  // Keys of the peripheral's states and of its groups.
  static constexpr uint32_t kStateKey = kvkeys::kState;
  static constexpr uint32_t kGraphicsGroupKey = kvkeys::kGraphicsGroup;
  static constexpr uint32_t kDocumentGroupKey = kvkeys::kDocumentGroup;
  static constexpr uint32_t kPageGroupKey = kvkeys::kPageGroup;
  static constexpr uint32_t kConfigurationKey = kvkeys::kConfiguration;
  static constexpr uint32_t kDefaultAddOnListKey = kvkeys::kAddOnList;
  static constexpr uint32_t kDefaultAddOnKind = 6;
  static constexpr uint32_t kNoAddOns = 2;
  // Document/page state.
  enum : uint32_t { kIdle = 0, kInDocument = 1, kInPage = 2 };

  GPeripheral();
  explicit GPeripheral(const uint32_t* key);
  // The initial state (or a new empty one) becomes the saved state and the
  // configuration (or a new empty one) is used; ResetState then copies the
  // saved state into the current state. Both objects are taken over.
  GPeripheral(const RWWString& name, GState* initialState, GConfiguration* configuration,
              const uint32_t* key, const uint32_t* addOnListKey, uint32_t addOnKind,
              uint32_t addOnMode);
  // Shares the states and the configuration; no output channel.
  GPeripheral(const GPeripheral& other);
  GPeripheral& operator=(const GPeripheral& other);

  // The collectable and persistent-object block.
  ~GPeripheral() override;
  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 760, 753, 751
  bool IsEqualTo(const MPersistentObject* other) const override;
  std::unique_ptr<GIterator> CreateIterator() override;  // empty
  RWClassID TypeId() const override;                     // the class id
  // A copy that shares nothing: deep copies of both states and of the
  // configuration.
  MPersistentObject* DeepCopy() const override;
  // Replays the current state into the visitor; the last non-zero result.
  uint32_t Accept(GPeripheral* visitor) override;

  // The peripheral's own operations, in slot order.
  // Handles one command; answers the command the next stage is to see.
  virtual GCountedPtr Process(const GCountedPtr& command);
  virtual void SetSavedState(GState* state);                     // taken over; key 243
  virtual void SetCurrentState(GState* state);                   // taken over; key 243
  virtual void SetConfiguration(GConfiguration* configuration);  // taken over
  // Hand the held object to the caller (a copy when it is shared) and leave
  // a new empty one in its place.
  virtual GState* TakeSavedState();
  virtual GState* TakeCurrentState();
  virtual GConfiguration* TakeConfiguration();
  // Enables the peripheral and makes the current state a deep copy of the
  // saved state; drops an owned output channel.
  virtual void ResetState();
  virtual void SetName(const RWWString& name);
  // Calls the command's Accept; a result of 0 replaces the command by a
  // GErrorCommand with code 0 and the command as its cause.
  virtual GCountedPtr Handle(const GCountedPtr& command);
  // Sends each part of a composite command through Process; a part's
  // error stops the walk and is answered in place of the composite.
  virtual GCountedPtr ProcessComposite(const GCountedPtr& command);
  // Merges an attribute bundle into the group of the current state that its
  // key selects. The bundle stays the caller's.
  virtual void SetAttribute(GState* bundle);
  // Offers the changed attributes of one group to this peripheral's
  // handlers; for the graphics group a changed transform goes first.
  virtual void FlushAttributeGroup(uint32_t key);
  virtual void AddObserver(GPeripheral* observer);
  virtual void RemoveObserver(GPeripheral* observer);
  virtual void NotifyChanged(GPeripheral* changed);
  // The group 244, 256 or 246 of the current state (made on first use);
  // the whole current state for any other key.
  virtual GState* FindAttributeGroup(uint32_t key);
  virtual void EnterDocumentState();
  virtual void EnterPageState();
  virtual void EnterIdleState();
  virtual GState* GetCurrentState() const;
  virtual GState* GetSavedState() const;
  virtual GConfiguration* GetConfiguration() const;
  virtual RWWString GetName() const;
  virtual bool IsInDocument() const;
  virtual bool IsInPage() const;
  virtual int32_t AllowsPageScaling();
  // Writes the x and y scale into result[0] and result[1] and answers result.
  virtual float* GetScaleFactors(float* result, GState* documentState, GState* pageState,
                                 uint32_t pageNumber, uint32_t* extra);
  virtual uint32_t GetProcessingFlags() = 0;

  // Handlers, one per job-object class. The base answers 0 and does nothing
  // but for the document and page transitions. Drawing:
  virtual uint16_t DrawArc(GGraphic* graphic);
  virtual uint16_t DrawChord(GGraphic* graphic);
  virtual uint16_t DrawEllipse(GEllipseGraphic* graphic);
  virtual uint16_t EndStream(GCommand* command);
  virtual uint16_t DrawPath(GPathGraphic* path);
  virtual uint16_t DrawPie(GGraphic* graphic);
  virtual uint16_t DrawPolyBezier(GPolyBezierGraphic* graphic);
  virtual uint16_t DrawPolyBezierTo(GPolyBezierToGraphic* graphic);
  virtual uint16_t DrawPolyline(GPolyLineGraphic* graphic);
  virtual uint16_t DrawPolylineTo(GPolyLineToGraphic* graphic);
  virtual uint16_t DrawPolygon(GPolygonGraphic* graphic);
  virtual uint16_t DrawRectangle(GRectangleGraphic* graphic);
  virtual uint16_t DrawRaster(GRasterGraphic* graphic);
  virtual uint16_t DrawRoundRect(GGraphic* graphic);
  virtual uint16_t FillScanLines(GGraphic* graphic);
  virtual uint16_t BeginStream(GCommand* command);
  virtual uint16_t DrawTextString(GTextStringGraphic* graphic);
  virtual uint16_t DownloadFace(GDownloadFace* command);
  // Job.
  virtual uint16_t StartDocument(GDocumentStart* command);  // enters the document state
  virtual uint16_t EndDocument(GDocumentEnd* command);      // enters the idle state
  virtual uint16_t ManualDuplexFirstHalf(GManualDuplexFirstHalf* command);
  virtual uint16_t StartPage(GPageStart* command);  // enters the page state
  virtual uint16_t EndPage(GPageEnd* command);      // back to the document state
  // Enters the idle state; shuts an owned output channel and answers its result.
  virtual uint16_t AbortJob(GJobAbort* command);
  virtual uint16_t HandleError(GErrorCommand* command);
  virtual uint16_t PassThrough(GPassThroughCommand* command);
  virtual uint16_t DownloadHeader(GDownloadHeaderCommand* command);
  virtual uint16_t DrawText(GTextGraphic* graphic);
  virtual uint16_t ReservedHandler(GCommand* command);  // nothing dispatches to it
  // Attributes.
  virtual uint16_t SetBrush(GBrush* brush);
  virtual uint16_t SetCap(GCap* cap);
  virtual uint16_t ClipToPage(GClipToPage* clip);
  virtual uint16_t ClipToPath(GClipToPath* clip);
  virtual uint16_t ClipToRectangle(GClipToRectangle* clip);
  virtual uint16_t ClipToSingleRectangle(GClipToSingleRectangle* clip);
  virtual uint16_t SetColorMap(GColorMap* attribute);
  virtual uint16_t SetDashedPen(GDashedPen* pen);
  virtual uint16_t SetFillMode(GFillMode* mode);
  virtual uint16_t SetHalftone(GHalftone* attribute);
  virtual uint16_t SetHalftoneEnhanced(GHalftoneEnhanced* attribute);
  virtual uint16_t SetNeutralGrays(GNeutralGrays* attribute);
  virtual uint16_t SetEdgeControl(GEdgeControl* attribute);
  virtual uint16_t SetSRGBColor(GSRGBColor* attribute);
  virtual uint16_t SetSRGBExtension(GSRGBExtension* attribute);
  virtual uint16_t SetTintwise(GAttribute* attribute);  // nothing dispatches to it
  virtual uint16_t SetJoint(GJoint* joint);
  virtual uint16_t SetMiterJoint(GMiterJoint* joint);
  virtual uint16_t SetNoBrush(GNoBrush* brush);
  virtual uint16_t SetNoPen(GNoPen* pen);
  virtual uint16_t SetPen(GPen* pen);
  virtual uint16_t SetRasterOperation(GRasterOperation* operation);
  virtual uint16_t SetValueAttribute(GValueAttribute* attribute);
  virtual uint16_t SetStringAttribute(GStringAttribute* attribute);
  virtual uint16_t SetEnumAttribute(GEnumAttribute* attribute);
  virtual uint16_t SetRangeAttribute(GRangeAttribute* attribute);
  virtual uint16_t HandleSaltor(GSaltor* device);
  virtual uint16_t HandlePcl5e(GPcl5e* device);
  virtual uint16_t HandlePostScript(GPostScript* device);
  virtual uint16_t HandlePJL(GPJL* wrapper);
  virtual uint16_t SetMedia(GMedia* media);
  virtual uint16_t SetTray(GTray* tray);
  virtual uint16_t SetTransform(GTransformAttribute* transform);

  // Not virtual.
  // The output channel; owned channels are deleted by this peripheral.
  GOutputPort* GetOutputChannel() const { return fOutputChannel; }
  int32_t OwnsOutputChannel() const { return fOwnedChannel != nullptr; }
  void SetOutputChannel(GOutputPort* port, int32_t owned);
  void DeleteOwnedChannel();
  uint32_t GetDocumentPageState() const { return fDocPageState; }
  bool IsEnabled() const { return fEnabled != 0; }
  void SetEnabled(bool enabled) { fEnabled = enabled ? 1 : 0; }
  uint32_t GetAddOnListKey() const { return fAddOnListKey; }
  uint32_t GetAddOnKind() const { return fAddOnKind; }
  uint32_t GetAddOnMode() const { return fAddOnMode; }
  const GPeripheralList& GetObservers() const { return fObservers; }

 protected:
  // Clears the three cached group pointers (and the document/page state).
  void ClearGroupCache() { fGraphicsGroup = fPageGroup = fDocumentGroup = nullptr; }
  void ClearGroupCacheAndState() {
    ClearGroupCache();
    fDocPageState = kIdle;
  }

 private:
  void TakeOver(const GPeripheral& other);  // the shared part of copy and assignment
  template <class Sink>
  void SaveOwnPart(Sink& sink) const;
  // Takes the restored states and configuration, each replaced by a new
  // empty one when absent or of another kind.
  void TakeRestoredParts(GCountedPtr& saved, GCountedPtr& current, GCountedPtr& config);

  RWWString fName;
  GOutputPort* fOutputChannel = nullptr;
  std::unique_ptr<GOutputPort> fOwnedChannel;  // fOutputChannel when this peripheral owns it
  GPeripheralList fObservers;
  GState* fGraphicsGroup = nullptr;
  GState* fPageGroup = nullptr;
  GState* fDocumentGroup = nullptr;
  uint32_t fDocPageState = kIdle;
  uint32_t fAddOnListKey = kDefaultAddOnListKey;
  uint32_t fAddOnKind = kDefaultAddOnKind;
  uint32_t fAddOnMode = kNoAddOns;
  GCountedPtr fCurrentState;
  GCountedPtr fSavedState;
  GCountedPtr fConfiguration;
  int32_t fEnabled = 1;
};

// The document and page handlers of a peripheral that takes part in every
// document. Written with a semicolon after it.
#define KV_DECLARE_DOCUMENT_HANDLERS                        \
  uint16_t StartDocument(GDocumentStart* command) override; \
  uint16_t EndDocument(GDocumentEnd* command) override;     \
  uint16_t StartPage(GPageStart* command) override;         \
  uint16_t EndPage(GPageEnd* command) override;             \
  uint16_t AbortJob(GJobAbort* command) override
