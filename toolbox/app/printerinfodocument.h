// The printer-information document: the current printer's identity,
// options, supplies and usage as the usage worker collects them, written
// as one XML text for the usage agent and the web forms.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "toolbox/app/printerinfoitems.h"

// A fixed number of owned items in call order; adds past the capacity are
// dropped.
template <class Item, size_t kCapacity>
class CItemList {
 public:
  template <class... Args>
  void Add(Args&&... args) {
    if (fCount < kCapacity) fItems[fCount++] = std::make_unique<Item>(std::forward<Args>(args)...);
  }
  size_t Count() const { return fCount; }
  const Item& operator[](size_t i) const { return *fItems[i]; }

 private:
  std::array<std::unique_ptr<Item>, kCapacity> fItems;
  size_t fCount = 0;
};

class CPrinterInfoDocument {
 public:
  static constexpr size_t kMaxTrays = 2;
  static constexpr size_t kMaxCartridges = 4;
  static constexpr size_t kMaxPrintheads = 4;
  static constexpr size_t kMaxCartridgeUsages = 4;
  static constexpr size_t kMaxMediaSizes = 5;
  static constexpr size_t kMaxMediaTypes = 6;
  static constexpr size_t kMaxUsers = 6;
  static constexpr size_t kMaxApplications = 10;

  CPrinterInfoDocument();
  virtual ~CPrinterInfoDocument();
  CPrinterInfoDocument(const CPrinterInfoDocument&) = delete;
  CPrinterInfoDocument& operator=(const CPrinterInfoDocument&) = delete;

  void SetProductName(std::string text) { fProductName = std::move(text); }
  void SetPrinterName(std::string text) { fPrinterName = std::move(text); }
  void SetPrinterNumber(std::string text) { fPrinterNumber = std::move(text); }
  void SetSerialNumber(std::string text) { fSerialNumber = std::move(text); }
  void SetFirmwareDatecode(std::string text) { fFirmwareDatecode = std::move(text); }
  void SetServiceId(std::string text) { fServiceId = std::move(text); }
  void SetLanguage(std::string text) { fLanguage = std::move(text); }
  void SetCountry(std::string text) { fCountry = std::move(text); }
  void SetAccessMethod(std::string text) { fAccessMethod = std::move(text); }
  void SetTotalPageCount(int32_t count) { fTotalPageCount = count; }
  // There is no way back to "uninstalled".
  void SetDuplexerInstalled() { fDuplexerStatus = "installed"; }

  // Each adder appends one item while its list has room, else does nothing.
  void AddTray(int32_t id, std::string status);
  void AddCartridge(int32_t id, std::string colorId, std::string supplyUnits,
                    std::string productNumber, std::string status, int32_t maxCapacity,
                    int32_t percentLevel);
  void AddPrinthead(int32_t id, std::string colorId, std::string productNumber, std::string status);
  void AddCartridgeUsage(int32_t id, std::string colorId, std::string supplyUnits,
                         double totalUsage);
  void AddMediaSize(int32_t id, std::string size, int32_t pageCount);
  void AddMediaType(int32_t id, std::string type, int32_t pageCount);
  void AddUser(int32_t id, std::string userId);
  void AddApplication(int32_t id, std::string applicationId);

  // The whole document as one text, in its fixed element order.
  std::string ToXml() const;

  // Read access for the document's users and tests.
  const std::string& GetSerialNumber() const { return fSerialNumber; }
  const std::string& GetFirmwareDatecode() const { return fFirmwareDatecode; }
  const std::string& GetServiceId() const { return fServiceId; }
  int32_t GetTotalPageCount() const { return fTotalPageCount; }
  const std::string& GetLanguage() const { return fLanguage; }
  const std::string& GetCountry() const { return fCountry; }
  const std::string& GetDuplexerStatus() const { return fDuplexerStatus; }
  const CItemList<CTrayItem, kMaxTrays>& Trays() const { return fTrays; }
  const CItemList<CCartridgeItem, kMaxCartridges>& Cartridges() const { return fCartridges; }
  const CItemList<CPrintheadItem, kMaxPrintheads>& Printheads() const { return fPrintheads; }
  const CItemList<CCartridgeUsageItem, kMaxCartridgeUsages>& CartridgeUsages() const {
    return fCartridgeUsages;
  }
  const CItemList<CMediaSizeItem, kMaxMediaSizes>& MediaSizes() const { return fMediaSizes; }
  const CItemList<CMediaTypeItem, kMaxMediaTypes>& MediaTypes() const { return fMediaTypes; }
  const CItemList<CUserItem, kMaxUsers>& Users() const { return fUsers; }
  const CItemList<CApplicationItem, kMaxApplications>& Applications() const {
    return fApplications;
  }

  // Stored directly by the document's user.
  int32_t PrinterMemoryMB = 0;
  int32_t JobTypeCount[3] = {0, 0, 0};
  int32_t TrayPageCount[2] = {0, 0};

 private:
  std::string fProductName;
  std::string fPrinterName;
  std::string fPrinterNumber;
  std::string fSerialNumber;
  std::string fFirmwareDatecode = "unknown";
  std::string fServiceId = "unknown";
  int32_t fTotalPageCount = 0;
  std::string fLanguage = "eng";
  std::string fCountry;
  std::string fAutosend;  // always empty: the forms mark their own copy
  std::string fAccessMethod;
  std::string fDuplexerStatus = "uninstalled";
  CItemList<CTrayItem, kMaxTrays> fTrays;
  CItemList<CCartridgeItem, kMaxCartridges> fCartridges;
  CItemList<CPrintheadItem, kMaxPrintheads> fPrintheads;
  CItemList<CCartridgeUsageItem, kMaxCartridgeUsages> fCartridgeUsages;
  CItemList<CMediaSizeItem, kMaxMediaSizes> fMediaSizes;
  CItemList<CMediaTypeItem, kMaxMediaTypes> fMediaTypes;
  CItemList<CUserItem, kMaxUsers> fUsers;
  CItemList<CApplicationItem, kMaxApplications> fApplications;
};
