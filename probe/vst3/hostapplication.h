/* SPDX-License-Identifier: ISC */
#pragma once

// The host application a VST 3 scan hands to the factory and to each
// component and controller it initializes, in either probe: it is named,
// creates nothing and, on Linux, answers the run loop that Linux plug-ins
// ask for (with timers and handlers refused: a scan runs no event loop; the
// interface is Linux's, so a Windows module is not offered it). A static
// object whose counts never reach zero, shared by every call of one process.
void *vst3HostApplication();
