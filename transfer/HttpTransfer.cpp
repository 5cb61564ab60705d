#include "transfer/HttpTransfer.h"

#include "base/Log.h"
#include "transfer/HttpAuthSettings.h"

#include <cstdio>
#include <curl/curl.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

namespace {

constexpr long kAttemptTimeoutSeconds = 5;
constexpr int kRetries = 2;
constexpr size_t kHeaderCap = 1024; // terminator included

struct Download {
    FILE* file = nullptr;
    qint64 written = 0;
    bool tooLarge = false;
};

size_t CollectHeader(char* data, size_t size, size_t count, void* userdata)
{
    auto* text = static_cast<QByteArray*>(userdata);
    const size_t bytes = size * count;
    if (!data || !text)
        return 0;
    const size_t room = kHeaderCap - 1 - size_t(text->size());
    text->append(data, qsizetype(qMin(bytes, room)));
    return bytes;
}

size_t WriteBody(char* data, size_t size, size_t count, void* userdata)
{
    auto* d = static_cast<Download*>(userdata);
    const size_t bytes = size * count;
    if (!data || !d || !d->file)
        return 0;
    if (d->written + qint64(bytes) > kMaxDownloadBytes) {
        d->tooLarge = true;
        return 0;
    }
    if (std::fwrite(data, 1, bytes, d->file) != bytes)
        return 0;
    d->written += qint64(bytes);
    return bytes;
}

// The upload's answer body is not kept (the library would print it to stdout).
size_t DropBody(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// The library's own trace would carry the Authorization header; it is dropped.
int DropTrace(CURL*, curl_infotype, char*, size_t, void*)
{
    return 0;
}

// The process-wide record is loaded afresh and this transfer works on its own
// copy, so a second transfer cannot change the credentials under the first.
HttpAuthSettings FreshSettings()
{
    static std::mutex lock;
    std::lock_guard guard(lock);
    LoadHttpAuthSettings();
    return GetHttpAuthSettings();
}

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

// Credentials read afresh for every transfer; the library keeps its own copies
// of the texts.
void SetAuth(CURL* curl, const HttpAuthSettings& s)
{
    if (s.AuthMode != 1 && s.AuthMode != 2)
        return;
    curl_easy_setopt(curl, CURLOPT_USERNAME, s.User.toUtf8().constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, s.Password.toUtf8().constData());
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, s.AuthMode == 1 ? CURLAUTH_BASIC : CURLAUTH_DIGEST);
}

void SetCommon(CURL* curl, const QByteArray& url, QByteArray* header)
{
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, header);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, DropTrace);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kAttemptTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Worker threads: the library must not use signals for its time-outs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
}

// The handle both transfers start from, with credentials, URL, header
// collection and time-outs set; null (logged) when the library gives none.
CURL* OpenHandle(const char* tag, const HttpAuthSettings& settings, const QByteArray& url,
                 QByteArray* header)
{
    InitCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl) {
        LogError(QStringLiteral("%s: curl is NULL."), tag);
        return nullptr;
    }
    SetAuth(curl, settings);
    SetCommon(curl, url, header);
    return curl;
}

// Up to three attempts; only transport failures are retried. `restart` runs
// before each retry so that every attempt starts from a clean slate. Returns
// the result code of the last attempt.
template <class Restart, class GiveUp>
CURLcode Perform(CURL* curl, const char* tag, const QString& url, Restart restart, GiveUp giveUp)
{
    CURLcode code = curl_easy_perform(curl);
    QString error = QString::fromUtf8(curl_easy_strerror(code));
    if (code == CURLE_OK) {
        LogError(QStringLiteral("%s: request %s success"), tag, url);
        return code;
    }
    // Another key would come again: a refused key is never retried.
    for (int retries = kRetries; code != CURLE_OK && code != CURLE_SSL_PINNEDPUBKEYNOTMATCH &&
                                 --retries >= 0 && !giveUp();) {
        LogError(QStringLiteral("%s: request %s failed: %s, try again"), tag, url, error);
        restart();
        code = curl_easy_perform(curl);
        error = QString::fromUtf8(curl_easy_strerror(code));
        if (code == CURLE_OK)
            LogError(QStringLiteral("%s: request %s success"), tag, url);
        else
            LogError(QStringLiteral("%s: request %s failed: %s"), tag, url, error);
    }
    return code;
}

// The header text decides, but an attempt that ended at the transport level
// never counts as an answer: a half-received body is not a success.
int Outcome(CURL* curl, CURLcode code, const QByteArray& header, long* httpStatus)
{
    long status = 0;
    if (code == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (httpStatus)
        *httpStatus = status;
    if (code == CURLE_SSL_PINNEDPUBKEYNOTMATCH)
        return kTransferKeyChanged;
    return code == CURLE_OK ? ClassifyHttpResponse(header) : kTransferNoAnswer;
}

// Door phones carry self-signed certificates: neither the chain nor the host
// name is checked, the pin alone is.
void SetKeyChecks(CURL* curl, const QString& pin)
{
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    if (!pin.isEmpty())
        curl_easy_setopt(curl, CURLOPT_PINNEDPUBLICKEY, pin.toLatin1().constData());
}

// Before a transfer to an HTTPS device: at first contact the key is read and
// the transfer pinned to it, so what is recorded is what was talked to. False
// (with Seen empty) when the device completed no handshake.
bool PrepareKeyCheck(const char* tag, const QString& url, HttpsKeyCheck* https, QString* pin)
{
    *pin = https ? https->Pin : QString();
    if (!https || !https->Pin.isEmpty())
        return true;
    QString error;
    https->Seen = ReadServerKeyPin(url, &error);
    if (https->Seen.isEmpty()) {
        LogError(QStringLiteral("%s: request %s failed: %s"), tag, url, error);
        return false;
    }
    LogInfo(QStringLiteral("%s: first contact with %s, its key is %s"), tag, url, https->Seen);
    *pin = https->Seen;
    return true;
}

// After a refused key: which key the device shows now, for the message.
void ReportChangedKey(const char* tag, const QString& url, HttpsKeyCheck* https)
{
    if (!https)
        return;
    https->Seen = ReadServerKeyPin(url);
    LogError(QStringLiteral("%s: %s showed the key %s instead of its pinned %s; refused"), tag, url,
             https->Seen.isEmpty() ? QStringLiteral("(unread)") : https->Seen, https->Pin);
}

struct CertInfoFree {
    void operator()(X509* x) const { X509_free(x); }
    void operator()(BIO* b) const { BIO_free(b); }
};

} // namespace

QString PinOfCertificate(const QByteArray& pem)
{
    std::unique_ptr<BIO, CertInfoFree> in(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    std::unique_ptr<X509, CertInfoFree> cert(
        in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!cert)
        return QString();
    // The DER SubjectPublicKeyInfo, as the pin of curl and of browsers takes it.
    unsigned char* der = nullptr;
    const int size = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert.get()), &der);
    if (size <= 0)
        return QString();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    const bool hashed = EVP_Digest(der, size_t(size), digest, &digestSize, EVP_sha256(), nullptr);
    OPENSSL_free(der);
    if (!hashed)
        return QString();
    return QStringLiteral("sha256//") +
           QString::fromLatin1(
               QByteArray(reinterpret_cast<const char*>(digest), int(digestSize)).toBase64());
}

QString ReadServerKeyPin(const QString& url, QString* error)
{
    InitCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl) {
        if (error)
            *error = QStringLiteral("curl is NULL.");
        return QString();
    }
    const QByteArray url8 = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url8.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(curl, CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kAttemptTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    SetKeyChecks(curl, QString());
    const CURLcode code = curl_easy_perform(curl);
    QString pin;
    curl_certinfo* chain = nullptr;
    if (code == CURLE_OK && curl_easy_getinfo(curl, CURLINFO_CERTINFO, &chain) == CURLE_OK &&
        chain && chain->num_of_certs > 0) {
        // The device's own certificate comes first.
        for (const curl_slist* field = chain->certinfo[0]; field && pin.isEmpty();
             field = field->next)
            if (qstrncmp(field->data, "Cert:", 5) == 0)
                pin = PinOfCertificate(QByteArray(field->data + 5));
    }
    if (error)
        *error = code != CURLE_OK ? QString::fromUtf8(curl_easy_strerror(code))
                 : pin.isEmpty()  ? QStringLiteral("no certificate shown")
                                  : QString();
    curl_easy_cleanup(curl);
    return pin;
}

int ClassifyHttpResponse(const QByteArray& headerText)
{
    if (headerText.isEmpty())
        return kTransferNoAnswer;
    if (headerText.contains("200 OK"))
        return kTransferOk;
    if (headerText.contains("400"))
        return kTransferBadRequest;
    if (headerText.contains("401 Unauthorized") || headerText.contains("403 Forbidden"))
        return kTransferAuthFailed;
    return kTransferUnknown;
}

int DownloadHttpFile(QString url, QString localPath, long* httpStatus)
{
    return DownloadHttpFile(std::move(url), std::move(localPath), FreshSettings(), httpStatus);
}

int UploadHttpFile(QString url, QString localPath, long* httpStatus)
{
    return UploadHttpFile(std::move(url), std::move(localPath), FreshSettings(), httpStatus);
}

int DownloadHttpFile(QString url, QString localPath, const HttpAuthSettings& settings,
                     long* httpStatus)
{
    return DownloadHttpFile(std::move(url), std::move(localPath), settings, nullptr, httpStatus);
}

int UploadHttpFile(QString url, QString localPath, const HttpAuthSettings& settings,
                   long* httpStatus)
{
    return UploadHttpFile(std::move(url), std::move(localPath), settings, nullptr, httpStatus);
}

int DownloadHttpFile(QString url, QString localPath, const HttpAuthSettings& settings,
                     HttpsKeyCheck* https, long* httpStatus)
{
    const char* tag = "DownloadHttpFile";
    if (httpStatus)
        *httpStatus = 0;
    const QByteArray url8 = url.toUtf8();
    const QByteArray path8 = localPath.toUtf8();
    Download body;
    // A work file holds card codes: its owner's alone.
    const int fd = path8.isEmpty()
                       ? -1
                       : ::open(path8.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    body.file = fd < 0 ? nullptr : ::fdopen(fd, "wb+");
    if (fd >= 0 && !body.file)
        ::close(fd);
    if (!body.file) {
        LogError(QStringLiteral("%s: Failed to open file <%s>"), tag, localPath);
        return kTransferLocalFailure;
    }
    QString pin;
    if (!PrepareKeyCheck(tag, url, https, &pin)) {
        std::fclose(body.file);
        return kTransferNoAnswer;
    }
    QByteArray header;
    CURL* curl = OpenHandle(tag, settings, url8, &header);
    if (!curl) {
        std::fclose(body.file);
        return kTransferLocalFailure;
    }
    SetKeyChecks(curl, pin);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);

    // A retry starts the file and the header text again, so what a failed
    // attempt left behind can never be mistaken for the answer.
    auto restart = [&] {
        header.clear();
        body.written = 0;
        std::fflush(body.file);
        std::rewind(body.file);
        [[maybe_unused]] int rc = ::ftruncate(::fileno(body.file), 0);
    };
    // The same oversized answer would come again: no retry for it.
    auto giveUp = [&] { return body.tooLarge; };
    const CURLcode code = Perform(curl, tag, url, restart, giveUp);
    if (body.tooLarge) {
        LogError(QStringLiteral("%s: answer of %s larger than %d bytes, dropped"), tag, url,
                 kMaxDownloadBytes);
        restart();
    }
    const int result = Outcome(curl, code, header, httpStatus);
    curl_easy_cleanup(curl);
    if (result == kTransferKeyChanged)
        ReportChangedKey(tag, url, https);
    if (std::fclose(body.file) != 0 && result == kTransferOk)
        return kTransferNoAnswer;
    return result;
}

int UploadHttpFile(QString url, QString localPath, const HttpAuthSettings& settings,
                   HttpsKeyCheck* https, long* httpStatus)
{
    const char* tag = "UploadHttpFile";
    if (httpStatus)
        *httpStatus = 0;
    const QByteArray url8 = url.toUtf8();
    const QByteArray path8 = localPath.toUtf8();
    QString pin;
    if (!PrepareKeyCheck(tag, url, https, &pin))
        return kTransferNoAnswer;
    QByteArray header;
    CURL* curl = OpenHandle(tag, settings, url8, &header);
    if (!curl)
        return kTransferLocalFailure;
    if (https)
        SetKeyChecks(curl, pin);

    curl_mime* form = curl_mime_init(curl);
    curl_mimepart* part = curl_mime_addpart(form);
    curl_mime_name(part, "reqformat");
    curl_mime_data(part, "plain", CURL_ZERO_TERMINATED);
    part = curl_mime_addpart(form);
    curl_mime_name(part, "file");
    curl_mime_filedata(part, path8.constData());
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DropBody);

    const CURLcode code = Perform(
        curl, tag, url, [&] { header.clear(); }, [] { return false; });
    const int result = Outcome(curl, code, header, httpStatus);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    curl_mime_free(form);
    if (result == kTransferKeyChanged)
        ReportChangedKey(tag, url, https);
    return result;
}
