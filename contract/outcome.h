/* SPDX-License-Identifier: ISC */
#pragma once

#include "outcomecodes.h"

#include <QString>

// The text logged after a scan; unknown codes, 5 included, share one text.
QString statusText(int outcome);
