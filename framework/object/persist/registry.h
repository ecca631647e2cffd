// Registration of the classes in the class factory, one library at a time.
#pragma once

#include "platform/rw/factory.h"

// Each library has one Register...LibraryClasses() that first calls the one
// of the library below it, then enters its own families, once per process
// and thread-safe. Programs and tests call the one of the highest library
// they link; readers only check that registration happened.
void RegisterObjectLibraryClasses();

// True once RegisterObjectLibraryClasses has run.
bool ObjectClassesRegistered();

// The families of this library.
void RegisterObjectClasses();        // composites, counted pointers
void RegisterSettingsClasses();      // attributes, configuration, mappings
void RegisterPaperClasses();         // paper handling, media, forms
void RegisterPlatformInfoClasses();  // locale, PML descriptors

// Enters X (its creator, id and name) in the factory.
#define KV_REGISTER_CLASS(X) \
  RWFactory::Instance().AddFunction(&X::Create, X::StaticIsA(), X::StaticClassName())
