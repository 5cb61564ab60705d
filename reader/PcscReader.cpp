/*
 * Reads a card's serial number through PC/SC. Each library call runs as a job on a CReaderWorker,
 * so a hung daemon or reader cannot hold the caller past the deadline set at Init. Init loads the
 * Name and Beep settings into a fresh Session and runs OpenReader, CardHex runs ReadSerial, Beep
 * runs SoundBuzzer on the connection ReadSerial left open, and Exit queues Release. Each job holds
 * the Session by shared_ptr, so it outlives Exit while a late job still runs. A job reports
 * trouble in Session::failure, which TakeFailure copies into m_failed, after which CardHex and
 * Beep return 1.
 */
#include "reader/PcscReader.h"

#include "base/IniFile.h"
#include "base/Log.h"
#include "reader/ReaderWorker.h"

#include <winscard.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kNameCap = 256;
constexpr int kBeepCap = 512;
const QByteArray kGetSerial = QByteArray::fromHex("FFCA000000");

} // namespace

// The worker alone touches it while a job runs.
struct CPcscReader::Session {
    QString wantedReader; // the Name setting
    QByteArray beep;      // the buzzer command, or empty

    // hasContext and connected record which handles were obtained, so Release frees only those.
    SCARDCONTEXT context = 0;
    bool hasContext = false;
    // Kept as std::string so that szReader and the SCardConnect argument point at storage that
    // lives as long as the Session.
    std::string reader;
    SCARDHANDLE card = 0;
    bool connected = false;
    DWORD protocol = 0;
    QByteArray serial;

    QString failure;     // set by the job that failed
    bool noCard = false; // the failure is the everyday one: nothing on the reader

    void Fail(const QString& why, bool plainNoCard = false)
    {
        failure = why;
        noCard = plainNoCard;
    }

    QString ReaderName() const { return QString::fromUtf8(reader.c_str()); }

    // The words for a PC/SC error; `afterPresent`: the card was seen on the reader before.
    QString Describe(LONG rv, const char* call, bool afterPresent = false) const
    {
        // Removal and reset codes read as a plain absence unless the card was already seen, as the
        // SCardConnect and SCardTransmit failures say. Any unlisted code gives the call name, the
        // library's text and the code as eight lowercase hex digits, e.g. 0x1f as 0000001f.
        switch (rv) {
        case SCARD_E_NO_SERVICE:
        case SCARD_E_SERVICE_STOPPED:
            return QStringLiteral("the PC/SC daemon cannot be reached (is pcscd running?)");
        case SCARD_E_NO_READERS_AVAILABLE:
            return QStringLiteral("no reader attached");
        case SCARD_E_UNKNOWN_READER:
        case SCARD_E_READER_UNAVAILABLE:
            return QStringLiteral("the reader %1 is gone").arg(ReaderName());
        case SCARD_E_NO_SMARTCARD:
        case SCARD_W_REMOVED_CARD:
        case SCARD_W_RESET_CARD:
            return afterPresent ? QStringLiteral("the card was removed during the read")
                                : QStringLiteral("no card on %1").arg(ReaderName());
        case SCARD_W_UNRESPONSIVE_CARD:
        case SCARD_W_UNPOWERED_CARD:
            return QStringLiteral("the card on %1 does not answer").arg(ReaderName());
        case SCARD_E_INSUFFICIENT_BUFFER:
            return QStringLiteral("the card's answer is longer than the %1-byte buffer")
                .arg(kAnswerBufferSize);
        default:
            return QStringLiteral("%1 failed: %2 (0x%3)")
                .arg(QLatin1String(call), QLatin1String(pcsc_stringify_error(rv)))
                .arg(static_cast<unsigned long>(rv), 8, 16, QLatin1Char('0'));
        }
    }

    LONG Transmit(const QByteArray& command, QByteArray* answer)
    {
        unsigned char buffer[kAnswerBufferSize];
        DWORD length = sizeof buffer;
        // The request header must match the protocol SCardConnect negotiated; anything but T=0 is
        // sent as T=1.
        const SCARD_IO_REQUEST* pci = protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
        const LONG rv =
            SCardTransmit(card, pci, reinterpret_cast<const unsigned char*>(command.constData()),
                          static_cast<DWORD>(command.size()), nullptr, buffer, &length);
        // answer changes only on success, and the copied length is clamped to the buffer.
        if (rv == SCARD_S_SUCCESS)
            *answer = QByteArray(reinterpret_cast<const char*>(buffer),
                                 static_cast<qsizetype>(std::min<DWORD>(length, sizeof buffer)));
        return rv;
    }
};

namespace {

using Session = CPcscReader::Session;

void OpenReader(Session& s)
{
    LONG rv = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &s.context);
    if (rv != SCARD_S_SUCCESS)
        return s.Fail(s.Describe(rv, "SCardEstablishContext"));
    s.hasContext = true;

    DWORD size = 0;
    rv = SCardListReaders(s.context, nullptr, nullptr, &size);
    // One zero byte more than reported, so the walk below always meets an empty name and stops.
    std::vector<char> names(size + 1, '\0');
    if (rv == SCARD_S_SUCCESS)
        rv = SCardListReaders(s.context, nullptr, names.data(), &size);
    if (rv != SCARD_S_SUCCESS)
        return s.Fail(s.Describe(rv, "SCardListReaders"));
    // The list is a run of zero-terminated names ended by an empty one.
    for (const char* name = names.data(); *name; name += std::strlen(name) + 1) {
        // The first listed reader whose name contains Name in any case wins, e.g. "usb" picks the
        // first name holding "USB"; an empty Name takes the first reader.
        if (s.wantedReader.isEmpty() ||
            QString::fromUtf8(name).contains(s.wantedReader, Qt::CaseInsensitive)) {
            s.reader = name;
            return;
        }
    }
    s.Fail(s.wantedReader.isEmpty()
               ? QStringLiteral("no reader attached")
               : QStringLiteral("no reader whose name contains \"%1\"").arg(s.wantedReader));
}

void ReadSerial(Session& s)
{
    // Only what is on the reader now counts: a time-out of 0 never waits for a card.
    SCARD_READERSTATE state{};
    state.szReader = s.reader.c_str();
    // SCARD_STATE_UNAWARE makes the call report the present state at once instead of waiting for a
    // change.
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    LONG rv = SCardGetStatusChange(s.context, 0, &state, 1);
    if (rv != SCARD_S_SUCCESS)
        return s.Fail(s.Describe(rv, "SCardGetStatusChange"));
    // Checked from the reader down to the card: a gone reader, then no card (the only failure
    // flagged noCard), then a card that does not answer.
    if (state.dwEventState & (SCARD_STATE_UNKNOWN | SCARD_STATE_UNAVAILABLE))
        return s.Fail(s.Describe(SCARD_E_READER_UNAVAILABLE, "SCardGetStatusChange"));
    if (!(state.dwEventState & SCARD_STATE_PRESENT))
        return s.Fail(QStringLiteral("no card on %1").arg(s.ReaderName()), true);
    if (state.dwEventState & SCARD_STATE_MUTE)
        return s.Fail(s.Describe(SCARD_W_UNRESPONSIVE_CARD, "SCardGetStatusChange"));

    // Shared access leaves the reader usable by others; the protocol chosen lands in s.protocol
    // for Transmit.
    rv = SCardConnect(s.context, s.reader.c_str(), SCARD_SHARE_SHARED,
                      SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &s.card, &s.protocol);
    if (rv != SCARD_S_SUCCESS)
        return s.Fail(s.Describe(rv, "SCardConnect", true));
    // Set at once so Release disconnects the card and Beep may use the connection.
    s.connected = true;

    QByteArray answer;
    rv = s.Transmit(kGetSerial, &answer);
    if (rv != SCARD_S_SUCCESS)
        return s.Fail(s.Describe(rv, "SCardTransmit", true));
    // The answer ends in a two-byte status word that must be 9000; the bytes before it are the
    // serial, e.g. 04 A1 B2 C3 90 00 gives 04 A1 B2 C3.
    if (answer.size() < 2)
        return s.Fail(QStringLiteral("the card's answer has no status word"));
    const QByteArray status = answer.right(2);
    if (status != QByteArray::fromHex("9000"))
        return s.Fail(QStringLiteral("the card refused the serial number request with status %1")
                          .arg(QString::fromLatin1(status.toHex().toUpper())));
    if (answer.size() == 2)
        return s.Fail(QStringLiteral("the card gave an empty serial number"));
    s.serial = answer.chopped(2);
}

void SoundBuzzer(Session& s)
{
    QByteArray answer;
    s.Transmit(s.beep, &answer); // a reader that does not take it loses nothing
}

void Release(Session& s)
{
    // The card is disconnected before its context is released; SCARD_LEAVE_CARD leaves it unreset.
    if (s.connected)
        SCardDisconnect(s.card, SCARD_LEAVE_CARD);
    if (s.hasContext)
        SCardReleaseContext(s.context);
    // Clearing both flags makes a second Release do nothing.
    s.connected = s.hasContext = false;
}

QByteArray BeepSetting(const QString& text)
{
    // Spaces are removed, then the text counts only if every character is a hex digit and their
    // count is even: "FF 00 40" gives three bytes, "F00" or a tab gives an empty command.
    QString hex = text;
    hex.remove(QLatin1Char(' '));
    const bool isHex = std::all_of(hex.begin(), hex.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F'));
    });
    return isHex && hex.size() % 2 == 0 ? QByteArray::fromHex(hex.toLatin1()) : QByteArray();
}

// The buzzer command of a reader known by its name; empty for others.
QByteArray KnownBuzzerCommand(const QString& readerName)
{
    // LED and buzzer control: LEDs left as they are, the buzzer on for one 100 ms period.
    if (readerName.contains(QLatin1String("ACR122"), Qt::CaseInsensitive))
        return QByteArray::fromHex("FF0040000401000101");
    return {};
}

} // namespace

CPcscReader::CPcscReader() = default;

CPcscReader::~CPcscReader()
{
    if (m_session)
        Exit(m_handle);
}

bool CPcscReader::RunJob(void (*job)(Session&))
{
    // The lambda holds its own reference to the Session, so an overrunning job keeps it alive
    // after Exit drops m_session.
    if (m_worker->Run([session = m_session, job] { job(*session); }))
        return true;
    // On time-out the budget message replaces any failure text of the job, and callers skip
    // TakeFailure.
    m_failed = true;
    m_failure = QStringLiteral("no answer from the PC/SC daemon or the reader within %1 ms")
                    .arg(kReadBudget.count());
    LogError(QStringLiteral("Card reader: %s"), m_failure);
    return false;
}

void CPcscReader::TakeFailure()
{
    // Only Init clears m_failed, so one failure lasts for the rest of the session.
    if (m_session->failure.isEmpty())
        return;
    m_failed = true;
    m_failure = m_session->failure;
    // A missing card is everyday, so it is logged as information, not as an error.
    if (m_session->noCard)
        LogInfo(QStringLiteral("Card reader: %s"), m_failure);
    else
        LogError(QStringLiteral("Card reader: %s"), m_failure);
}

int CPcscReader::Init(int, long)
{
    // Port and baud are not used; a second Init first closes the previous session.
    if (m_session)
        Exit(m_handle);
    m_failed = false;
    m_failure.clear();
    m_session = std::make_shared<Session>();
    // The deadline is an absolute time, so every job of this session, those of CardHex, Beep and
    // Exit included, shares one budget counted from here.
    m_worker = std::make_unique<CReaderWorker>(CReaderWorker::Clock::now() + kReadBudget);

    const CIniFile settings(SettingsFilePath());
    const QString section = QStringLiteral("CardReader");
    m_session->wantedReader =
        settings.ReadString(section, QStringLiteral("Name"), {}, kNameCap).trimmed();
    const QString beep = settings.ReadString(section, QStringLiteral("Beep"), {}, kBeepCap);
    m_session->beep = BeepSetting(beep);
    // A blank setting is silent and leaves the command to KnownBuzzerCommand in Beep.
    if (m_session->beep.isEmpty() && !beep.trimmed().isEmpty())
        LogError(QStringLiteral("Card reader: the Beep setting \"%s\" is not a hex command"), beep);

    if (RunJob(OpenReader))
        TakeFailure();
    // The handle is returned even when opening failed; the failure shows in LastFailure and makes
    // CardHex return 1.
    return ++m_handle;
}

int16_t CPcscReader::ConfigCard(int, unsigned char)
{
    return 0; // a PC/SC reader reads type A cards without being told
}

int16_t CPcscReader::CardHex(int, unsigned char, unsigned char* snr)
{
    if (!m_session || m_failed)
        return 1;
    if (!RunJob(ReadSerial))
        return 1;
    TakeFailure();
    if (m_failed)
        return 1;
    // The serial as upper-case hex, two characters a byte, cut to kDcSnrBufferSize - 1 characters:
    // a four-byte serial gives eight.
    const QByteArray hex = m_session->serial.toHex().toUpper();
    std::memcpy(snr, hex.constData(), std::min<qsizetype>(hex.size(), kDcSnrBufferSize - 1));
    return 0;
}

int16_t CPcscReader::Beep(int, unsigned short)
{
    // The buzzer needs the card connection that a successful ReadSerial left open.
    if (!m_session || m_failed || !m_session->connected)
        return 1;
    // Without a Beep setting the command comes from the reader's name and stays in the Session;
    // msec is not used.
    if (m_session->beep.isEmpty())
        m_session->beep = KnownBuzzerCommand(m_session->ReaderName());
    // A reader with no known command counts as a successful beep.
    if (m_session->beep.isEmpty())
        return 0;
    // The card is read already: a buzzer that does not answer in time changes nothing.
    return m_worker->Run([session = m_session] { SoundBuzzer(*session); }) ? 0 : 1;
}

int16_t CPcscReader::Exit(int)
{
    if (!m_session)
        return 1;
    // Released now, or by the worker once a call that overran the budget returns.
    m_worker->Run([session = m_session] { Release(*session); });
    // Destroying the worker closes its queue; its thread still runs the queued Release before
    // ending.
    m_worker.reset();
    m_session.reset();
    return 0;
}
