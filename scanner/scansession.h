/* SPDX-License-Identifier: ISC */
#pragma once

#include "describerequest.h"

#include <QString>
#include <QStringList>

// One scanner run after process start-up: empties the store, scans the
// path in arguments[1] (if there is one) into it and writes the lines on
// standard error; returns the exit code (contract/outcome.h). The same
// for the scanner started by a host, with the user's store file, and for
// a scan forked by a scan server, with a store file of its own. Asked to
// describe (scanner/describerequest.h), it leaves the store alone and
// leaves the file's description instead, whatever the format.
int scanIntoStore(const QStringList &arguments, const QString &storeFile,
                  const DescribeRequest &describe = DescribeRequest());
