// Registration of every class the rendering driver reads and writes: the
// top of the registration chain for the driver and its tests.
#pragma once

// The driver core's classes (and every library below), then the renderer's
// own; once per process.
void RegisterRenderLibraryClasses();
