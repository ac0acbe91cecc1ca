/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/hosts/servedlist.h"

#include <QString>

namespace ombrel {

// Qtractor asks a helper program beside its own executable about each
// plug-in file (qtractorhelper.h). Ours is put there by a package of its
// own, once, for every user of the machine; whether it answers from our
// list is each user's choice (ombrel-scan --serve qtractor). For a user
// who has not made it, ours hands the request stream to Qtractor's own
// helper unchanged, so the package alone changes nothing for anyone.

// Whether the user chose to serve Qtractor (servedhosts.h).
bool qtractorServed();

// Qtractor's own helper as its package installs it, seen from our helper
// at `ourHelper` beside Qtractor's executable (<bindir>/../lib/<multiarch>/
// qtractor/, or lib64/ or lib/); empty when there is none, or it is ours.
QString qtractorOwnHelper(const QString &ourHelper);

// Where the user has not chosen to serve Qtractor, replaces this process
// (our helper at `ourHelper`, started as `argv`) with Qtractor's own helper,
// which then reads the same requests. Returns where the user serves
// Qtractor, where Qtractor's helper is not installed, or where it cannot be
// started (said on standard error): ours answers then.
void handOverUnlessServed(const QString &ourHelper, char *argv[]);

// For `ombrel-scan --serve`: nothing of Qtractor's folders is ever written,
// so there is nothing to take out; served, a line says whether the helper
// Qtractor runs is ours (and how to install it where it is not).
void keepQtractorInStep(const ServedList *list, ServeReport *report);

} // namespace ombrel
