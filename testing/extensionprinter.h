// The printer the extension tests register extensions on.
#pragma once

class MPersistentObject;

// Adds what the shipped printer lacks for an extension that adds trays and
// bins: the tray map (85) to its device's configuration and the bin map
// (93) to its PJL wrapper's. printer: the stored printer object (76).
void KvAddExtensionPaperMaps(MPersistentObject* printer);
