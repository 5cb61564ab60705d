#pragma once
#include "transfer/HttpAuthSettings.h"

#include <QByteArray>
#include <QString>

// Transfer results of DownloadHttpFile and UploadHttpFile.
enum TransferResult {
    kTransferLocalFailure = -1, // nothing was requested: no local file or no handle
    kTransferUnknown = 0,       // an answer, but none of the known status texts
    kTransferOk = 1,            // "200 OK"
    kTransferBadRequest = 2,    // "400"
    kTransferAuthFailed = 3,    // "401 Unauthorized" or "403 Forbidden"
    kTransferNoAnswer = 4,      // nothing usable was received
    kTransferKeyChanged = 5,    // HTTPS: the device showed a key other than its pinned one;
                                // nothing was sent or received
};

// How a transfer to an HTTPS device trusts it, as SSH trusts a host key: the
// first contact takes the key the device shows and reports its pin; after
// that the pin is the one check (no certificate chain, no host name, so the
// self-signed certificates of door phones work) and another key is refused.
struct HttpsKeyCheck {
    // "sha256//" and the base64 SHA-256 digest of the device's public key
    // (its DER SubjectPublicKeyInfo). Empty: first contact, any key.
    QString Pin;
    // Out: the pin of the key the device showed, at first contact or when it
    // was refused; empty when no TLS handshake came about.
    QString Seen;
};

// Fetches the URL into the local file (created or truncated). Blocking: at most
// three attempts of 5 s each, so never on the user-interface thread. When
// `httpStatus` is given it receives the final HTTP status (0 for none). The
// credentials are the "HttpAuth" section, loaded afresh into the process-wide
// record.
int DownloadHttpFile(QString url, QString localPath, long* httpStatus = nullptr);
// Posts the local file as the multipart form "reqformat"="plain", "file"=<file>.
int UploadHttpFile(QString url, QString localPath, long* httpStatus = nullptr);
// The same with the credentials of this transfer alone, so transfers to
// devices with different passwords can run side by side.
int DownloadHttpFile(QString url, QString localPath, const HttpAuthSettings& auth,
                     long* httpStatus = nullptr);
int UploadHttpFile(QString url, QString localPath, const HttpAuthSettings& auth,
                   long* httpStatus = nullptr);
// The same to an HTTPS URL with its key checked; `https` null is no check.
int DownloadHttpFile(QString url, QString localPath, const HttpAuthSettings& auth,
                     HttpsKeyCheck* https, long* httpStatus = nullptr);
int UploadHttpFile(QString url, QString localPath, const HttpAuthSettings& auth,
                   HttpsKeyCheck* https, long* httpStatus = nullptr);

// Shakes hands with the HTTPS server of the URL, sends no request, and
// returns the pin of the key it showed; empty (and *error says why) when no
// handshake came about.
QString ReadServerKeyPin(const QString& url, QString* error = nullptr);
// The pin of the public key of a PEM certificate; empty when it holds none.
QString PinOfCertificate(const QByteArray& pem);

// The result the collected response header text stands for.
int ClassifyHttpResponse(const QByteArray& headerText);

// No card list comes near this; a bigger answer is dropped rather than allowed
// to fill the disk.
constexpr qint64 kMaxDownloadBytes = 64LL << 20;
