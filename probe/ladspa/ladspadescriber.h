/* SPDX-License-Identifier: ISC */
#pragma once

#include "probe/formatdescriber.h"

#include <QString>

// A FormatDescriber (probe/formatdescriber.h) for LADSPA libraries: loads the
// library once and asks ladspa_descriptor for index 0, 1, ... until it
// answers none. 5 when the file is not a loadable library, exports no
// ladspa_descriptor or it answers no plug-in at all.
int describeLadspa(const QString &path, FileDescription *description, const DescriptionRead &read);
