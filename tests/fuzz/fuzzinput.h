#pragma once

// What the fuzz targets share: the input read as a stream of fields (never
// past its end), the application object, and the two layouts of an input:
//
//   stream:  [chunk size] bytes...
//            the bytes as they come off a port, read in chunks of the given
//            size (0: all at once), so that every split of a frame or a
//            packet is tried;
//   frames:  [header bytes] then records [payload length] [start tick u32]
//            [end tick u32] [direction] payload
//            good bus-data frames, built around each record with a correct
//            length and check, as the receiver passes them on.
#include "base/monitorhost.h"
#include "base/recordtext.h"
#include "link/adapterframe.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken expectation ends the run like a crash, so the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (false)

class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    bool atEnd() const { return m_pos >= m_size; }
    size_t left() const { return m_size - m_pos; }
    quint8 byte() { return atEnd() ? 0 : m_data[m_pos++]; }
    quint32 u32()
    {
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | byte();
        return v;
    }
    // Up to count bytes (fewer at the end).
    QByteArray take(size_t count)
    {
        count = count < left() ? count : left();
        const QByteArray out(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(count));
        m_pos += count;
        return out;
    }
    QByteArray rest() { return take(left()); }

    // The stream layout: the chunks in order.
    QList<QByteArray> chunks()
    {
        const size_t size = byte();
        QList<QByteArray> out;
        while (!atEnd())
            out.append(take(size == 0 ? left() : size));
        return out;
    }

    // The frames layout, after the header bytes have been read: the next
    // good bus-data frame of the given mode; empty at the end.
    QByteArray nextBusData(quint8 mode)
    {
        if (atEnd())
            return QByteArray();
        const size_t count = byte();
        const quint32 start = u32();
        const quint32 end = u32();
        const quint8 direction = byte();
        return AdapterFrame::busData(start, end, direction, mode, take(count));
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// A monitor host whose interpret flag and filters come from one input byte:
// bit 0 set turns interpretation off, bits 1 to 7 set uncheck the filters
// Poll, Coin, Bill, Card, Remote, Amount, Button (0: all as at first start).
// Every record is rendered in all its forms, which must agree: the view's
// look is the plain text with its breaks and no-break spaces as laid out,
// and its runs cover the text in order. Then the record goes to the callback.
template <typename RecordSink>
class FuzzHost : public MonitorHost
{
public:
    FuzzHost(quint8 flags, RecordSink sink) : m_flags(flags), m_sink(sink) {}

    SessionConfig config(int mode) const
    {
        SessionConfig c;
        c.mode = mode;
        c.interpret = !(m_flags & 1);
        c.hidden = quint8(m_flags >> 1);
        return c;
    }

    void appendRecord(const LogRecord &record) override
    {
        const QString plain = RecordText::plain(record);
        const LineLook look = RecordText::look(record);
        QString laidOut = look.text;
        laidOut.replace(QChar::LineSeparator, QLatin1Char('\n')).replace(QChar::Nbsp, QLatin1Char(' '));
        FUZZ_CHECK(laidOut == plain);
        int at = 0;
        for (const LineLook::Run &r : look.runs) {
            FUZZ_CHECK(r.start >= at && r.length > 0);
            at = r.start + r.length;
        }
        FUZZ_CHECK(at <= look.text.size());
        FUZZ_CHECK(RecordText::html(record).size() >= plain.size());
        m_sink(record, plain);
    }

private:
    quint8 m_flags;
    RecordSink m_sink;
};

// The application object (timers need one) and quiet debug output: the
// upgrader and the monitors write a line for nearly every byte.
inline void fuzzSetUp(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
            std::abort();
        }
    });
}
