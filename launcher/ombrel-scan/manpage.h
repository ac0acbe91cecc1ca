/* SPDX-License-Identifier: ISC */
#pragma once

#include <QString>

// The man page, from a roff template in which the build fills what the
// program's own tables say, so that the page cannot drift from --help:
// @VERSION@, @FOLDERS@ (each format's variable and usual folders),
// @ENVIRONMENT@ (each format's variable) and @EXIT_STATUS@; and the shell
// completion from its template the same way: @SERVED_HOSTS@ (the names
// --serve takes, from the row of served hosts).
QString manPage(const QString &pageTemplate, const QString &version);
