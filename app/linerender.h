#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>

// Turns a monitor line's rich text into the text and formats the log view
// lays out, as a text document's HTML import would make them: breaks as
// line separators, &nbsp; as no-break spaces, white space folded, spans
// coloured. Reads the markup the monitors write (span with a style of color
// and background-color, br, entities); for anything else it returns false
// and the caller takes the document's own import.
namespace LineRender {

bool render(const QString &html, QString &text, QList<QTextLayout::FormatRange> &formats);

} // namespace LineRender
