/* SPDX-License-Identifier: ISC */
#pragma once

#include <QByteArray>

// The machine part of the registry (system.reg, as a wineserver writes it)
// that a scan's Wine boots from: the user's, less what its boot would start
// for nothing in the sandbox. Wine starts every auto-start service and the
// drivers of its root devices as it boots, the first process waiting for
// them all; in the sandbox:
// - Eventlog (a service process, svchost.exe, that records nothing: Wine's
//   event log calls never reach it) and PlugPlay (plugplay.exe, which only
//   relays device arrivals, and none come) start on demand instead: a
//   plug-in that asks the service manager for either still gets it
//   started, and device notifications are registered without it;
// - the Wine HID and USB buses (a winedevice.exe process with the host's
//   input, HID and USB libraries) are not started: the sandbox shows no
//   input, HID or USB device, so all they could list are Wine's own
//   virtual mouse and keyboard.
// - Wine's desktop menu builder (winemenubuilder.exe, which the sandbox's
//   Wine never runs: WINEDLLOVERRIDES turns it off) is left out of the
//   programs the boot starts (RunServices), which started it only to fail.
// Everything else stays as the user's prefix has it: RpcSs (COM) starts on
// demand as ever, and the drivers that answer for volumes and network
// adapters (MountMgr, nsiproxy, NDIS) start with the boot. A service of the
// user's, or one of these the user set otherwise, is left alone. Half the
// boot's processor time goes with the three processes.
QByteArray bootRegistry(const QByteArray &systemRegistry);
