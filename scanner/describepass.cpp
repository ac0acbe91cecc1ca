/* SPDX-License-Identifier: ISC */
#include "describepass.h"

#include "diagnostics.h"
#include "scansession.h"

#include "contract/identity.h"
#include "contract/serverprotocol.h"
#include "contract/storerecord.h"
#include "probe/describers.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <unistd.h>

using namespace ombrel::scanserver;

bool describesWithoutCode(const QString &format)
{
    return describerRunsNoCode(format);
}

int runDescribePass(const QString &program, int requests, int replies, const QString &storeFolder)
{
    installDiagnosticOutput();
    QByteArray programName = QFile::encodeName(program);
    int argc = 1;
    char *argv[] = {programName.data(), nullptr};
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(storeApplicationName());
    QCoreApplication::setOrganizationName(storeOrganizationName());
    const QString storeFile = storeFileIn(storeFolder);
    prepareDescribers(storeFolder);
    FrameReader reader;
    Frame type;
    QByteArray payload;
    while (readFrame(requests, &reader, &type, &payload)) {
        ScanFrame scan;
        if (type != Frame::Scan || !decode(payload, &scan))
            return 2; // not the server this pass was forked by
        const QString descriptionFile = storeFolder + QStringLiteral("/description.json");
        // The peak memory told at a crash is to be this scan's own, not an
        // earlier, larger bundle's (the kernel's "reset peak RSS").
        QFile peak(QStringLiteral("/proc/self/clear_refs"));
        if (peak.open(QIODevice::WriteOnly))
            peak.write("5");
        peak.close();
        EndedFrame ended;
        ended.number = scanIntoStore({program, scan.path}, storeFile, DescribeRequest{descriptionFile, scan.format});
        std::fflush(stdout);
        std::fflush(stderr);
        QFile description(descriptionFile);
        if (description.open(QIODevice::ReadOnly) && description.size() < qint64(kMaxPayload / 2))
            ended.description = description.readAll();
        description.close();
        QFile::remove(descriptionFile);
        if (!writeFrames(replies, encode(ended)))
            return 1;
    }
    return 0;
}
