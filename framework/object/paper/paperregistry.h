// Registration of the paper model's classes (devices, trays, bins, media,
// media pools, optional-media and booklet lists, form-to-tray database,
// custom sizes, margin pool).
#pragma once

// Enters every class of the family in the class factory; called once from
// RegisterObjectLibraryClasses (registry.cpp).
void RegisterPaperClasses();
