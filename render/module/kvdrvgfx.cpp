// The rendering driver as the engine loads it: DrvEnableDriver and
// DrvDisableDriver (render/ddi/ddientry.cpp) are its only exports. The
// engine's services and the simulated machine are the host's.
