// The command-line printer's text and JSON lines against the record's plain
// text (RecordText::plain, which the rich-text view holds to): every layout,
// and readings and link texts with the characters that a writer of UTF-8 or
// of JSON strings could get wrong (controls, quotes, marked device
// characters, no-break spaces, characters of two and three bytes, surrogate
// pairs and lone surrogates).
#include "base/recordtext.h"
#include "session/lineprinter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cstdio>

namespace {

// The characters a reading can hold that are neither ASCII words nor single blanks.
QString oddText()
{
    // Runs of white space are mixed in on purpose: tab, return and two blanks come out as one
    // blank, and so do U+2028 and the blank after it. The two control characters before them stay.
    QString text = QStringLiteral("odd \x01\x1f\t\r  \"\\ /\u2028 \u00e9\u20ac ");
    text += QString::fromUcs4(U"\U0001F600");
    // The letter between the two surrogates keeps them apart. Side by side, 0xD800 and 0xDC00
    // would form a valid pair and no lone surrogate would be tested.
    text += QChar(0xD800);
    text += QLatin1Char('z');
    text += QChar(0xDC00);
    // Device characters are marked by adding Reading::MarkupBase to their code, so a quote or line
    // feed sent by a device differs from one in the reading's own text.
    for (char16_t c : {u'"', u'<', char16_t(0xA0), u'\n', u'A'})
        text += QChar(char16_t(Reading::MarkupBase + c));
    return text;
}

LogRecord line(qint64 gap, qint16 direction, const char *hex)
{
    LogRecord r;
    r.gap = gap;
    r.direction = direction;
    // Direction 0 prints as M-> and 1 as S->. A negative direction stands for none, so the prefix
    // is switched off with it.
    r.directionPrefix = direction >= 0;
    r.bytes = QByteArray::fromHex(hex);
    r.timeUs = 1735689600123456;
    r.mode = 0;
    return r;
}

LogRecord interpreted(LogRecord r, const QString &reading, int indent)
{
    r.interpreted = true;
    r.readingIndent = quint8(indent);
    r.reading.text = reading;
    return r;
}

QList<LogRecord> records()
{
    const QString nbsp4 = Reading::indent4();
    QList<LogRecord> list;
    // The last line has a double blank that folds to one and a trailing blank that stays, while
    // the no-break indents keep their full width.
    list << interpreted(line(-7, 0, "0BA5"), "POLL\n" + nbsp4 + "Field [x]\n" + nbsp4 + nbsp4 + "a  b ", 4);
    LogRecord odd = interpreted(line(12345, 1, "00"), oddText() + "\n" + nbsp4 + oddText(), 2);
    odd.checksumNote = true;
    odd.flags = LogRecord::ChecksumError | LogRecord::Nak;
    odd.reading.addField(QLatin1String("Text"), oddText());
    odd.reading.addField(QLatin1String("Number"), QStringLiteral("0.20"), 20);
    list << odd;
    // Edge cases of the layout: no bytes and no direction with a leading blank, an empty line and
    // an indent of 0, then an indent of 10.
    list << interpreted(line(0, -1, ""), " lead\n\n  x", 0) << interpreted(line(3, 0, "01"), "deep", 10);
    // The records from here on cover the other layouts, and the list ends with a line that has no
    // reading.
    LogRecord highlight = interpreted(line(1, 0, "FF01"), "not shown", 4);
    highlight.layout = LogRecord::Layout::Highlight;
    LogRecord blank = line(0, -1, "");
    blank.layout = LogRecord::Layout::Blank;
    LogRecord marker = line(0, -1, "");
    marker.layout = LogRecord::Layout::Marker;
    marker.reading.text = "Connected to " + oddText();
    marker.reading.addField(QLatin1String("link"), oddText());
    list << highlight << blank << marker << line(99, 1, "0102");
    return list;
}

QByteArray printed(LinePrinter::Format format, const QList<LogRecord> &list)
{
    LinePrinter::Options options;
    options.format = format;
    std::FILE *file = std::tmpfile();
    {
        // The printer's scope ends before the file is measured, so whatever it writes when
        // destroyed is counted too.
        LinePrinter printer(options, file);
        for (qsizetype i = 0; i < list.size(); ++i) {
            // Record numbers start at 1 and are set before each record is appended. The JSON test
            // expects them as i + 1.
            printer.setRecord(i + 1);
            printer.appendRecord(list[i]);
        }
    }
    QByteArray out(int(std::ftell(file)), Qt::Uninitialized);
    std::rewind(file);
    // Shrinking to what fread delivered leaves no uninitialized bytes in the result if the read
    // comes up short.
    out.resize(qsizetype(std::fread(out.data(), 1, size_t(out.size()), file)));
    std::fclose(file);
    return out;
}

// As UTF-8 shows it: a lone surrogate is a '?'.
QString throughUtf8(const QString &text)
{
    // UTF-8 cannot hold a lone surrogate, so expected texts take the same round trip before they
    // are compared with parsed output.
    return QString::fromUtf8(text.toUtf8());
}

} // namespace

class TestLinePrinter : public QObject
{
    Q_OBJECT
private slots:
    void textIsThePlainText();
    void jsonHoldsThePlainText();
};

void TestLinePrinter::textIsThePlainText()
{
    const QList<LogRecord> list = records();
    QByteArray expected;
    for (const LogRecord &r : list)
        expected += RecordText::plain(r).toUtf8() + '\n';
    QCOMPARE(printed(LinePrinter::Format::Text, list), expected);
    // The expected bytes come from RecordText::plain itself, so this literal start pins that
    // function down as well. The sign takes one of the four places: -7 prints as -007.
    QVERIFY(expected.startsWith("-007 : M-> 0B A5\n    POLL\n    Field [x]\n        a b \n12345 : S-> 00\n  FCC err"));
}

void TestLinePrinter::jsonHoldsThePlainText()
{
    const QList<LogRecord> list = records();
    const QByteArray out = printed(LinePrinter::Format::Jsonl, list);
    const QList<QByteArray> lines = out.split('\n');
    // Each record ends with a line feed, so splitting gives one more piece than there are records,
    // and it is empty. A raw line feed inside a string would make the count too high.
    QCOMPARE(lines.size(), list.size() + 1);
    QVERIFY(lines.last().isEmpty());
    for (qsizetype i = 0; i < list.size(); ++i) {
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(lines[i], &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, lines[i].constData());
        const LogRecord &r = list[i];
        QCOMPARE(o.value("record").toInteger(), i + 1);
        QCOMPARE(o.value("text").toString(), throughUtf8(RecordText::plain(r)));
        // A marker is checked by its link alone. The loop goes on before the title and field
        // comparisons.
        if (r.layout == LogRecord::Layout::Marker) {
            QCOMPARE(o.value("link").toString(), throughUtf8(r.reading.fields.first().text));
            continue;
        }
        QCOMPARE(o.value("title").toString(), throughUtf8(RecordText::readingPlain(r.reading.title())));
        const QJsonArray fields = o.value("fields").toArray();
        QCOMPARE(fields.size(), r.reading.fields.size());
        for (qsizetype f = 0; f < fields.size(); ++f)
            QCOMPARE(fields[f].toObject().value("text").toString(),
                     throughUtf8(RecordText::readingPlain(r.reading.fields[f].text)));
    }
    // Controls as JSON writes them, the rest of the text as it is.
    const QByteArray title = "\"title\":\"odd \\u0001\\u001f \\\"\\\\ / \xc3\xa9\xe2\x82\xac \xf0\x9f\x98\x80?z?"
                             "\\\"< \\nA\"";
    // A parser accepts several spellings of the same string, so the parsed comparison above cannot
    // tell them apart. This one looks at the raw bytes of the second record, where each lone
    // surrogate is a '?' and the marked no-break space is a blank.
    QVERIFY2(lines[1].contains(title), lines[1].constData());
}

QTEST_GUILESS_MAIN(TestLinePrinter)
#include "tst_lineprinter.moc"
