// Registration of the framework's classes in the class factory.
#pragma once

#include "platform/rw/factory.h"

// Registers every family's classes, once per process; thread-safe. The
// restore helpers call it before reading. Each family adds its own
// Register...Classes() call to it (registry.cpp).
void EnsureClassesRegistered();

// This library's classes (MPersistentComposite, ...).
void RegisterObjectClasses();

// Enters X (its creator, id and name) in the factory.
#define KV_REGISTER_CLASS(X) RWFactory::Instance().AddFunction(&X::Create, X::StaticIsA(), X::StaticClassName())
