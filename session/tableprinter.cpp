/*
 * Renders captured events and the vend log as one finished string for output, in one of three
 * shapes. Both entry points turn a record into a list of fields and hand it either to aligned() or
 * to the CSV helper; for JSON they build an object and print it on a line of its own. Field lists
 * and headers are matched by position, so they must change together. No state is kept between
 * calls. Text and CSV events carry local time, JSON carries UTC.
 */
#include "session/tableprinter.h"

#include "base/csv.h"
#include "mdb/vendlog.h"
#include "session/events.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace TablePrinter {

namespace {

// Columns padded to their widest field; the last one is not padded.
QString aligned(const QList<QStringList> &rows)
{
    // Two passes: the first finds the widths, the second pads. Rows may differ in length, since
    // the list of widths grows as longer rows turn up.
    QList<qsizetype> widths;
    for (const QStringList &row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (widths.size() <= i)
                widths.append(0);
            widths[i] = qMax(widths[i], row[i].size());
        }
    }
    QString out;
    for (const QStringList &row : rows) {
        QString line;
        // Two extra blanks keep a column's widest field apart from its neighbour: widths 4 and 9
        // pad to 6 and 11.
        for (qsizetype i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? row[i].leftJustified(widths[i] + 2) : row[i];
        // Empty fields at the end of a row would otherwise leave the padding of the columns before
        // them.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        out += line + QLatin1Char('\n');
    }
    return out;
}

QString utcTime(qint64 timeUs)
{
    // The date part stops at whole seconds and the six-digit fraction comes from the microseconds,
    // zero-padded: 1500042 gives 1970-01-01T00:00:01.500042Z.
    return QDateTime::fromMSecsSinceEpoch(timeUs / 1000, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + QStringLiteral(".%1Z").arg(timeUs % 1000000, 6, 10, QLatin1Char('0'));
}

QString jsonLine(const QJsonObject &o)
{
    // Compact output has no line breaks of its own, so one object stays on one line.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
}

// The order must match the header in events(), as nothing else ties a field to its column. A
// missing tick becomes an empty field so that later ones keep their place.
QStringList eventFields(const Event &e)
{
    return {localTime(e.timeUs), e.tick ? QString::number(*e.tick) : QString(),
            EventKinds::severityName(e.severity), e.device, e.kind, e.text};
}

QJsonObject eventJson(const Event &e)
{
    // An absent tick or count and a negative serial leave their key out instead of writing a null.
    QJsonObject o;
    o.insert(QLatin1String("time"), utcTime(e.timeUs));
    o.insert(QLatin1String("timeUs"), e.timeUs);
    if (e.tick)
        o.insert(QLatin1String("tick"), qint64(*e.tick));
    o.insert(QLatin1String("severity"), EventKinds::severityName(e.severity));
    o.insert(QLatin1String("device"), e.device);
    o.insert(QLatin1String("kind"), e.kind);
    o.insert(QLatin1String("name"), EventKinds::name(e.kind));
    o.insert(QLatin1String("text"), e.text);
    if (e.serial >= 0)
        o.insert(QLatin1String("serial"), e.serial);
    if (e.count)
        o.insert(QLatin1String("count"), *e.count);
    return o;
}

// The columns of the vends' text: those a technician reads at a glance.
const char *const TextColumns[] = {"time", "kind", "device", "funds", "item", "price", "outcome", "amount",
                                   "result", "duration ms", "type", "routing", "value"};

// Expects fields to be at least as long as columns and in the same order. Empty fields get no key.
QJsonObject vendJson(const QStringList &columns, const QStringList &fields, const VendRow &row)
{
    QJsonObject o;
    o.insert(QLatin1String("timeUs"), row.timeUs);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (fields[i].isEmpty())
            continue;
        QString key = columns[i];
        // Joins the words of a column name into one key, raising the letter after each blank:
        // "duration ms" becomes "durationMs".
        for (qsizetype at = key.indexOf(QLatin1Char(' ')); at >= 0; at = key.indexOf(QLatin1Char(' '))) {
            key.remove(at, 1);
            if (at < key.size())
                key[at] = key[at].toUpper();
        }
        bool number = false;
        // Whole numbers become JSON numbers; text such as "1.50" fails the conversion and stays a
        // string.
        const qint64 n = fields[i].toLongLong(&number);
        if (number && key != QLatin1String("time"))
            o.insert(key, n);
        else
            o.insert(key, fields[i]);
    }
    // Times in UTC, as the lines' JSON has them.
    if (row.timeUs > 0)
        o.insert(QLatin1String("time"), utcTime(row.timeUs));
    // Inserting again replaces the column's text. The key exists just when the field was not
    // empty, so a vend without a session start gains none here.
    if (o.contains(QLatin1String("sessionStart")))
        o.insert(QLatin1String("sessionStart"), utcTime(row.sessionStartUs));
    if (o.contains(QLatin1String("sessionEnd")))
        o.insert(QLatin1String("sessionEnd"), utcTime(row.sessionEndUs));
    return o;
}

} // namespace

QString localTime(qint64 timeUs)
{
    return QDateTime::fromMSecsSinceEpoch(timeUs / 1000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString events(const QList<Event> &events, Format format)
{
    const QStringList header = {QStringLiteral("time"), QStringLiteral("tick"), QStringLiteral("severity"),
                                QStringLiteral("device"), QStringLiteral("kind"), QStringLiteral("text")};
    QString out;
    switch (format) {
    case Format::Text: {
        QList<QStringList> rows{header};
        for (const Event &e : events)
            rows.append(eventFields(e));
        return aligned(rows);
    }
    case Format::Jsonl:
        for (const Event &e : events)
            out += jsonLine(eventJson(e));
        return out;
    case Format::Csv:
        out = Csv::line(header + QStringList{QStringLiteral("serial")});
        for (const Event &e : events)
            out += Csv::line(eventFields(e) << QString::number(e.serial));
        return out;
    }
    // Reached only with a value outside the enum; the result is then empty.
    return out;
}

QString vends(const VendLog &log, Format format)
{
    if (format == Format::Csv)
        return VendLog::csv(log.rows());
    const QStringList columns = VendLog::csvColumns();
    QString out;
    if (format == Format::Jsonl) {
        for (const VendRow &row : log.rows())
            out += jsonLine(vendJson(columns, VendLog::csvFields(row), row));
        return out;
    }
    QList<qsizetype> picked;
    QStringList header;
    for (const char *name : TextColumns) {
        // Looked up by name, so the CSV columns may be reordered freely. A name not found gives
        // -1, for which value() below returns an empty field.
        picked.append(columns.indexOf(QLatin1String(name)));
        header.append(QLatin1String(name));
    }
    QList<QStringList> rows{header};
    for (const VendRow &row : log.rows()) {
        const QStringList fields = VendLog::csvFields(row);
        QStringList shown;
        for (qsizetype i : picked)
            shown.append(fields.value(i));
        rows.append(shown);
    }
    out = aligned(rows) + QLatin1Char('\n');
    for (const QString &line : log.totalsText())
        out += line + QLatin1Char('\n');
    return out;
}

} // namespace TablePrinter
