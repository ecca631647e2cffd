// Registration of the pipeline library's classes in the class factory
// (see framework/object/persist/registry.h).
#pragma once

// The object library's classes, then every family below; once per process.
void RegisterPipelineLibraryClasses();

void RegisterPipelineClasses();       // states, commands, graphics state
void RegisterRasterClasses();         // bitmaps, dither matrices
void RegisterChainClasses();          // chain, printer, PJL, proxies
void RegisterGraphicObjectClasses();  // shapes, text, fonts
void RegisterDeviceFontClasses();     // device font lists
void RegisterTrueTypeClasses();       // TrueType font handles
void RegisterLayoutFilterClasses();   // layout filters, null command
