// The drawing hooks whose own work lies in the raster, colour, vector and
// text code: until that code takes a call, each hands it to the driver's
// own function unchanged.
#pragma once

#include <cstddef>
#include <tuple>

#include "oem/render/hooks.h"

// Hands a call to the driver's function saved at position P; the device is
// reached through the surface that is argument I. FALSE (0) without one.
template <HookPosition P, size_t I, class Signature>
struct PassHook;

template <HookPosition P, size_t I, class R, class... A>
struct PassHook<P, I, R(A...)> {
  static R Call(A... args) {
    SURFOBJ* surface = std::get<I>(std::tie(args...));
    OemPdev* pdev = DeviceState(DeviceOfSurface(surface));
    auto saved = pdev ? reinterpret_cast<R (*)(A...)>(pdev->savedHooks[P]) : nullptr;
    return saved ? saved(args...) : R{};
  }
};

using RealizeBrushFn = BOOL(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG);
using CopyBitsFn = BOOL(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);
using BitBltFn = BOOL(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
                      BRUSHOBJ*, POINTL*, ROP4);
using StretchBltFn = BOOL(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                          POINTL*, RECTL*, RECTL*, POINTL*, ULONG);
using StretchBltROPFn = BOOL(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                             POINTL*, RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, DWORD);
using PlgBltFn = BOOL(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                      POINTFIX*, RECTL*, POINTL*, ULONG);
using TransparentBltFn = BOOL(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG,
                              ULONG);
using AlphaBlendFn = BOOL(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, void*);
using GradientFillFn = BOOL(SURFOBJ*, CLIPOBJ*, XLATEOBJ*, void*, ULONG, PVOID, ULONG, RECTL*,
                            POINTL*, ULONG);
using TextOutFn = BOOL(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                       POINTL*, MIX);
using StrokePathFn = BOOL(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*,
                          MIX);
using FillPathFn = BOOL(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
using StrokeAndFillPathFn = BOOL(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*,
                                 BRUSHOBJ*, POINTL*, MIX, FLONG);
using PaintFn = BOOL(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX);
using LineToFn = BOOL(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX);
using EscapeFn = ULONG(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID);
