// Registration of the shapes, rasters, text graphics, text strings and font
// caches in the class factory.
#pragma once

void RegisterGraphicObjectClasses();
