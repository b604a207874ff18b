#include "view/logexport.h"

#include <QColor>

#include <QTextCursor>
#include <QTextDocument>

namespace LogExport {

namespace {

// Builds a document the way a text browser builds its own: a monitor line
// goes in as QTextEdit::append puts it (a new block in the block format of
// the browser's cursor, which stays at the start, and in the character
// format that cursor had before the first line, which append restores, with
// each coloured run's colours on top), a loaded log as plain text.
class Replay
{
public:
    explicit Replay(const QFont &font) : m_control(&m_doc)
    {
        m_doc.setDefaultFont(font);
        m_doc.setUndoRedoEnabled(false);
        m_controlChar = m_control.charFormat();
    }

    void add(const LogLines &lines, qint64 number, bool firstLine)
    {
        QTextCursor end(&m_doc);
        end.movePosition(QTextCursor::End);
        const QString text = lines.text(number);
        if (lines.kind(number) == LogLines::Plain) {
            if (!firstLine)
                end.insertBlock();
            end.insertText(text);
            return;
        }
        if (!firstLine)
            end.insertBlock(m_control.blockFormat(), m_controlChar);
        else
            end.setCharFormat(m_controlChar);
        int at = 0;
        for (const QTextLayout::FormatRange &r : formats(lines.runs(number))) {
            end.insertText(text.mid(at, r.start - at), m_controlChar);
            QTextCharFormat format = m_controlChar;
            format.merge(r.format);
            end.insertText(text.mid(r.start, r.length), format);
            at = r.start + r.length;
        }
        end.insertText(text.mid(at), m_controlChar);
    }

    QString html() const { return m_doc.toHtml(); }

private:
    QTextDocument m_doc;
    QTextCursor m_control;
    QTextCharFormat m_controlChar;
};

const QString paragraphStart = QStringLiteral("\n<p ");
const QString documentEnd = QStringLiteral("</body></html>");

} // namespace

QList<QTextLayout::FormatRange> formats(const QList<LogLines::Run> &runs)
{
    QList<QTextLayout::FormatRange> out;
    out.reserve(runs.size());
    for (const LogLines::Run &r : runs) {
        QTextCharFormat format;
        if (r.foreground >> 24)
            format.setForeground(QColor::fromRgba(r.foreground));
        if (r.background >> 24)
            format.setBackground(QColor::fromRgba(r.background));
        out.append({r.start, r.length, format});
    }
    return out;
}

bool writePlainText(const LogLines &lines, const Sink &sink, std::atomic<qint64> *linesDone)
{
    QString text;
    for (qint64 n = lines.first(); n < lines.end(); ++n) {
        if (n > lines.first())
            text += QLatin1Char('\n');
        text += lines.plain(n);
        if (text.size() >= SinkChars) {
            if (!sink(text))
                return false;
            text.resize(0);
            if (linesDone)
                *linesDone = n + 1 - lines.first();
        }
    }
    if (linesDone)
        *linesDone = lines.size();
    return text.isEmpty() || sink(text);
}

QString plainText(const LogLines &lines)
{
    QString text;
    writePlainText(lines, [&text](QStringView piece) {
        text += piece;
        return true;
    });
    return text;
}

namespace {

const QString paragraphStyle = QStringLiteral(
    " margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;");

void appendEscaped(QString &out, QStringView text)
{
    QString escaped = text.toString().toHtmlEscaped();
    escaped.replace(QChar::LineSeparator, QLatin1String("<br />"));
    out += escaped;
}

bool appendColour(QString &out, const char *name, const QColor &colour)
{
    if (colour.alpha() != 255)
        return false;
    out += QLatin1Char(' ') + QLatin1String(name) + QLatin1Char(':') + colour.name() + QLatin1Char(';');
    return true;
}

// The paragraph that the document's HTML export writes for a monitor line
// (its coloured runs, breaks) or a line of plain text, appended to out;
// false where only a document can tell.
bool appendParagraph(QString &out, const LogLines &lines, qint64 number)
{
    const QString text = lines.text(number);
    QList<QTextLayout::FormatRange> ranges;
    if (lines.kind(number) == LogLines::Rich) {
        ranges = formats(lines.runs(number));
    } else {
        for (QChar c : text) {
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator
                || c == QChar::ObjectReplacementCharacter || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1)
                return false;
        }
    }
    if (text.isEmpty()) {
        out += QLatin1String("\n<p style=\"-qt-paragraph-type:empty;") + paragraphStyle
            + QLatin1String("\"><br /></p>");
        return true;
    }
    QString paragraph = QLatin1String("\n<p style=\"") + paragraphStyle + QLatin1String("\">");
    int at = 0;
    for (const QTextLayout::FormatRange &r : ranges) {
        appendEscaped(paragraph, QStringView(text).mid(at, r.start - at));
        QString style;
        if (r.format.hasProperty(QTextFormat::ForegroundBrush)
            && !appendColour(style, "color", r.format.foreground().color()))
            return false;
        if (r.format.hasProperty(QTextFormat::BackgroundBrush)
            && !appendColour(style, "background-color", r.format.background().color()))
            return false;
        paragraph += QLatin1String("<span style=\"") + style + QLatin1String("\">");
        appendEscaped(paragraph, QStringView(text).mid(r.start, r.length));
        paragraph += QLatin1String("</span>");
        at = r.start + r.length;
    }
    appendEscaped(paragraph, QStringView(text).mid(at));
    out += paragraph + QLatin1String("</p>");
    return true;
}

// The paragraphs of lines [from, to) as documents started with the first
// line give them: the export of a paragraph depends only on its block and
// on the formats of the document's first block.
void appendReplayed(QString &out, const LogLines &lines, qint64 from, qint64 to, const QFont &font)
{
    const qint64 first = lines.first();
    for (qint64 start = from; start < to; start += HtmlChunkLines) {
        Replay replay(font);
        replay.add(lines, first, true);
        const qint64 end = qMin(to, start + HtmlChunkLines);
        for (qint64 n = qMax(start, first + 1); n < end; ++n)
            replay.add(lines, n, false);
        QString part = replay.html();
        part.chop(documentEnd.size());
        qsizetype at = part.indexOf(paragraphStart);
        if (start != first) // the first line only set the scene
            at = part.indexOf(paragraphStart, at + 1);
        if (at >= 0)
            out += QStringView(part).mid(at);
    }
}

} // namespace

// Monitor lines and most plain lines get their paragraphs written here, as
// the export writes them (the tests hold the two to the same bytes); any
// other line goes through a document.
bool writeHtml(const LogLines &lines, const QFont &font, const Sink &sink, std::atomic<qint64> *linesDone)
{
    const QString empty = Replay(font).html();
    if (lines.isEmpty())
        return sink(empty);
    QString out = empty.left(empty.indexOf(paragraphStart));
    const qint64 first = lines.first();
    QString firstParagraph;
    if (!appendParagraph(firstParagraph, lines, first)) {
        // A first line of other markup may give its block formats to every later one.
        appendReplayed(out, lines, first, lines.end(), font);
        return sink(out + documentEnd);
    }
    out += firstParagraph;
    qint64 pending = -1; // first of a run of lines that need a document
    for (qint64 n = first + 1; n < lines.end(); ++n) {
        if (out.size() >= SinkChars) {
            if (!sink(out))
                return false;
            out.resize(0);
            if (linesDone)
                *linesDone = n - first;
        }
        const qsizetype before = out.size();
        if (appendParagraph(out, lines, n)) {
            if (pending >= 0) {
                const QString quick = out.mid(before);
                out.truncate(before);
                appendReplayed(out, lines, pending, n, font);
                out += quick;
                pending = -1;
            }
        } else if (pending < 0) {
            pending = n;
        }
    }
    if (pending >= 0)
        appendReplayed(out, lines, pending, lines.end(), font);
    if (linesDone)
        *linesDone = lines.size();
    return sink(out + documentEnd);
}

QString html(const LogLines &lines, const QFont &font)
{
    QString text;
    writeHtml(lines, font, [&text](QStringView piece) {
        text += piece;
        return true;
    });
    return text;
}

} // namespace LogExport
