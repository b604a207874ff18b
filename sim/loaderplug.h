#pragma once

#include "sim/boxloader.h"

#include <QByteArray>

// The simulated box's firmware loader: the loader peer behind the box's
// loader hook. Like a real box it restarts before its loader speaks: the
// first upgrade offer goes out half a second after the boot command (after
// the program has reopened its port), and is repeated every second until
// the program answers. A loader that hears nothing for 25 seconds gives up
// and the box goes back to its traffic. After a finished upgrade the box
// reports the INI file's version text as its firmware version.
namespace LoaderPlug {

constexpr qint64 FirstOfferMs = 500;
constexpr qint64 OfferRepeatMs = 1000;
constexpr qint64 GiveUpMs = 25000;

BoxLoaderFactory factory(const QByteArray &loaderVersion = "SIM_LOADER_1.0");

} // namespace LoaderPlug
