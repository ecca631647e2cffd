// Registration of every class the driver core reads and writes: the top of
// the framework's registration chain for the deliverables, hosts and tests.
#pragma once

// The page-description library's classes and, through it, every library
// below; once per process.
void RegisterDriverUILibraryClasses();
