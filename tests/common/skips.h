/* SPDX-License-Identifier: ISC */
#pragma once

// The two reasons a test skips, each said as such.
//
// Something the test needs is missing from this machine (Wine, MinGW's
// builds, a package of real plug-ins): where people build by hand that is
// a skip; under CI (the CI variable set), where tools/install-deps --tests
// has installed all of it, the skip would hide a broken set-up, so the test
// fails instead.
//
// The test does not apply to this build (a 32-bit build makes no Windows
// probe): a skip everywhere, CI included, whose message says so.

#include <QString>
#include <QtTest>

inline bool runsUnderCi()
{
    return !qEnvironmentVariableIsEmpty("CI");
}

// `what` names what is missing and the package that brings it.
#define OMBREL_SKIP_MISSING(what)                                                                                      \
    do {                                                                                                               \
        if (runsUnderCi())                                                                                             \
            QFAIL(qPrintable(QStringLiteral("missing under CI, where tools/install-deps --tests installs it: ")        \
                             + QString::fromUtf8(what)));                                                              \
        QSKIP(what);                                                                                                   \
    } while (false)

// `why` says why the test has nothing to check in this build.
#define OMBREL_SKIP_NOT_APPLICABLE(why) QSKIP("not applicable to this build: " why)
