// The items of the printer-information document: counted media entries,
// supplies, printheads, trays, users and applications. Only the document
// makes them, one per adder call, and each writes its own block of the
// document's text.
#pragma once

#include <cstdint>
#include <string>

// A media entry with its page count; the base itself writes nothing.
class CCountedItem {
 public:
  // Both numbers are stored unchecked, so a negative id or count reaches the text as it is.
  CCountedItem(int32_t id, int32_t pageCount) : fId(id), fPageCount(pageCount) {}
  // Virtual, so that deleting an item through a base pointer also frees the text held by the
  // derived class.
  virtual ~CCountedItem() = default;
  // Returns an empty text here; a derived class that forgot to override it would vanish from the
  // document without an error.
  virtual std::string ToXml() const;

  int32_t GetId() const { return fId; }
  int32_t GetPageCount() const { return fPageCount; }

 private:
  int32_t fId;
  int32_t fPageCount;
};

// A paper size with its page count. The constructor takes its text by value and moves it in, so a
// caller's temporary is not copied again.
class CMediaSizeItem : public CCountedItem {
 public:
  CMediaSizeItem(int32_t id, std::string size, int32_t pageCount)
      : CCountedItem(id, pageCount), fSize(std::move(size)) {}
  std::string ToXml() const override;
  const std::string& GetSize() const { return fSize; }

 private:
  // Kept as given. Escaping happens only in ToXml, so GetSize returns the raw text, and a caller
  // must not escape it beforehand or it would be escaped twice.
  std::string fSize;
};

// Built like CMediaSizeItem, but its block is Media_Type and its text goes into a Type element.
class CMediaTypeItem : public CCountedItem {
 public:
  CMediaTypeItem(int32_t id, std::string type, int32_t pageCount)
      : CCountedItem(id, pageCount), fType(std::move(type)) {}
  std::string ToXml() const override;
  const std::string& GetType() const { return fType; }

 private:
  std::string fType;
};

// A pen's supply; the base writes only a placeholder that never reaches
// the file.
class CSupplyItem {
 public:
  CSupplyItem(int32_t id, std::string colorId, std::string supplyUnits)
      : fId(id), fColorId(std::move(colorId)), fSupplyUnits(std::move(supplyUnits)) {}
  virtual ~CSupplyItem() = default;
  // Both kinds of supply below replace this; an item of the base class itself would put bare text
  // between the elements.
  virtual std::string ToXml() const;

  int32_t GetId() const { return fId; }
  const std::string& GetColorId() const { return fColorId; }
  const std::string& GetSupplyUnits() const { return fSupplyUnits; }

 private:
  // Private even to the derived classes, whose ToXml reads these fields through the getters.
  int32_t fId;
  std::string fColorId;
  std::string fSupplyUnits;
};

// The state of one cartridge: what is fitted, its status and how full it is. Its block shares the
// tag Cartridge with CCartridgeUsageItem but holds other fields, so a reader must tell the two
// apart by their content or by the list around them.
class CCartridgeItem : public CSupplyItem {
 public:
  CCartridgeItem(int32_t id, std::string colorId, std::string supplyUnits,
                 std::string productNumber, std::string status, int32_t maxCapacity,
                 int32_t percentLevel)
      : CSupplyItem(id, std::move(colorId), std::move(supplyUnits)),
        fProductNumber(std::move(productNumber)),
        fStatus(std::move(status)),
        fMaxCapacity(maxCapacity),
        fPercentLevel(percentLevel) {}
  std::string ToXml() const override;

  const std::string& GetProductNumber() const { return fProductNumber; }
  const std::string& GetStatus() const { return fStatus; }
  int32_t GetMaxCapacity() const { return fMaxCapacity; }
  int32_t GetPercentLevel() const { return fPercentLevel; }

 private:
  std::string fProductNumber;
  std::string fStatus;
  // Written as plain signed integers without a range check: a capacity of -28000 or a level of -50
  // appears just so.
  int32_t fMaxCapacity;
  int32_t fPercentLevel;
};

// The amount used from one cartridge, as a second kind of Cartridge block with Total_Usage in
// place of status, capacity and level.
class CCartridgeUsageItem : public CSupplyItem {
 public:
  CCartridgeUsageItem(int32_t id, std::string colorId, std::string supplyUnits, double totalUsage)
      : CSupplyItem(id, std::move(colorId), std::move(supplyUnits)), fTotalUsage(totalUsage) {}
  std::string ToXml() const override;
  double GetTotalUsage() const { return fTotalUsage; }

 private:
  // Held in full precision, but the text keeps only six significant digits, so 1234.5678 is
  // written as 1234.57 while GetTotalUsage returns the whole value.
  double fTotalUsage;
};

// Stands apart from CSupplyItem, as it has no supply units. ToXml is not virtual, so a class
// derived from this one could not replace the block through a base pointer. The closing tag
// follows Status on the same line, unlike in the other blocks.
class CPrintheadItem {
 public:
  CPrintheadItem(int32_t id, std::string colorId, std::string productNumber, std::string status)
      : fId(id),
        fColorId(std::move(colorId)),
        fProductNumber(std::move(productNumber)),
        fStatus(std::move(status)) {}
  virtual ~CPrintheadItem() = default;
  std::string ToXml() const;

  int32_t GetId() const { return fId; }
  const std::string& GetColorId() const { return fColorId; }
  const std::string& GetProductNumber() const { return fProductNumber; }
  const std::string& GetStatus() const { return fStatus; }

 private:
  int32_t fId;
  std::string fColorId;
  std::string fProductNumber;
  std::string fStatus;
};

// One paper tray and its status text, which is free text and not checked against a list. The block
// ends without a line feed, so whatever the document writes next continues on the line of the
// closing tag.
class CTrayItem {
 public:
  CTrayItem(int32_t id, std::string status) : fId(id), fStatus(std::move(status)) {}
  virtual ~CTrayItem() = default;
  std::string ToXml() const;

  int32_t GetId() const { return fId; }
  const std::string& GetStatus() const { return fStatus; }

 private:
  int32_t fId;
  std::string fStatus;
};

// One user of the printer. The id is a number, while the user id is a text, so leading zeros as in
// "000a" survive.
class CUserItem {
 public:
  CUserItem(int32_t id, std::string userId) : fId(id), fUserId(std::move(userId)) {}
  virtual ~CUserItem() = default;
  std::string ToXml() const;

  int32_t GetId() const { return fId; }
  const std::string& GetUserId() const { return fUserId; }

 private:
  int32_t fId;
  std::string fUserId;
};

// One application, in the same form as CUserItem: a numeric id for the entry and a text such as
// "00aa" that is written as given apart from escaping.
class CApplicationItem {
 public:
  CApplicationItem(int32_t id, std::string applicationId)
      : fId(id), fApplicationId(std::move(applicationId)) {}
  virtual ~CApplicationItem() = default;
  std::string ToXml() const;

  int32_t GetId() const { return fId; }
  const std::string& GetApplicationId() const { return fApplicationId; }

 private:
  int32_t fId;
  std::string fApplicationId;
};

// A field text as element content: '&', '<' and '>' become their entity
// references, every other byte is copied as it stands.
std::string XmlText(const std::string& text);
