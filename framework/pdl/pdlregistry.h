// Registration of the page-description devices (see framework/object/persist/registry.h).
#pragma once

// The pipeline library's classes, then the devices; once per process.
void RegisterPdlLibraryClasses();

void RegisterPdlClasses();
