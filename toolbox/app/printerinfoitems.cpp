// Item blocks of the printer-information document. Each block starts with a
// line feed and holds its fields in a fixed order:
//   tray        <Tray> ID Status </Tray>
//   cartridge   <Cartridge> ID Color_ID Product_Number Status Supply_Units
//               Max_Capacity Percent_Level </Cartridge>
//   printhead   <Printhead> ID Color_ID Product_Number Status</Printhead>
//   usage       <Cartridge> ID Color_ID Supply_Units Total_Usage (%g) </Cartridge>
//   media size  <Media_Size> ID Size Page_Count </Media_Size>
//   media type  <Media_Type> ID Type Page_Count </Media_Type>
//   application <Application> ID Application_ID </Application>
//   user        <User> ID User_ID </User>
#include "toolbox/app/printerinfoitems.h"

#include <cstdio>

std::string XmlText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

std::string Number(int32_t value) { return std::to_string(value); }

}  // namespace

std::string CCountedItem::ToXml() const { return std::string(); }

std::string CMediaSizeItem::ToXml() const {
  return "\n<Media_Size>\n<ID>" + Number(GetId()) + "</ID>\n<Size>" + XmlText(fSize) +
         "</Size>\n<Page_Count>" + Number(GetPageCount()) + "</Page_Count>\n</Media_Size>";
}

std::string CMediaTypeItem::ToXml() const {
  return "\n<Media_Type>\n<ID>" + Number(GetId()) + "</ID>\n<Type>" + XmlText(fType) +
         "</Type>\n<Page_Count>" + Number(GetPageCount()) + "</Page_Count>\n</Media_Type>";
}

std::string CSupplyItem::ToXml() const { return "Test"; }

std::string CCartridgeItem::ToXml() const {
  return "\n<Cartridge>\n<ID>" + Number(GetId()) + "</ID>\n<Color_ID>" + XmlText(GetColorId()) +
         "</Color_ID>\n<Product_Number>" + XmlText(fProductNumber) + "</Product_Number>\n<Status>" +
         XmlText(fStatus) + "</Status>\n<Supply_Units>" + XmlText(GetSupplyUnits()) +
         "</Supply_Units>\n<Max_Capacity>" + Number(fMaxCapacity) +
         "</Max_Capacity>\n<Percent_Level>" + Number(fPercentLevel) +
         "</Percent_Level>\n</Cartridge>";
}

std::string CCartridgeUsageItem::ToXml() const {
  char usage[64];
  std::snprintf(usage, sizeof usage, "%g", fTotalUsage);
  return "\n<Cartridge>\n<ID>" + Number(GetId()) + "</ID>\n<Color_ID>" + XmlText(GetColorId()) +
         "</Color_ID>\n<Supply_Units>" + XmlText(GetSupplyUnits()) +
         "</Supply_Units>\n<Total_Usage>" + usage + "</Total_Usage>\n</Cartridge>";
}

std::string CPrintheadItem::ToXml() const {
  return "\n<Printhead>\n<ID>" + Number(fId) + "</ID>\n<Color_ID>" + XmlText(fColorId) +
         "</Color_ID>\n<Product_Number>" + XmlText(fProductNumber) + "</Product_Number>\n<Status>" +
         XmlText(fStatus) + "</Status></Printhead>";
}

std::string CTrayItem::ToXml() const {
  return "\n<Tray>\n<ID>" + Number(fId) + "</ID>\n<Status>" + XmlText(fStatus) +
         "</Status>\n</Tray>";
}

std::string CUserItem::ToXml() const {
  return "\n<User>\n<ID>" + Number(fId) + "</ID>\n<User_ID>" + XmlText(fUserId) +
         "</User_ID>\n</User>";
}

std::string CApplicationItem::ToXml() const {
  return "\n<Application>\n<ID>" + Number(fId) + "</ID>\n<Application_ID>" +
         XmlText(fApplicationId) + "</Application_ID>\n</Application>";
}
