// Registration of the page-description devices (see framework/object/registry.h).
#pragma once

void RegisterPdlClasses();
