#pragma once

#include <QByteArray>
#include <QString>

// Bus bytes as the log lines show them: upper-case two-digit hexadecimal,
// separated by single blanks, nothing before or after ("0B A5"). Empty input
// gives an empty string. Shared by every bus monitor.
QString hexStringGenerate(QByteArray &bytes);
