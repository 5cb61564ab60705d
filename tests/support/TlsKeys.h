#pragma once
#include <QFile>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

// A self-signed certificate and its key in one PEM file, made by the openssl
// tool as an installer would make one for a door phone, and the key's pin as
// the same tool computes it: SHA-256 of the DER public key, in base64.
struct TlsKey {
    QString pemFile;
    QString pin; // "sha256//..."
};

inline QByteArray RunShell(const QString& script)
{
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-ec"), script});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().trimmed();
}

inline TlsKey MakeTlsKey(const QString& dir, const QString& name)
{
    const QString base = dir + QLatin1Char('/') + name;
    RunShell(QStringLiteral("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
                            "-keyout '%1.key' -out '%1.crt' -days 2 -subj /CN=door-phone "
                            "2>/dev/null; cat '%1.crt' '%1.key' > '%1.pem'")
                 .arg(base));
    const QByteArray digest = RunShell(
        QStringLiteral("openssl x509 -in '%1.crt' -pubkey -noout | openssl pkey -pubin -outform "
                       "der | openssl dgst -sha256 -binary | base64")
            .arg(base));
    EXPECT_EQ(digest.size(), 44) << digest.toStdString();
    return {base + QStringLiteral(".pem"),
            QStringLiteral("sha256//") + QString::fromLatin1(digest)};
}
