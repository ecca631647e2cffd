// The printer-information document and its text. The text is written by
// hand in one fixed order, no declaration and no indentation, one line feed
// before each element as laid out below (field texts escaped, numbers in
// signed decimal):
//   <Printers> XML_Version
//   Device_Configuration: Printer_Information (names, numbers, Page_Counts),
//     Personalities_and_Options (PCL, PS), Memory,
//     Paper_Trays_and_Options (Tray_Count holding the tray blocks, Devices)
//   Supplies_Information: Localization, Consumables (cartridges, printheads)
//   Usage_Information: Autosend, Consumables (usage), Connections, Trays,
//     Media_Sizes, Media_Types, Applications, Users, Job_Types
//   </Printers>
#include "toolbox/app/printerinfodocument.h"

namespace {

// Takes int32_t, so counts held as size_t are cast by the caller.
std::string Number(int32_t value) { return std::to_string(value); }

// A template because lists of different items or capacities are unrelated types; it needs only
// Count, indexing and an item's ToXml. An empty list adds nothing.
template <class List>
void AppendBlocks(std::string& out, const List& list) {
  for (size_t i = 0; i < list.Count(); ++i) out += list[i].ToXml();
}

}  // namespace

CPrinterInfoDocument::CPrinterInfoDocument() = default;
CPrinterInfoDocument::~CPrinterInfoDocument() = default;

// A third tray is dropped without a sign to the caller. The id is stored as given and is not
// checked against the earlier ones.
void CPrinterInfoDocument::AddTray(int32_t id, std::string status) {
  fTrays.Add(id, std::move(status));
}

// Kept apart from the cartridge usages: adding a cartridge here does not add one to the usage
// section.
void CPrinterInfoDocument::AddCartridge(int32_t id, std::string colorId, std::string supplyUnits,
                                        std::string productNumber, std::string status,
                                        int32_t maxCapacity, int32_t percentLevel) {
  fCartridges.Add(id, std::move(colorId), std::move(supplyUnits), std::move(productNumber),
                  std::move(status), maxCapacity, percentLevel);
}

void CPrinterInfoDocument::AddPrinthead(int32_t id, std::string colorId, std::string productNumber,
                                        std::string status) {
  fPrintheads.Add(id, std::move(colorId), std::move(productNumber), std::move(status));
}

// Fills the second Consumables element, under Usage_Information, whose count is independent of the
// cartridges under Supplies_Information.
void CPrinterInfoDocument::AddCartridgeUsage(int32_t id, std::string colorId,
                                             std::string supplyUnits, double totalUsage) {
  fCartridgeUsages.Add(id, std::move(colorId), std::move(supplyUnits), totalUsage);
}

void CPrinterInfoDocument::AddMediaSize(int32_t id, std::string size, int32_t pageCount) {
  fMediaSizes.Add(id, std::move(size), pageCount);
}

void CPrinterInfoDocument::AddMediaType(int32_t id, std::string type, int32_t pageCount) {
  fMediaTypes.Add(id, std::move(type), pageCount);
}

void CPrinterInfoDocument::AddUser(int32_t id, std::string userId) {
  fUsers.Add(id, std::move(userId));
}

// Ten applications fit, against six users; later ones are lost and the written count does not show
// it.
void CPrinterInfoDocument::AddApplication(int32_t id, std::string applicationId) {
  fApplications.Add(id, std::move(applicationId));
}

// Changes no member, so it can be called at any stage of the filling and gives the values held at
// that moment.
std::string CPrinterInfoDocument::ToXml() const {
  // Escaped once and written three times: as the datecode and as the PCL and PS entries.
  const std::string firmware = XmlText(fFirmwareDatecode);
  std::string x;
  // Only saves reallocations; a longer document still grows past it.
  x.reserve(4096);
  // The one element without a line feed before it, so the text starts with the tag itself.
  x += "<Printers>";
  x += "\n<XML_Version>1.0</XML_Version>";
  x += "\n<Device_Configuration>";
  x += "\n<Printer_Information>";
  x += "\n<Product_Name>" + XmlText(fProductName) + "</Product_Name>";
  x += "\n<Printer_Name>" + XmlText(fPrinterName) + "</Printer_Name>";
  x += "\n<Printer_Number>" + XmlText(fPrinterNumber) + "</Printer_Number>";
  x += "\n<Serial_Number>" + XmlText(fSerialNumber) + "</Serial_Number>";
  x += "\n<Firmware_Datecode>" + firmware + "</Firmware_Datecode>";
  x += "\n<Service_ID>" + XmlText(fServiceId) + "</Service_ID>";
  x += "\n<Page_Counts>\n<Total_Page_Count>" + Number(fTotalPageCount) +
       "</Total_Page_Count>\n</Page_Counts>";
  x += "\n</Printer_Information>";
  x += "\n<Personalities_and_Options>";
  x += "\n<PCL>" + firmware + "</PCL>";
  x += "\n<PS>" + firmware + "</PS>";
  x += "\n</Personalities_and_Options>";
  // The unit is part of the text: 32 gives "32 MB", and a size that was never stored gives "0 MB".
  x += "\n<Memory>\n<Printer_Memory>" + Number(PrinterMemoryMB) + " MB</Printer_Memory>\n</Memory>";
  x += "\n<Paper_Trays_and_Options>";
  // The tray blocks stand inside Tray_Count, which holds no number.
  x += "\n<Tray_Count>";
  AppendBlocks(x, fTrays);
  // No line feed of its own here, unlike most closing tags: without trays the element is written
  // as an empty pair on one line.
  x += "</Tray_Count>";
  x += "\n<Devices><Duplexer><ID>1</ID><Status>" + XmlText(fDuplexerStatus) +
       "</Status></Duplexer></Devices>";
  x += "\n</Paper_Trays_and_Options>";
  x += "\n</Device_Configuration>";
  x += "\n<Supplies_Information>";
  x += "\n<Localization>";
  // This line ends with a line feed and the next begins with one, which leaves an empty line
  // between Language and Country.
  x += "\n<Language>" + XmlText(fLanguage) + "</Language>\n";
  x += "\n<Country>" + XmlText(fCountry) + "</Country>\n</Localization>";
  x += "\n<Consumables>";
  // Counts the items kept, not the calls made: after five AddCartridge calls it says 4 and four
  // blocks follow.
  x += "\n<Cartridge_Count>" + Number(static_cast<int32_t>(fCartridges.Count())) +
       "</Cartridge_Count>";
  AppendBlocks(x, fCartridges);
  // Without printheads the count is left out too, whereas the cartridge count is written even when
  // it is 0.
  if (fPrintheads.Count() > 0) {
    x += "\n<Printhead_Count>" + Number(static_cast<int32_t>(fPrintheads.Count())) +
         "</Printhead_Count>";
    AppendBlocks(x, fPrintheads);
  }
  x += "\n</Consumables>";
  x += "\n</Supplies_Information>";
  x += "\n<Usage_Information>";
  // No setter reaches this text, so the element is written empty.
  x += "\n<Autosend>" + XmlText(fAutosend) + "</Autosend>";
  x += "\n<Consumables>";
  x += "\n<Cartridge_Count>" + Number(static_cast<int32_t>(fCartridgeUsages.Count())) +
       "</Cartridge_Count>";
  AppendBlocks(x, fCartridgeUsages);
  x += "\n</Consumables>";
  x += "\n<Connections>";
  x += "\n<Access_Method>" + XmlText(fAccessMethod) + "</Access_Method>";
  x += "\n</Connections>";
  // The 2 is the size of TrayPageCount and has nothing to do with AddTray: both trays are listed
  // here even when none was added.
  x += "\n<Trays>\n<Tray_Count>2</Tray_Count>";
  // Ids start at 1, so TrayPageCount[1] is written as tray 2.
  for (int n = 0; n < 2; ++n)
    x += "\n<Tray>\n<ID>" + Number(n + 1) + "</ID>\n<Page_Count>" + Number(TrayPageCount[n]) +
         "</Page_Count>\n</Tray>";
  x += "\n</Trays>";
  x += "\n<Media_Sizes>";
  x += "\n<Media_Size_Count>" + Number(static_cast<int32_t>(fMediaSizes.Count())) +
       "</Media_Size_Count>";
  AppendBlocks(x, fMediaSizes);
  x += "\n</Media_Sizes>";
  x += "\n<Media_Types>";
  x += "\n<Media_Type_Count>" + Number(static_cast<int32_t>(fMediaTypes.Count())) +
       "</Media_Type_Count>";
  AppendBlocks(x, fMediaTypes);
  x += "\n</Media_Types>";
  x += "\n<Applications>";
  x += "\n<Application_Count>" + Number(static_cast<int32_t>(fApplications.Count())) +
       "</Application_Count>";
  AppendBlocks(x, fApplications);
  x += "\n</Applications>";
  x += "\n<Users>";
  x += "\n<User_Count>" + Number(static_cast<int32_t>(fUsers.Count())) + "</User_Count>";
  AppendBlocks(x, fUsers);
  x += "\n</Users>";
  // The written 3, the loop's limit and the size of JobTypeCount must change together. Entries
  // never stored are written as 0.
  x += "\n<Job_Types>\n<Job_Type_Count>3</Job_Type_Count>";
  for (int n = 0; n < 3; ++n)
    x += "\n<Job_Type>\n<ID>" + Number(n + 1) + "</ID>\n<Count>" + Number(JobTypeCount[n]) +
         "</Count>\n</Job_Type>";
  x += "\n</Job_Types>";
  x += "\n</Usage_Information>";
  x += "\n</Printers>";
  return x;
}
