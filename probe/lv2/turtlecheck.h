/* SPDX-License-Identifier: ISC */
#pragma once

#include <QString>
#include <QStringList>

// The first syntax error of a Turtle file as "<file name>:<line>:<column>:
// <what>", or empty when it reads. lilv only prints such errors; this
// names one in the cause of a bundle that yields no plug-in.
QString turtleError(const QString &file);

// The classes a Turtle file gives its subjects (the objects of rdf:type,
// prefixes expanded), each once; empty when it holds none or does not read.
// *read, if given: whether it read, so that turtleError() is asked only
// then (a file that reads here has no syntax error).
QStringList turtleTypes(const QString &file, bool *read = nullptr);
