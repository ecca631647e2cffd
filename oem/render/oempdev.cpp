/*
 * Defines construction and destruction where JobEnvironment is complete, as unique_ptr's deleter
 * requires.
 */
#include "oem/render/oempdev.h"

#include "oem/render/jobenvironment.h"

OemPdev::OemPdev() = default;
OemPdev::~OemPdev() = default;
