#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

// Bus bytes as the log lines show them: upper-case two-digit hexadecimal,
// separated by single blanks, nothing before or after ("0B A5"). Empty input
// gives an empty string. Shared by every bus monitor.
QString hexStringGenerate(const QByteArray &bytes);

// The same text in a buffer of its own (on the stack for messages of up to 64
// bytes), for a line that is put together in one allocation.
class HexText
{
public:
    explicit HexText(QByteArrayView bytes);
    QStringView view() const { return QStringView(m_text.constData(), m_text.size()); }

private:
    QVarLengthArray<char16_t, 3 * 64> m_text;
};
