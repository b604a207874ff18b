/*
 * Turns fixed tables of line colours and meanings into one rich-text label. The constructor shows
 * mode 0; setMode() then replaces the whole text, with the bus name in front of what legend()
 * makes of the table chosen. The label's text is the state, so modes may follow in any order.
 */
#include "app/colourlegend.h"

#include "base/busmodes.h"
#include "base/logrecord.h"
#include "base/recordtext.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

struct Entry
{
    LineColour colour;
    const char *meaning;
};

const Entry MdbEntries[] = {
    {LineColour::Green, "coin changer"},   {LineColour::Blue, "bill validator"},
    {LineColour::Brown, "cashless 1"},     {LineColour::Magenta, "cashless 2"},
    {LineColour::Red, "unknown command, malformed acknowledgement or late reply"},
};
const Entry IssEntries[] = {
    {LineColour::Black, "from the hub unit (0x800)"},
    {LineColour::Green, "from another unit"},
    {LineColour::Red, "bad checksum"},
};
const Entry DirectionEntries[] = {
    {LineColour::Blue, "master to slave"},
    {LineColour::Green, "slave to master"},
};

// N is deduced from the table, so entries can be added without a count to keep in step.
template <std::size_t N>
QString legend(const Entry (&entries)[N])
{
    QStringList parts;
    for (const Entry &e : entries) {
        parts << QStringLiteral("<span style='color: %1;'>%2</span>")
                     .arg(RecordText::colourName(e.colour), ColourLegend::tr(e.meaning));
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

ColourLegend::ColourLegend(QWidget *parent) : QWidget(parent), m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("colourLegend"));
    m_label->setObjectName(QStringLiteral("labelColourLegend"));
    m_label->setTextFormat(Qt::RichText); // our own words only
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(m_label);
    layout->addStretch();
    setMode(0);
}

void ColourLegend::setMode(int mode)
{
    QString text;
    switch (mode) {
    case 0:
        text = legend(MdbEntries);
        break;
    case 4:
        text = legend(IssEntries);
        break;
    case 2:
        text = legend(DirectionEntries) + tr(", the first byte after a sync mark ")
            + QStringLiteral("<span style='color:white;background-color:#297EA3;'>%1</span>").arg(tr("highlighted"));
        break;
    // Any other index, known or not, gets the two directions.
    default:
        text = legend(DirectionEntries);
        break;
    }
    // arg() works on the prefix alone, before the HTML is joined on, so a percent sign in the
    // legend is never taken for a place marker.
    m_label->setText(tr("%1 lines: ").arg(BusModes::name(mode)) + text);
}

QString ColourLegend::text() const
{
    return m_label->text();
}
