// The on-disk command list: a list of job commands kept in a record file
// (an embedded MPersistentCompositeOnDisk), in which the page filters hold
// whole pages. Only commands are added; the page's attribute bundle is the
// child with key 406; the GCommand bundle of the list carries the device's
// ticket (407) and the page's font file name (408).
//
// Replaying: CreateIterator runs the replay hook (below), then answers an
// iterator that loads the record file for its own life and unloads it when
// it is deleted. Its CurrentCounted reads a command without taking it out.
//
// Stored part, after the GCommand part:
//   version:u32 (1) list:object-reference (the MPersistentCompositeOnDisk,
//   which names the record file; the commands stay in the file)
// The list restores only while a record file of this process is read.
#pragma once

#include <memory>

#include "framework/object/persist/ondisk.h"
#include "framework/pipeline/commands/command.h"

class GCommandCompositeOnDisk;

// Runs before each replay iterator is made (before its first part): the
// spooling filters install one that reloads, under the spool lock, the font
// download table of the job that held the list from the font file that job
// wrote for it (filters/spoolfiles.h), so that replayed text finds its
// fonts. Any step that finds nothing must be skipped silently. Answers the
// previous hook; null removes it.
using GReplayFontHook = void (*)(GCommandCompositeOnDisk& list);
GReplayFontHook SetReplayFontHook(GReplayFontHook hook);

class GCommandCompositeOnDisk : public GCommand {
  KV_DECLARE_PERSISTENT(GCommandCompositeOnDisk)

 public:
  static constexpr uint32_t kPageBundleKey = 406;
  static constexpr uint32_t kTicketKey = 407;
  static constexpr uint32_t kFontFileKey = 408;

  GCommandCompositeOnDisk();  // for restoring: no file, key 0
  // Bound to the record file, which is made now (a failure shows in
  // HasError); the page filters pass delete-on-destroy 1 and key 0.
  GCommandCompositeOnDisk(const RWWString& name, int32_t deleteOnDestroy, const uint32_t* key);
  GCommandCompositeOnDisk(const RWWString& name, MPersistentObject* bundle, int32_t deleteOnDestroy,
                          const uint32_t* key);
  GCommandCompositeOnDisk(const GCommandCompositeOnDisk& other);  // shares the file
  ~GCommandCompositeOnDisk() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 606, 601, 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  void AddCounted(const GCountedPtr& child) override;  // commands only
  GCountedPtr FindCounted(const MPersistentObject* obj) override;
  GCountedPtr FindCountedByKey(const uint32_t* key) override;
  GCountedPtr FindCountedByClass(const RWClassID* id) override;
  int ReplaceCountedByKey(const uint32_t* key, const GCountedPtr& obj) override;
  int ReplaceCountedByClass(const RWClassID* id, const GCountedPtr& obj) override;
  GCountedPtr MatchKeyCounted(const uint32_t* key) override;
  GCountedPtr MatchClassCounted(const RWClassID* id) override;
  GCountedPtr MatchEqualCounted(const MPersistentObject* obj) override;
  MPersistentObject* AsComposite() override;  // itself
  uint32_t Count() const override;
  uint32_t NodeCount() const override;
  std::unique_ptr<GIterator> CreateIterator() override;  // the replay iterator
  // The bundle gets key 406 and joins the list.
  void SetAttributes(MPersistentObject* bundle) override;
  // The list's child with key 406 (read, not taken).
  GCountedPtr GetAttributes() const override;
  uint16_t Accept(GPeripheral* peripheral) override;  // 0, no handler
  // Added after the command's operations.
  virtual void ForEachChild(GChildFunction fn, void* user);

  void Load();
  // Writes the list back to its file and frees the loaded part.
  void Unload();
  int32_t GetLoadState() const { return fList->GetLoadState(); }
  // Answered from the cache while unloaded.
  uint32_t ChildCount() const { return fList->ChildCount(); }
  int32_t HasError() { return fList->HasError(); }
  // The embedded composite of a list (the object layer's OnDiskPartOf).
  static MPersistentCompositeOnDisk* ListOf(MPersistentObject* obj);
  MPersistentCompositeOnDisk& List() { return *fList; }
  const MPersistentCompositeOnDisk& List() const { return *fList; }

 private:
  template <class In>
  void Restore(In& in);

  std::unique_ptr<MPersistentCompositeOnDisk> fList;  // never null
  bool fRestoring = false;  // the GCommand part's bundle goes to the field
};
