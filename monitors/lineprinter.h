#pragma once

#include "monitors/monitorhost.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdio>

// The monitor host of the command-line decoder: every line the monitors
// append is written to a stream as the log view would show it, as plain
// text (the view's text), as the HTML fragment, or as one JSON object per
// line. The display filters and the interpret switch are fixed options.
//
// Lines collect in a buffer that goes out in large writes (flush()), so the
// cost per line is that of building its text.
class LinePrinter : public MonitorHost
{
public:
    enum class Format { Text, Html, Jsonl };

    struct Options
    {
        Format format = Format::Text;
        bool interpret = true;
        bool time = false;     // text and html: the arrival time in front of each line
        QList<Filter> hidden;  // the filters whose messages are not shown
    };

    LinePrinter(const Options &options, std::FILE *out);
    ~LinePrinter() override;
    LinePrinter(const LinePrinter &) = delete;
    LinePrinter &operator=(const LinePrinter &) = delete;

    // The frame whose lines come next, with its arrival time (microseconds
    // since 1970 UTC) and its number in the capture; the frame must stay
    // alive while it is decoded.
    void setFrame(const QByteArray &frame, qint64 timeUs, qint64 number);

    void appendLine(const QString &html) override;
    bool interpretEnabled() const override { return m_options.interpret; }
    bool filterChecked(Filter filter) const override;

    // Writes out what is buffered; false once a write has failed.
    bool flush();
    bool failed() const { return m_failed; }
    QString errorString() const { return m_error; }
    qint64 lines() const { return m_lines; }

    // A wall-clock time as --time shows it: local, to the microsecond.
    static QString localTimeText(qint64 timeUs);

private:
    void appendTime();
    void appendJson(const QString &html, const QString &text);
    void appendFrameBytes();

    Options m_options;
    std::FILE *m_out;
    bool m_hidden[int(Filter::Button) + 1] = {};
    QString m_text; // lines not yet written
    const QByteArray *m_frame = nullptr;
    qint64 m_timeUs = 0;
    qint64 m_number = 0;
    qint64 m_lines = 0;
    // The date and time of the last second shown, local and UTC: one conversion a second.
    qint64 m_localSecond = -1;
    QString m_localText;
    qint64 m_utcSecond = -1;
    QString m_utcText;
    bool m_failed = false;
    QString m_error;
};
