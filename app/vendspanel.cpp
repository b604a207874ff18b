/*
 * Shows a vend log as a dock, with totals above a table of its rows, and saves those rows as CSV.
 * The constructor builds the widgets and hands refresh() to a timer; refresh() compares the log's
 * revision with the last one shown and, when they differ, brings the model and then the totals up
 * to date. exportCsv() asks for a path and reports the outcome, while writeCsv() takes the rows
 * from the log itself, not from the table. The panel keeps the log and the seams by pointer and
 * reference, so both must outlive it.
 */
#include "app/vendspanel.h"
#include "app/panelrefresh.h"

#include "app/vendsmodel.h"
#include "app/windowseams.h"
#include "mdb/vendlog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QString rowsText(qsizetype n)
{
    return n == 1 ? VendsPanel::tr("1 row") : VendsPanel::tr("%1 rows").arg(n);
}
} // namespace

VendsPanel::VendsPanel(const VendLog *log, WindowSeams &seams, std::function<QString()> folder, QWidget *parent)
    : QDockWidget(tr("Vends"), parent), m_log(log), m_seams(seams), m_folder(std::move(folder))
{
    // QMainWindow::saveState() and restoreState() know a dock by its object name, so a new name
    // here would lose a saved position.
    setObjectName(QStringLiteral("dockVends"));
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *top = new QHBoxLayout;
    m_totals = new QLabel(body);
    m_totals->setObjectName(QStringLiteral("labelVendTotals"));
    m_totals->setTextFormat(Qt::PlainText);
    m_totals->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_totals->setWordWrap(true);
    m_export = new QPushButton(tr("Export CSV..."), body);
    m_export->setObjectName(QStringLiteral("buttonExportVends"));
    m_export->setToolTip(tr("Write every row as CSV, for a spreadsheet"));
    top->addWidget(m_totals, 1);
    top->addWidget(m_export, 0, Qt::AlignTop);
    layout->addLayout(top);

    m_model = new VendsModel(log, this);
    m_table = new QTableView(body);
    m_table->setObjectName(QStringLiteral("tableVends"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    QHeaderView *rows = m_table->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    const int digit = m_table->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // Widths in digits, in the order of VendsModel::Column: with a digit 7 pixels wide, Time gets
    // 14 * 7 = 98. A column added to the enum without a width here would get 0.
    const int widths[VendsModel::ColumnCount] = {14, 6, 14, 14, 12, 8, 8, 11, 8, 9, 14, 10, 8};
    for (int c = 0; c < VendsModel::ColumnCount; ++c)
        m_table->horizontalHeader()->resizeSection(c, widths[c] * digit);
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table, 1);
    setWidget(body);

    connect(m_export, &QPushButton::clicked, this, &VendsPanel::exportCsv);
    m_timer = refreshWhileShown(this, DefaultRefreshMs, [this] { refresh(); });
}

void VendsPanel::setRefreshInterval(int ms)
{
    m_timer->setInterval(ms);
}

void VendsPanel::refresh()
{
    // m_shownRevision starts at the largest quint64, so the first call draws even a log still at
    // revision 0.
    if (m_log->revision() == m_shownRevision)
        return;
    m_shownRevision = m_log->revision();
    updateFollowingTheNewest(m_table, [this] { m_model->refresh(); });
    QStringList lines = m_log->totalsText();
    QString rows = rowsText(m_log->rows().size());
    if (m_log->rowsDropped())
        rows += tr("; %1 older ones let go (not in the export)").arg(m_log->rowsDropped());
    lines << rows;
    m_totals->setText(lines.join(QLatin1Char('\n')));
}

void VendsPanel::exportCsv()
{
    const QString name = QStringLiteral("Vends_%1.csv")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    // Calling an empty std::function throws, hence the check; without a folder the dialog gets the
    // bare file name.
    const QString folder = m_folder ? m_folder() : QString();
    QString path = m_seams.getSaveFileName(this, tr("Export Vends"), folder.isEmpty() ? name : folder + "/" + name,
                                           tr("CSV Files (*.csv);;All Files (*)"), nullptr);
    if (path.isEmpty())
        return;
    // "vends" becomes "vends.csv", while "vends.txt" keeps its own ending.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    QString error;
    if (!writeCsv(path, &error)) {
        m_seams.warning(this, tr("Export Vends"),
                        tr("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), error));
        return;
    }
    emit statusMessage(tr("Exported %1 of the vend log to %2")
                           .arg(rowsText(m_log->rows().size()), QDir::toNativeSeparators(path)));
}

bool VendsPanel::writeCsv(const QString &path, QString *error) const
{
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed export
    // leaves an older file of that name as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    const QByteArray bytes = VendLog::csv(m_log->rows()).toUtf8();
    // A short write skips commit(), and the file's destructor then discards what was written.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
