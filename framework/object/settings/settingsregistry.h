// Registration of the settings model's classes (attributes, composites,
// associations, configuration, capabilities, mappings, version record).
#pragma once

// Enters every class of the family in the class factory; called once from
// RegisterObjectLibraryClasses (registry.cpp).
void RegisterSettingsClasses();
