// Registration of the framework's classes in the class factory.
#pragma once

#include "platform/rw/factory.h"

// Registers every family's classes, once per process; thread-safe. The
// restore helpers call it before reading.
//
// Registration is explicit so that it survives static linking: each family
// defines one function below, and EnsureClassesRegistered (registry.cpp)
// calls them all. The object library therefore links the libraries whose
// families it registers; CMake resolves that cycle of static libraries.
// A new family declares its function here and adds the call there.
void EnsureClassesRegistered();

void RegisterObjectClasses();        // composites, counted pointers (this library)
void RegisterSettingsClasses();      // attributes, configuration, mappings
void RegisterPaperClasses();         // paper handling, media, forms
void RegisterPlatformInfoClasses();  // locale, PML descriptors
void RegisterPipelineClasses();      // states, commands, graphics state (framework/pipeline)
void RegisterRasterClasses();        // bitmaps, dither matrices (framework/pipeline)
void RegisterChainClasses();         // chain, printer, PJL, proxies (framework/pipeline)
void RegisterGraphicObjectClasses(); // shapes, text, fonts (framework/pipeline)
void RegisterPdlClasses();           // page-description devices (framework/pdl)
void RegisterDeviceFontClasses();    // device font lists (framework/pipeline)

// Enters X (its creator, id and name) in the factory.
#define KV_REGISTER_CLASS(X) RWFactory::Instance().AddFunction(&X::Create, X::StaticIsA(), X::StaticClassName())
