/*
 * Runs the command-line program built at KV_CLI against a program directory, feeds it standard
 * input and collects its exit code, output and error text; RunCliJson adds --json and parses the
 * output, with gtest failures that don't stop the test.
 */
#pragma once
#include <QByteArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

// One run of the real kestrovane-cli executable.
struct CliResult {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

inline CliResult RunCli(const QString& programDir, const QStringList& args,
                        const QByteArray& input = QByteArray(), int timeoutMs = 60000)
{
    QProcess p;
    p.start(QStringLiteral(KV_CLI), QStringList{QStringLiteral("--dir"), programDir} + args);
    EXPECT_TRUE(p.waitForStarted(10000));
    p.write(input);
    // Closing the write channel ends standard input, so a command reading a password from it stops
    // waiting.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "kestrovane-cli did not end: " << args.join(u' ').toStdString();
    }
    CliResult r;
    // A crash or kill reports -1 so it is never read as a real exit code.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The --json output of a run that must succeed.
inline QJsonDocument RunCliJson(const QString& programDir, const QStringList& args)
{
    const CliResult r = RunCli(programDir, QStringList{QStringLiteral("--json")} + args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
    return doc;
}
