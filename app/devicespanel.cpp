/*
 * Shows the summary's report as a two-column tree under a colour legend. A timer calls refresh(),
 * which returns at once while the summary's revision is the one last drawn. Otherwise it matches
 * groups to top-level items by position, and fill() writes each group's lines below its item.
 */
#include "app/devicespanel.h"
#include "app/panelrefresh.h"

#include "mdb/mdbsummary.h"

#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const char *const LegendHtml =
    "Line colours: <span style='color: green;'>coin changer</span>, "
    "<span style='color: blue;'>bill validator</span>, <span style='color: brown;'>cashless 1</span>, "
    "<span style='color: magenta;'>cashless 2</span>, <span style='color: red;'>error or late reply</span>";

const char *const LegendTip =
    "Each log line is drawn in the colour of the device its command is for: green the coin changer, "
    "blue the bill validator, brown the first and magenta the second cashless device. Red marks an "
    "unknown command or sub-command, a malformed acknowledgement and a late reply or acknowledgement, "
    "and stays until the next known command.";

// The parent's child at index, made if there is none yet; a new detail line
// opens its parent once, after which the user decides.
QTreeWidgetItem *child(QTreeWidgetItem *parent, int index)
{
    // Adds one item at most, so indexes must be asked for in order and without a gap, as fill()
    // does.
    if (parent->childCount() <= index) {
        parent->addChild(new QTreeWidgetItem);
        // A top-level item has no parent, so new lines right under a device do not open it again;
        // refresh() opened it when it was made.
        if (parent->parent())
            parent->setExpanded(true);
    }
    return parent->child(index);
}

void setTexts(QTreeWidgetItem *item, const QString &label, const QString &value)
{
    if (item->text(0) != label)
        item->setText(0, label);
    if (item->text(1) != value)
        item->setText(1, value);
}

void keepChildren(QTreeWidgetItem *item, int count)
{
    // takeChild() hands the item over, so it is deleted here. Taking from the end leaves the kept
    // items at their indexes.
    while (item->childCount() > count)
        delete item->takeChild(item->childCount() - 1);
}

// The group's lines under its top item, detail lines under the line before;
// items are reused so that what the user opened or closed stays so.
void fill(QTreeWidgetItem *top, const MdbSummary::Group &group)
{
    int lines = 0;
    int details = 0;
    QTreeWidgetItem *line = nullptr;
    for (const MdbSummary::Line &l : group.lines) {
        // A detail that comes before any line has nothing to hang under and becomes a line itself.
        // Levels above 1 are not nested further.
        if (l.level > 0 && line) {
            setTexts(child(line, details++), l.label, l.value);
            continue;
        }
        // Levels 0, 1, 1, 0 give a line with details 0 and 1. The next line then trims the first
        // to 2 details, and the end trims the second to 0 and the top item to 2 lines.
        if (line)
            keepChildren(line, details);
        line = child(top, lines++);
        details = 0;
        setTexts(line, l.label, l.value);
    }
    if (line)
        keepChildren(line, details);
    keepChildren(top, lines);
}

} // namespace

DevicesPanel::DevicesPanel(const MdbSummary *summary, QWidget *parent)
    : QDockWidget(tr("Devices"), parent), m_summary(summary)
{
    setObjectName("dockDevices");
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    m_legend = new QLabel(QString::fromLatin1(LegendHtml), body);
    m_legend->setObjectName("labelLegend");
    m_legend->setTextFormat(Qt::RichText);
    m_legend->setWordWrap(true);
    m_legend->setToolTip(tr(LegendTip));
    m_tree = new QTreeWidget(body);
    m_tree->setObjectName("treeDevices");
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({tr("Device"), tr("Value")});
    // The columns as wide as their values; a narrow dock scrolls instead of
    // pushing the log aside.
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tree->header()->setStretchLastSection(false);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tree->setMinimumWidth(MinimumWidth);
    m_legend->setMinimumWidth(MinimumWidth);
    m_tree->setToolTip(tr(LegendTip));
    layout->addWidget(m_legend);
    layout->addWidget(m_tree);
    setWidget(body);
    body->setMinimumWidth(MinimumWidth);

    m_timer = refreshWhileShown(this, DefaultRefreshMs, [this] { refresh(); });
}

void DevicesPanel::setRefreshInterval(int ms)
{
    m_timer->setInterval(ms);
}

void DevicesPanel::refresh()
{
    if (m_summary->revision() == m_shownRevision)
        return;
    // The revision shown starts with all bits set, so a summary that starts counting at 0 is drawn
    // the first time.
    m_shownRevision = m_summary->revision();
    const QList<MdbSummary::Group> groups = m_summary->report();
    for (int i = 0; i < groups.size(); ++i) {
        QTreeWidgetItem *top = m_tree->topLevelItem(i);
        if (!top) {
            // Made with the tree as its parent, the item is appended and so lands at index i.
            // Colour and expansion are set here alone: a branch the user closes stays closed.
            top = new QTreeWidgetItem(m_tree);
            top->setForeground(0, QColor(groups[i].colour));
            top->setExpanded(true);
        }
        setTexts(top, groups[i].title, QString());
        fill(top, groups[i]);
    }
}
