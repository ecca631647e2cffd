// The printer's installable options from what the printer reports: the
// session writes a fixed set of printer-data values, each holding a sentinel
// that means "no answer" (the number 6400, the text " ", no bytes), asks the
// network registry agent to refresh them from the device, reads them back and
// changes the configuration only for the values that were answered.
//
// Values the agent leaves are taken only in their own form: numbers exactly
// four bytes of REG_DWORD, texts REG_SZ of at most kTextLimit characters,
// memory bytes REG_BINARY of at most kBytesLimit bytes in the form
// 1 choice ...; a number is taken only when it fits its attribute and its
// range. Anything else counts as not answered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/object/settings/provider.h"

class GNRAProvider;
class GPaperHandlingDevice;

class GBidiConfiguration : public GProviderSession {
 public:
  static constexpr uint32_t kNumberSentinel = 6400;
  static constexpr size_t kTextLimit = 255;  // characters of a text value
  static constexpr size_t kBytesLimit = 64;  // bytes of a memory value
  static constexpr uint16_t kDone = 0;
  static constexpr uint16_t kFailed = 1;  // a write or read failed, or no node 228
  static constexpr uint16_t kNothingToDo = 6;
  static constexpr uint16_t kModelNotListed = 8;
  static constexpr uint16_t kRequestFailed = 602;

  // Opens the printer of the store, writes "RegistryAgentName" and a cleared
  // "KvrdbUpdateRequest", and reads the model name.
  GBidiConfiguration(GNRAProvider* provider, const char* registeredName, GSettingsStore* store,
                     const char16_t* sessionName);
  ~GBidiConfiguration() override;  // closes the printer

  bool IsValid() override { return fSecondText.length() > 0; }
  uint16_t Run(MPersistentObject* tree, void* callback) override {
    return Configure(tree, callback);
  }
  // Prepares the sentinels, asks the agent, applies its answers. With a
  // callback only a model of the tree's supported-model list is taken.
  uint16_t Configure(MPersistentObject* tree, void* callback);

  const std::string& GetModelName() const { return fModel; }
  const std::u16string& GetSessionName() const { return fSessionName; }
  bool HasPrinter() const { return fPrinter != nullptr; }

  // What a read of the printer's data found.
  enum class Read { kFailed, kUnanswered, kAnswered };

  using Handler = uint16_t (GBidiConfiguration::*)(MPersistentObject* node, int mode);

  // The handlers of the node table: mode 0 writes the sentinels (1 when a
  // write failed), mode 1 applies what was answered.
  uint16_t Root(MPersistentObject* node, int mode);
  uint16_t AvailableMemory(MPersistentObject* node, int mode);
  uint16_t InstalledMemory(MPersistentObject* node, int mode);
  uint16_t AnsweredFlag(MPersistentObject* node, int mode);
  uint16_t Collation(MPersistentObject* node, int mode);
  uint16_t Scanner(MPersistentObject* node, int mode);
  uint16_t HeldJobs(MPersistentObject* node, int mode);
  uint16_t Disks(MPersistentObject* node, int mode);
  uint16_t MediaNames(MPersistentObject* node, int mode);
  uint16_t PaperHandling(MPersistentObject* node, int mode);

 private:
  uint16_t Handle(MPersistentObject* node, int mode);
  uint16_t RunChildren(MPersistentObject* node, int mode);
  uint16_t PreparePaperHandling();
  void ConfigureDevice(GPaperHandlingDevice* device);
  uint16_t NameOutputBins(MPersistentObject* devices);

  // The inclusive index range of a range node of the tree; empty without it.
  bool IndexRange(uint32_t key, int32_t* first, int32_t* last) const;

  bool WriteNumber(const std::u16string& name, uint32_t value);
  bool WriteText(const std::u16string& name, std::u16string_view text);
  bool WriteBytes(const std::u16string& name);  // no bytes: the sentinel
  Read ReadNumber(const std::u16string& name, uint32_t* value);
  Read ReadText(const std::u16string& name, std::string* text);
  Read ReadBytes(const std::u16string& name, std::vector<uint8_t>* bytes);

  struct Model {
    std::string name;
    std::vector<uint8_t> memory;
  };
  struct TrayCapacity {
    int32_t position;
    uint32_t capacity;
  };

  GNRAProvider* fAgent;
  std::string fRegisteredName;
  std::u16string fSessionName;
  void* fPrinter = nullptr;
  std::string fModel;
  MPersistentObject* fTree = nullptr;
  void* fCallback = nullptr;
  std::vector<Model> fModels;
  std::vector<TrayCapacity> fTrays;
};
