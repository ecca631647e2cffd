// The print host's job settings by name: the printer's trays, bins, media
// types, qualities, papers and watermarks as the printer names them, and
// the private settings the property sheet would leave in a device mode's
// settings tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/kvprint/printjob.h"

class GSettingsStore;
class MPersistentObject;

namespace kvprint {

// A choice the printer offers: the name it gives and its number.
struct Named {
  std::string name;
  int16_t number = 0;
};

// The printer's offers, as DeviceCapabilities (trays) and its settings
// (bins, watermarks) answer them; the media, qualities and papers of the
// shipped models.
struct Offers {
  std::vector<Named> trays;    // bin numbers (DC_BINS) with DC_BINNAMES
  std::vector<Named> trayIds;  // the same trays by the driver's tray id
  std::vector<Named> bins;
  std::vector<Named> media;  // the media key, number = index
  std::vector<Named> qualities;
  std::vector<Named> papers;  // driver paper ids
  std::vector<Named> watermarks;
};

// A name of a capability's fixed-size array of wide characters, with
// characters outside ASCII as '?'.
std::string Narrow(const uint8_t* at, size_t chars);

// Reads the offers of the installed printer through its store.
Offers ReadOffers(const std::u16string& printer, GSettingsStore* store);

// Resolves the option names against the offers; empty on success, else a
// message that lists the valid names.
std::string Resolve(const Options& options, const Offers& offers, Resolved* resolved);

// Writes the private settings of the options into a device mode's settings
// tree, as the property sheet leaves them.
bool ApplyToTree(const Options& options, const Resolved& resolved, MPersistentObject* tree);

// One line a kind of offer.
std::string DescribeOffers(const Offers& offers);

}  // namespace kvprint
