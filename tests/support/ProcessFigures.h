#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>

// A figure of /proc/self/status in kB ("VmRSS:", "VmHWM:"), or -1 when it
// cannot be read.
inline long StatusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

// The process's resident memory in kB now.
inline long ResidentKb()
{
    return StatusKb("VmRSS:");
}
// The most the process has held resident since its exec, in kB.
inline long PeakResidentKb()
{
    return StatusKb("VmHWM:");
}

// The descriptors the process has open.
inline int OpenDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).count()) - 2; // "." and ".."
}
