#include "app/logexport.h"

#include "app/loglines.h"

#include <QTextCursor>
#include <QTextDocument>

namespace LogExport {

namespace {

// Builds a document the way a text browser builds its own: a monitor line
// goes in as QTextEdit::append puts it (a new block in the block format of
// the browser's cursor, which stays at the start, and in the character
// format that cursor had before the first line, which append restores), a
// loaded log as plain text.
class Replay
{
public:
    explicit Replay(const QFont &font) : m_control(&m_doc)
    {
        m_doc.setDefaultFont(font);
        m_doc.setUndoRedoEnabled(false);
        m_controlChar = m_control.charFormat();
    }

    void add(const QString &text, LogLines::Kind kind, bool firstLine)
    {
        QTextCursor end(&m_doc);
        end.movePosition(QTextCursor::End);
        if (kind == LogLines::Plain) {
            if (!firstLine)
                end.insertBlock();
            end.insertText(text);
            return;
        }
        if (!firstLine)
            end.insertBlock(m_control.blockFormat(), m_controlChar);
        else
            end.setCharFormat(m_controlChar);
        if (Qt::mightBeRichText(text))
            end.insertHtml(text);
        else
            end.insertText(text);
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

QString plainText(const LogLines &lines)
{
    QString text;
    for (qint64 n = lines.first(); n < lines.end(); ++n) {
        if (n > lines.first())
            text += QLatin1Char('\n');
        text += lines.plain(n);
    }
    return text;
}

// The export of each paragraph depends only on its block and on the formats
// of the document's first block, so the lines go through documents of a few
// thousand lines each, every one started with the first line, and their
// paragraphs are put together behind one head.
QString html(const LogLines &lines, const QFont &font)
{
    if (lines.isEmpty())
        return Replay(font).html();
    const qint64 first = lines.first();
    QString out;
    for (qint64 from = first; from < lines.end(); from += HtmlChunkLines) {
        Replay replay(font);
        replay.add(lines.text(first), lines.kind(first), true);
        const qint64 to = qMin(lines.end(), from + HtmlChunkLines);
        for (qint64 n = qMax(from, first + 1); n < to; ++n)
            replay.add(lines.text(n), lines.kind(n), false);
        QString part = replay.html();
        part.chop(documentEnd.size());
        if (from == first) {
            out = part;
        } else {
            const qsizetype body = part.indexOf(paragraphStart);
            const qsizetype second = part.indexOf(paragraphStart, body + 1);
            if (second >= 0)
                out += QStringView(part).mid(second);
        }
    }
    return out + documentEnd;
}

} // namespace LogExport
