/* SPDX-License-Identifier: ISC */
#pragma once

// ombrel-winprobe<bits>.exe --watch-registry: what the scan server runs
// in a Wine session it keeps between scans, to learn whether a scan
// changed the registry that session's wineserver holds in memory (a
// change the next plug-in would see).
//
// Asks the wineserver to signal any change below HKEY_LOCAL_MACHINE and
// HKEY_USERS (HKEY_CURRENT_USER and HKEY_CLASSES_ROOT lie there), then
// writes "armed\n" on standard output. For each line read on standard
// input it answers "same\n", or "changed\n" when anything changed since
// the last answer (and watches again). Ends at the end of its input;
// exits 1, having written nothing, when it cannot watch.
//
// A change signals before the request that made it is answered, so a
// question asked once the scan's processes have ended sees every change
// they made.
int watchRegistry();
