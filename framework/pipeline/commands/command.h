// Job commands: the document and page frame, the job abort, the error
// report that replaces a failed command and the command that does nothing.
//
// Stored parts, each after its base's part (file and virtual stream alike):
//   GCommand        version:u32 (1) bundle:object-reference
//   GDocumentEvent  version:u32 (1) document-name port-name (wide strings)
//   GDocumentStart  version:u32 (1) has-job-state:u32 [job-id:u32]
//   GDocumentEnd, GPageEvent, GPageStart, GPageEnd, GJobAbort, GNoCommand
//                   version:u32 (read and not tested)
//   GErrorCommand   version:u32 (1) code:u16 has-cause:u32 [cause:object-reference]
// GCommand, GDocumentEvent, GDocumentStart and GErrorCommand stop their part
// at another version.
#pragma once

#include <cstdint>

#include "framework/object/persist/countptr.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/commands/jobobjects.h"
#include "platform/rw/cstring.h"
#include "platform/rw/wstring.h"

class GCommand : public MPersistentObject {
 public:
  explicit GCommand(const uint32_t* key = nullptr);
  GCommand(MPersistentObject* bundle, const uint32_t* key);  // takes a reference
  GCommand(const GCommand& other);                           // shares the bundle; changed flag 0
  GCommand& operator=(const GCommand& other);
  ~GCommand() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 601, 751
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint32_t NodeCount() const override;  // 1

  // The command's own operations, in slot order.
  virtual int32_t IsCommand() const;  // 1
  // Makes the object the bundle (the old one is released). Subclasses
  // accept only their kind of bundle and destroy anything else.
  virtual void SetAttributes(MPersistentObject* bundle);
  virtual void ShareAttributes(const GCountedPtr& bundle);
  // Drops the command's reference and hands the bundle over, alive; the
  // caller takes charge of it when the command was its last holder.
  virtual MPersistentObject* TakeAttributes();
  virtual GCountedPtr GetAttributes() const;
  // Makes the command independent of memory borrowed from its creator;
  // 0 when memory ran out and something stays borrowed, else 1.
  virtual int32_t MakeOwnCopy();
  // Calls the peripheral's handler for the command's class; its result.
  virtual uint16_t Accept(GPeripheral* peripheral) = 0;

  MPersistentObject* PeekAttributes() const { return fBundle.Get(); }
  // The bundle when it is a state (what peripherals store), else null.
  GState* PeekState() const;
  int32_t IsChangedByProcessing() const { return fProcessed; }
  void SetChangedByProcessing(int32_t changed) { fProcessed = changed; }

 protected:
  // Stores a bundle that passed the subclass's test.
  void StoreBundle(MPersistentObject* bundle);

 private:
  GCountedPtr fBundle;
  int32_t fProcessed = 0;
};

// A document start or end: names, and the output channel that the first
// stage to open output attaches for the later stages (not owned, not
// compared, not stored).
class GDocumentEvent : public GCommand {
 public:
  static constexpr uint32_t kBundleKey = kvkeys::kDocumentGroup;

  explicit GDocumentEvent(const uint32_t* key = nullptr);
  GDocumentEvent(GState* bundle, const uint32_t* key);
  GDocumentEvent(const RWWString& documentName, const RWWString& portName, const uint32_t* key);
  GDocumentEvent(const RWWString& documentName, const RWWString& portName, GState* bundle,
                 const uint32_t* key);
  GDocumentEvent(const GDocumentEvent& other);

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 704, 601, 751
  bool IsEqualTo(const MPersistentObject* other) const override;
  void SetAttributes(MPersistentObject* bundle) override;  // a GState, key 246

  const RWWString& GetDocumentName() const { return fDocumentName; }
  const RWWString& GetPortName() const { return fPortName; }
  void SetDocumentName(const RWWString& name) { fDocumentName = name; }
  void SetPortName(const RWWString& name) { fPortName = name; }
  // The channel's creator owns it; attaching another only detaches this one.
  void SetOutputChannel(GOutputPort* channel) { fChannel = channel; }
  GOutputPort* GetOutputChannel() const { return fChannel; }
  GOutputPort* TakeOutputChannel();

 private:
  RWWString fDocumentName;
  RWWString fPortName;
  GOutputPort* fChannel = nullptr;
};

class GDocumentStart : public GDocumentEvent {
  KV_DECLARE_PERSISTENT(GDocumentStart)

 public:
  explicit GDocumentStart(const uint32_t* key = nullptr);
  GDocumentStart(const RWWString& documentName, const RWWString& portName, GJobState* jobState,
                 const uint32_t* key);
  GDocumentStart(const RWWString& documentName, const RWCString& jobName, const RWWString& portName,
                 GJobState* jobState, GState* bundle, const uint32_t* key);
  GDocumentStart(const GDocumentStart& other);

  RWspace BinaryStoreSize() const override;  // + 8, or 12 with a job state
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint16_t Accept(GPeripheral* peripheral) override;  // StartDocument

  GJobState* GetJobState() const { return fJobState; }
  const RWCString& GetJobName() const { return fJobName; }

 private:
  GJobState* fJobState = nullptr;  // not counted
  RWCString fJobName;              // neither compared nor stored
};

class GDocumentEnd : public GDocumentEvent {
  KV_DECLARE_PERSISTENT(GDocumentEnd)

 public:
  explicit GDocumentEnd(const uint32_t* key = nullptr);
  GDocumentEnd(const RWWString& documentName, const RWWString& portName, const uint32_t* key);
  GDocumentEnd(const RWWString& documentName, const RWWString& portName, GState* bundle,
               const uint32_t* key);
  GDocumentEnd(const GDocumentEnd& other) = default;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint16_t Accept(GPeripheral* peripheral) override;  // EndDocument
};

class GPageEvent : public GCommand {
 public:
  static constexpr uint32_t kBundleKey = kvkeys::kPageGroup;

  explicit GPageEvent(const uint32_t* key = nullptr);  // a new state, key 256
  GPageEvent(GState* bundle, const uint32_t* key);
  GPageEvent(const GPageEvent& other) = default;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 708, 601, 751
  bool IsEqualTo(const MPersistentObject* other) const override;
  void SetAttributes(MPersistentObject* bundle) override;  // a GState, key 256
};

// Declares one of the page frame commands (no fields of their own).
#define KV_DECLARE_PAGE_COMMAND(X)                                      \
  class X : public GPageEvent {                                         \
    KV_DECLARE_PERSISTENT(X)                                            \
                                                                        \
   public:                                                              \
    explicit X(const uint32_t* key = nullptr) : GPageEvent(key) {}      \
    X(GState* bundle, const uint32_t* key) : GPageEvent(bundle, key) {} \
    X(const X& other) = default;                                        \
    RWspace BinaryStoreSize() const override;                           \
    void RestoreFromStream(RWvistream& s) override;                     \
    void RestoreFromFile(RWFile& f) override;                           \
    void SaveToStream(RWvostream& s) const override;                    \
    void SaveToFile(RWFile& f) const override;                          \
    bool IsKindOf(RWClassID id) const override;                         \
    uint16_t Accept(GPeripheral* peripheral) override;                  \
  };
KV_DECLARE_PAGE_COMMAND(GPageStart)  // StartPage
KV_DECLARE_PAGE_COMMAND(GPageEnd)    // EndPage
#undef KV_DECLARE_PAGE_COMMAND

class GJobAbort : public GCommand {
  KV_DECLARE_PERSISTENT(GJobAbort)

 public:
  explicit GJobAbort(const uint32_t* key = nullptr) : GCommand(key) {}
  GJobAbort(const GJobAbort& other) = default;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint16_t Accept(GPeripheral* peripheral) override;  // AbortJob
};

// Carries nothing and reaches no handler; never holds a bundle.
class GNoCommand : public GCommand {
  KV_DECLARE_PERSISTENT(GNoCommand)

 public:
  explicit GNoCommand(const uint32_t* key = nullptr) : GCommand(key) {}
  GNoCommand(const GNoCommand& other) = default;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  void SetAttributes(MPersistentObject* bundle) override;    // destroys it
  void ShareAttributes(const GCountedPtr& bundle) override;  // ignores it
  uint16_t Accept(GPeripheral* peripheral) override;         // 0
};

// Replaces a command whose handler failed: the code and the failed command.
class GErrorCommand : public GCommand {
  KV_DECLARE_PERSISTENT(GErrorCommand)

 public:
  // The code of a command that a stage refused (its handler answered 0
  // under the base Handle). Never 0, so that a refusal cannot reach the job
  // state as success.
  static constexpr uint16_t kRefused = 0xFFFF;

  explicit GErrorCommand(const uint32_t* key = nullptr) : GCommand(key) {}
  GErrorCommand(uint16_t code, MPersistentObject* cause, const uint32_t* key);  // takes a reference
  GErrorCommand(const GErrorCommand& other) = default;                          // shares the cause

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint16_t Accept(GPeripheral* peripheral) override;  // HandleError

  uint16_t GetCode() const { return fCode; }
  void SetCode(uint16_t code) { fCode = code; }
  uint16_t ExchangeCode(uint16_t code);  // answers the old code
  MPersistentObject* GetCause() const { return fCause.Get(); }
  void SetCause(MPersistentObject* cause) { fCause = GCountedPtr(cause); }
  MPersistentObject* TakeCause();  // as TakeAttributes

 private:
  uint16_t fCode = 0;
  GCountedPtr fCause;
};

// Hands the target of a handle over alive: the handle's reference is
// dropped; the object has no holder afterwards when the handle was its last.
MPersistentObject* TakeTarget(GCountedPtr& handle);
