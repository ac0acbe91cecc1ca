/* SPDX-License-Identifier: ISC */
#pragma once

#include "vst3abi.h"

#include "probe/plaindescription.h"

#include <string>

// What both probes ask a VST 3 module once it is started (ModuleEntry on
// Linux, InitDll on Windows): the factory from `getFactory`, then every
// class through the richest factory interface it offers; each audio module
// class is created, initialized, asked for its buses and its controller's
// parameter count, and released. The plug-ins name `binary` as their file
// and `bundle` as their bundle (empty for a single-file module). `read` is
// called before the factory is released. Returns OutcomeOk, or
// OutcomeNoName with the cause set when the module offers no factory or
// its factory no audio module class. The caller then ends the module.
int describeModule(Vst3::GetPluginFactoryProc getFactory, const std::string &binary, const std::string &bundle,
                   PlainFileDescription *description, const PlainDescriptionRead &read);
