/*
 * Lets the user look through the session's events: a timeline chart on top, counts per kind and
 * device at the left, a filtered table at the right. Double-clicking a count picks its key in a
 * combo box, whose change runs applyFilter() on the model. The timer redraws in slices, while
 * refresh() does it all at once; the table and the counts each remember the log revision they last
 * drew and return early if it is unchanged. Activated rows and chart clicks lead to a line of the
 * log view, and statusMessage tells what was found.
 */
#include "app/eventspanel.h"
#include "app/celltextdelegate.h"
#include "app/panelrefresh.h"

#include "app/eventsmodel.h"
#include "app/timelinechart.h"
#include "session/events.h"
#include "view/logview.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {
constexpr int CountsWidth = 250;

// The devices in the order a technician reads them; others after, by name.
int deviceRank(const QString &device)
{
    static const QStringList order = {QStringLiteral("coin changer"), QStringLiteral("bill validator"),
                                      QStringLiteral("cashless 1"), QStringLiteral("cashless 2"),
                                      QStringLiteral("MDB"), QStringLiteral("link")};
    const qsizetype at = order.indexOf(device);
    // Unlisted devices share rank 6, one past "link" at 5, so deviceBefore() puts them last and
    // orders them among themselves by name.
    return at < 0 ? int(order.size()) : int(at);
}

bool deviceBefore(const QString &a, const QString &b)
{
    const int ra = deviceRank(a), rb = deviceRank(b);
    return ra != rb ? ra < rb : a < b;
}

QString legendHtml()
{
    QString html;
    for (int lane : {1, 2, 3, 4, int(Timeline::OtherLane)})
        html += QStringLiteral("<span style='color: %1;'>&#9632;</span>&nbsp;%2 &nbsp; ")
                    .arg(TimelineChart::laneColour(lane).name(), TimelineChart::laneName(lane));
    html += QStringLiteral("<span style='color: %1;'>&#9646;</span>&nbsp;%2 &nbsp; "
                           "<span style='color: %3;'>&#9646;</span>&nbsp;%4")
                .arg(TimelineChart::errorColour().name(), EventsPanel::tr("errors"),
                     TimelineChart::warningColour().name(), EventsPanel::tr("warnings"));
    return html;
}

// A two-column table of counts, as small as its rows.
QTableWidget *countsTable(const QString &what, QWidget *parent)
{
    auto *t = new QTableWidget(0, 2, parent);
    t->setHorizontalHeaderLabels({what, EventsPanel::tr("Events")});
    t->verticalHeader()->hide();
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed rows spare the header from measuring contents. A font 16 pixels high gives rows of 20
    // and a minimum table height of 60.
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 4);
    t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    t->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setWordWrap(false);
    // A view does not own its delegate; the table as parent is what deletes it.
    t->setItemDelegate(new CellTextDelegate(t));
    t->setToolTip(EventsPanel::tr("Double-click a row to show only its events"));
    t->setMinimumHeight(3 * t->verticalHeader()->defaultSectionSize());
    return t;
}

// A row of a counts table: its label, its key (under Qt::UserRole), its count and colour.
struct CountRow
{
    QString label;
    QString key;
    quint64 count;
    QColor background;
};

// Sets a cell of a row; whether that changed it.
bool fillItem(QTableWidget *t, int row, int column, const CountRow &counts)
{
    QTableWidgetItem *item = t->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        t->setItem(row, column, item);
    }
    // Reads what a cell shows and carries, so that comparing before and after tells whether the
    // writes between made a difference.
    const auto look = [item] {
        return std::array<QVariant, 5>{item->data(Qt::DisplayRole), item->data(Qt::UserRole),
                                       item->data(Qt::BackgroundRole), item->data(Qt::ForegroundRole),
                                       item->data(Qt::TextAlignmentRole)};
    };
    const std::array<QVariant, 5> before = look();
    const QString text = column == 0 ? counts.label : QString::number(counts.count);
    if (item->text() != text)
        item->setText(text);
    // The key goes with the row's label because the two can differ: the label is translated, while
    // the filters compare keys.
    item->setData(Qt::UserRole, counts.key);
    item->setBackground(counts.background.isValid() ? QBrush(counts.background) : QBrush());
    if (counts.background.isValid())
        item->setForeground(QBrush(Qt::black));
    if (column == 1)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return look() != before;
}

// The table hears of the changed rows once, as one range: told of each cell,
// it would measure its column sized to the counts again for every one.
void fillCounts(QTableWidget *t, const QList<CountRow> &rows)
{
    // Done before the signals are blocked, since the view has to hear of rows added or removed.
    t->setRowCount(int(rows.size()));
    int first = -1, last = -1;
    {
        // Blocks the model's own signal for each cell until the end of this scope; the single
        // dataChanged below must come after it.
        const QSignalBlocker quiet(t->model());
        for (int i = 0; i < int(rows.size()); ++i) {
            // The single bar is needed: a double one would skip the count cell whenever the label
            // cell had changed.
            const bool changed = fillItem(t, i, 0, rows[i]) | fillItem(t, i, 1, rows[i]);
            if (changed && first < 0)
                first = i;
            if (changed)
                last = i;
        }
    }
    // Changes in rows 1 and 4 are told as rows 1 to 4 in both columns. If no cell changed, first
    // is still -1 and the view is not disturbed.
    if (first >= 0)
        emit t->model()->dataChanged(t->model()->index(first, 0), t->model()->index(last, 1));
}

// Selects the item whose data is key, if there is one.
void choose(QComboBox *box, const QString &key)
{
    // A key the box does not hold gives -1, and the present choice stays. Otherwise the new index
    // sets off applyFilter() through the box's signal.
    const int at = box->findData(key);
    if (at >= 0)
        box->setCurrentIndex(at);
}
} // namespace

EventsPanel::EventsPanel(const EventLog *log, const Timeline *timeline, LogView *view, QWidget *parent)
    : QDockWidget(tr("Events"), parent), m_log(log), m_view(view)
{
    setObjectName(QStringLiteral("dockEvents"));
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    m_chart = new TimelineChart(timeline, body);
    auto *legend = new QLabel(legendHtml(), body);
    legend->setObjectName(QStringLiteral("labelTimelineLegend"));
    legend->setTextFormat(Qt::RichText);
    legend->setToolTip(tr("Each step with errors has a red mark, each with warnings an orange one; click a "
                          "step to go to its first line in the log"));
    layout->addWidget(m_chart);
    layout->addWidget(legend);

    auto *split = new QSplitter(Qt::Horizontal, body);
    split->setObjectName(QStringLiteral("splitterEvents"));
    split->addWidget(makeCounts());
    auto *right = new QWidget(split);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(makeFilters());
    // Must come before makeTable(), which sets it on the view.
    m_model = new EventsModel(log, this);
    makeTable();
    rightLayout->addWidget(m_table);
    split->addWidget(right);
    // Extra width goes to the filters and the table; the counts keep about their starting width.
    split->setStretchFactor(1, 1);
    split->setSizes({CountsWidth, 1000});
    layout->addWidget(split, 1);
    setWidget(body);

    connect(m_chart, &TimelineChart::momentClicked, this, &EventsPanel::goToTime);
    // Both slice timers have to exist before the refresh timer is set up, because
    // refreshInSlices() starts them.
    m_tableSlice = slice(&EventsPanel::refreshTable);
    m_countsSlice = slice(&EventsPanel::refreshCounts);
    m_timer = refreshWhileShown(
        this, DefaultRefreshMs, [this] { refresh(); }, [this] { refreshInSlices(); });
}

QWidget *EventsPanel::makeCounts()
{
    auto *counts = new QWidget(this);
    auto *layout = new QVBoxLayout(counts);
    layout->setContentsMargins(0, 0, 0, 0);
    m_kinds = countsTable(tr("Kind"), counts);
    m_kinds->setObjectName(QStringLiteral("tableEventKinds"));
    m_devices = countsTable(tr("Device"), counts);
    m_devices->setObjectName(QStringLiteral("tableEventDevices"));
    layout->addWidget(m_kinds, 3);
    layout->addWidget(m_devices, 2);
    counts->setMinimumWidth(160);
    // The combo boxes are made later, by makeFilters(). The lambda reads the member when a row is
    // double-clicked, not now.
    connect(m_kinds, &QTableWidget::cellDoubleClicked, this,
            [this](int row) { choose(m_kindBox, m_kinds->item(row, 0)->data(Qt::UserRole).toString()); });
    connect(m_devices, &QTableWidget::cellDoubleClicked, this,
            [this](int row) { choose(m_deviceBox, m_devices->item(row, 0)->data(Qt::UserRole).toString()); });
    return counts;
}

QWidget *EventsPanel::makeFilters()
{
    auto *filters = new QWidget(this);
    auto *layout = new QHBoxLayout(filters);
    layout->setContentsMargins(0, 0, 0, 0);
    m_severity = new QComboBox(filters);
    m_severity->setObjectName(QStringLiteral("comboEventSeverity"));
    // Each item carries its enum value as an int, which applyFilter() casts back, so the filter
    // does not depend on the item's position or translated text.
    m_severity->addItem(tr("All severities"), int(EventsModel::Severities::All));
    m_severity->addItem(tr("Errors"), int(EventsModel::Severities::Errors));
    m_severity->addItem(tr("Warnings"), int(EventsModel::Severities::Warnings));
    m_severity->addItem(tr("Notes"), int(EventsModel::Severities::Notes));
    m_kindBox = new QComboBox(filters);
    m_kindBox->setObjectName(QStringLiteral("comboEventKind"));
    // The empty key means no restriction, as in EventsModel::Filter. It stays at index 0, and
    // updateChoices() relies on that for the devices.
    m_kindBox->addItem(tr("All kinds"), QString());
    for (const EventKinds::Kind &k : EventKinds::all())
        m_kindBox->addItem(tr(k.name), QString::fromLatin1(k.key));
    m_deviceBox = new QComboBox(filters);
    m_deviceBox->setObjectName(QStringLiteral("comboEventDevice"));
    m_deviceBox->addItem(tr("All devices"), QString());
    m_shown = new QLabel(filters);
    m_shown->setObjectName(QStringLiteral("labelEventsShown"));
    for (QComboBox *box : {m_severity, m_kindBox, m_deviceBox}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        layout->addWidget(box);
        // Connected after the first items are in: adding an item to an empty box changes its
        // current index, which would run applyFilter() before the model exists.
        connect(box, &QComboBox::currentIndexChanged, this, &EventsPanel::applyFilter);
    }
    layout->addWidget(m_shown, 1);
    return filters;
}

void EventsPanel::makeTable()
{
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tableEvents"));
    // Set before the widths below, since a header without a model has no sections to resize.
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setItemDelegate(new CellTextDelegate(m_table));
    m_table->setToolTip(tr("Double-click an event (or press Enter) to go to its line in the log"));
    // Rows of one height and columns of set widths: nothing is measured over a long night's rows.
    QHeaderView *rows = m_table->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    m_table->setMinimumHeight(4 * rows->defaultSectionSize());
    QHeaderView *columns = m_table->horizontalHeader();
    const int digit = m_table->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // Widths in digits for the first five columns, with some room to spare: a time such as
    // "13:05:42.123" has 12 characters and the largest 32-bit tick 10 digits. The sixth, the text,
    // takes what is left.
    const int widths[] = {14 * digit, 11 * digit, 9 * digit, 14 * digit, 22 * digit};
    for (int c = 0; c < int(std::size(widths)); ++c)
        columns->resizeSection(c, widths[c]);
    columns->setStretchLastSection(true);
    connect(m_table, &QTableView::activated, this, [this](const QModelIndex &index) { goToRow(index.row()); });
}

void EventsPanel::setRefreshInterval(int ms)
{
    m_timer->setInterval(ms);
}

void EventsPanel::applyFilter()
{
    EventsModel::Filter f;
    f.severity = EventsModel::Severities(m_severity->currentData().toInt());
    f.kind = m_kindBox->currentData().toString();
    f.device = m_deviceBox->currentData().toString();
    // A device inserted above the chosen one shifts the box's index, and that can signal a change
    // though the key is the same. Ending here keeps the table's place and selection.
    if (f == m_model->filter())
        return;
    m_model->setFilter(f);
    // The model was reset, so the old scroll position no longer means anything; start at the
    // newest event that passes.
    m_table->scrollToBottom();
    // Needed here because a new filter leaves the log's revision as it was, so refreshTable()
    // would not bring the label up to date.
    updateShown();
}

void EventsPanel::refresh()
{
    m_chart->refresh();
    refreshTable();
    refreshCounts();
}

// A part of the timer's refresh, later and only while the panel is shown.
QTimer *EventsPanel::slice(void (EventsPanel::*part)())
{
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    // The panel may be hidden between start and timeout. The part is then skipped without noting
    // its revision, so a later refresh still sees the change.
    connect(timer, &QTimer::timeout, this, [this, part] {
        if (isVisible())
            (this->*part)();
    });
    return timer;
}

// The timer's refresh in three slices a third of an interval apart, the
// chart's, the table's and the counts' (with the filters' choices): each is
// drawn apart from the others, so the window never waits for them in a row.
void EventsPanel::refreshInSlices()
{
    m_chart->refresh();
    // With an interval of 300 ms the table follows after 100 ms and the counts after 200 ms, both
    // before the next tick. Starting a timer that is still pending restarts it, so slices do not
    // pile up.
    m_tableSlice->start(m_timer->interval() / 3);
    m_countsSlice->start(2 * m_timer->interval() / 3);
}

void EventsPanel::refreshTable()
{
    // The table and the counts keep a revision each because they run at different moments: with a
    // shared one, the first to run would make the other skip its update.
    if (m_log->revision() == m_tableRevision)
        return;
    m_tableRevision = m_log->revision();
    updateFollowingTheNewest(m_table, [this] {
        m_model->refresh();
        // Laid out now, not from a timer after the label's paint: the table
        // and the label are painted together.
        m_table->doItemsLayout();
    });
    // Comes after the model's refresh, since the label quotes its row count.
    updateShown();
}

void EventsPanel::refreshCounts()
{
    if (m_log->revision() == m_countsRevision)
        return;
    m_countsRevision = m_log->revision();
    updateCounts();
    updateChoices();
}

void EventsPanel::updateCounts()
{
    const QHash<QString, quint64> perKind = m_log->perKind();
    QList<CountRow> kinds;
    for (const EventKinds::Kind &k : EventKinds::all()) {
        const QString key = QString::fromLatin1(k.key);
        // Kinds that have not occurred give 0 and get no row; the others follow the order of
        // EventKinds::all().
        if (const quint64 n = perKind.value(key))
            kinds.append({tr(k.name), key, n, EventsModel::background(k.severity)});
    }
    QStringList others;
    for (auto it = perKind.begin(); it != perKind.end(); ++it) {
        if (!EventKinds::find(it.key()))
            others << it.key();
    }
    // A QHash has no fixed order, so without sorting the rows of these kinds could change places
    // between refreshes.
    others.sort();
    for (const QString &key : others)
        kinds.append({key, key, perKind.value(key), QColor()});
    fillCounts(m_kinds, kinds);

    QStringList devices = m_log->perDevice().keys();
    // Sorted by the same rule that places devices in the filter box, so both lists read alike.
    std::sort(devices.begin(), devices.end(), deviceBefore);
    QList<CountRow> perDevice;
    for (const QString &d : devices)
        perDevice.append({d, d, m_log->countOfDevice(d), QColor()});
    fillCounts(m_devices, perDevice);
}

// Devices and kinds of no table entry join the filters as they first appear.
void EventsPanel::updateChoices()
{
    // Choices are added and never removed here, so a device or kind picked in a filter stays
    // available after the log is reset.
    for (const QString &device : m_log->perDevice().keys()) {
        if (m_deviceBox->findData(device) >= 0)
            continue;
        // Index 0 is "All devices", so the search starts at 1. With "coin changer" and "MDB" in
        // the box, "bill validator" passes the first, stops at the second and goes in at index 2.
        int at = 1;
        while (at < m_deviceBox->count() && deviceBefore(m_deviceBox->itemData(at).toString(), device))
            ++at;
        m_deviceBox->insertItem(at, device, device);
    }
    const QHash<QString, quint64> perKind = m_log->perKind();
    for (auto it = perKind.begin(); it != perKind.end(); ++it) {
        // The kinds of EventKinds::all() are in the box from the start. Another kind is appended
        // under its bare key, as it has no name to translate.
        if (m_kindBox->findData(it.key()) < 0)
            m_kindBox->addItem(it.key(), it.key());
    }
}

void EventsPanel::updateShown()
{
    QString text = tr("%1 of %2 events").arg(m_model->rowCount()).arg(m_log->size());
    // Events the log let go are not part of the "of" figure, so they are told apart, and not
    // mentioned while there are none.
    if (m_log->dropped())
        text += tr("; %1 older ones let go").arg(m_log->dropped());
    m_shown->setText(text);
}

void EventsPanel::showLine(qint64 line)
{
    m_view->ensureLineVisible(line);
    // Selects from column 0 to the text's length, the whole line. The line must be one the view
    // still holds; both callers turn negative results away first.
    m_view->setSelection({line, 0}, {line, int(m_view->lines().text(line).size())});
}

QString EventsPanel::whatIs(const Event &e) const
{
    const QString time = EventsModel::timeOfDay(e.timeUs);
    // The three values go in with one arg() call, so a "%1" inside an event's text is left as it
    // is.
    const QString head = QStringLiteral("%1, %2: %3").arg(e.device, EventKinds::severityName(e.severity), e.text);
    return time.isEmpty() ? head : time + QLatin1Char(' ') + head;
}

void EventsPanel::goToRow(int row)
{
    // The row can be stale until the next refresh, if the log has since dropped its event or been
    // reset; nothing is done then.
    const std::optional<Event> e = m_model->eventAt(row);
    if (!e)
        return;
    const LogLines &lines = m_view->lines();
    // Stays -1 for an event without a serial, and so falls through to the reasons below.
    qint64 line = -1;
    if (e->serial >= 0)
        line = lines.lineOfSerial(e->serial); // a message's line, or a link event's marker line
    // The order of the cases matters. A line that is found wins; then being hidden is tested
    // before the missing serial, so a hidden event is reported as such either way. What remains
    // has a serial whose line is gone.
    QString where;
    if (line >= 0) {
        showLine(line);
        where = tr("line %1 of %2").arg(line - lines.first() + 1).arg(lines.size());
    } else if (e->hidden) {
        where = tr("hidden by a display filter: it has no line in the log");
    } else if (e->serial < 0) {
        where = tr("an event of the link, without a line in the log");
    } else {
        where = tr("its line has left the view");
    }
    // Joined with plus signs, not arg(), because the event's own text may contain percent signs.
    emit statusMessage(whatIs(*e) + QStringLiteral(" (") + where + QLatin1Char(')'));
}

void EventsPanel::goToTime(qint64 timeUs)
{
    const QString moment = EventsModel::timeOfDay(timeUs);
    const qint64 line = m_view->lineAtTime(timeUs);
    // No line at or after the moment: the user is told why, and the view's position and selection
    // stay as they are.
    if (line < 0) {
        emit statusMessage(tr("No line of the log view arrived at or after %1: its lines have left the view or "
                              "are hidden by display filters")
                               .arg(moment));
        return;
    }
    showLine(line);
    const LogLines &lines = m_view->lines();
    emit statusMessage(tr("The first line at or after %1 arrived at %2 (line %3 of %4)")
                           .arg(moment, EventsModel::timeOfDay(lines.tag(line).timeUs))
                           .arg(line - lines.first() + 1)
                           .arg(lines.size()));
}
