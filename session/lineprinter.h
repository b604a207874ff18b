#pragma once

#include "base/monitorhost.h"
#include "base/sessionconfig.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdio>
#include <memory>

// The monitor host of the command-line decoder: every record the session
// shows is written to a stream as the log view would show it, as plain text
// (the view's text), as the HTML fragment, or as one JSON object per line
// with the reading's fields as data. The display filters and the interpret
// switch are fixed options, which the session is given (config()).
//
// Lines collect as UTF-8 in a buffer that goes out in large writes
// (flush()), so the cost per line is that of building its text.
class LinePrinter : public MonitorHost
{
public:
    // Line: the head and its reading on one line, for grep and awk: the
    // reading's lines, without their indents, each after LineSeparator.
    enum class Format { Text, Html, Jsonl, Line };
    static constexpr QLatin1String LineSeparator{" | "};

    struct Options
    {
        Format format = Format::Text;
        bool interpret = true;
        bool time = false;     // text and html: the arrival time in front of each line
        QList<Filter> hidden;  // the filters whose messages are not shown
        bool lines = true;     // false: no line is printed (the tool prints events or vends instead)

        // The session's configuration of these options, in the given mode.
        SessionConfig config(int mode) const;
    };

    LinePrinter(const Options &options, std::FILE *out);
    ~LinePrinter() override;
    LinePrinter(const LinePrinter &) = delete;
    LinePrinter &operator=(const LinePrinter &) = delete;

    const Options &options() const { return m_options; }

    // The frame whose records come next and its number in the capture; the
    // frame must stay alive while it is decoded.
    void setFrame(const QByteArray &frame, qint64 number);
    // A record that is no frame of the box (a link event) comes next.
    void setRecord(qint64 number)
    {
        m_frame = nullptr;
        m_number = number;
    }

    void appendRecord(const LogRecord &record) override;

    // Text of another kind (the events, the vends) after the lines, as they are written.
    void write(const QString &text);
    // Writes out what is buffered; false once a write has failed.
    bool flush();
    bool failed() const { return m_failed; }
    QString errorString() const { return m_error; }
    qint64 lines() const { return m_lines; }

    // UTF-8 text: a buffer that grows without clearing what it gives, so
    // that text is written into it a character at a time.
    struct Bytes
    {
        std::unique_ptr<char[]> data;
        size_t size = 0;
        size_t capacity = 0;
        // Room for count more bytes at the end, where the caller writes them.
        char *grow(size_t count)
        {
            if (capacity - size < count)
                enlarge(count);
            char *at = data.get() + size;
            size += count;
            return at;
        }
        // Room for count more bytes at the end, not yet counted in size.
        char *room(size_t count)
        {
            if (capacity - size < count)
                enlarge(count);
            return data.get() + size;
        }
        void enlarge(size_t count);
    };

    // A wall-clock time as --time shows it: local, to the microsecond.
    static QString localTimeText(qint64 timeUs);

private:
    void appendTime(qint64 timeUs);
    void appendJson(const LogRecord &record);
    void appendFrameBytes(const LogRecord &record);
    void appendReading(const LogRecord &record);
    void appendOneLine(const LogRecord &record);

    Options m_options;
    std::FILE *m_out;
    Bytes m_bytes; // lines not yet written
    QString m_plain;    // the HTML of the record being written
    Bytes m_line;       // --format line: the plain text before it is put on one line
    const QByteArray *m_frame = nullptr;
    qint64 m_number = 0;
    qint64 m_lines = 0;
    // The date and time of the last second shown, local and UTC: one conversion a second.
    qint64 m_localSecond = -1;
    QByteArray m_localText;
    qint64 m_utcSecond = -1;
    QByteArray m_utcText;
    bool m_failed = false;
    QString m_error;
};
