#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringBuilder>

// Bus bytes as the log lines show them: upper-case two-digit hexadecimal,
// separated by single blanks, nothing before or after ("0B A5"). Empty input
// gives an empty string. Shared by every bus monitor.
QString hexStringGenerate(const QByteArray &bytes);

// The same text as a piece of a string-builder expression, written straight
// into the string being built: line = head % HexText(bytes) % tail. It refers
// to the bytes, which must outlive the expression.
class HexText
{
public:
    explicit HexText(QByteArrayView bytes) : m_bytes(bytes) {}

    qsizetype size() const { return m_bytes.isEmpty() ? 0 : 3 * m_bytes.size() - 1; }
    void writeTo(QChar *&out) const;
    QString toString() const;

private:
    QByteArrayView m_bytes;
};

template <>
struct QConcatenable<HexText>
{
    using type = HexText;
    using ConvertTo = QString;
    enum { ExactSize = true };
    static qsizetype size(const HexText &hex) { return hex.size(); }
    static void appendTo(const HexText &hex, QChar *&out) { hex.writeTo(out); }
};
