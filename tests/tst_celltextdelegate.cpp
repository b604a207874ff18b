// The cell delegate of the event tables draws what the style draws: a table
// of plain, elided, aligned, coloured, selected and empty cells comes out
// the same, pixel for pixel, with the delegate as with Qt's own, also after
// its cells' texts are laid out once and drawn again from that layout.
#include "app/celltextdelegate.h"

#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QtTest>

namespace {
// Rows of texts of every sort: short, long (elided), right-aligned, centred,
// on a coloured background with dark text, empty.
void fill(QStandardItemModel &model)
{
    const QStringList texts = {QStringLiteral("13:05:42.123"), QStringLiteral("checksum error"), QString(),
                               QStringLiteral("Checksum error in the reply of the coin changer to POLL, "
                                              "the bytes 08 00 A5 as they came"),
                               QStringLiteral("1234567"), QStringLiteral("W")};
    const Qt::Alignment alignments[] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter,
                                        Qt::AlignHCenter | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignTop};
    for (int r = 0; r < 12; ++r) {
        QList<QStandardItem *> row;
        for (int c = 0; c < 4; ++c) {
            auto *item = new QStandardItem(texts[(r + c) % texts.size()]);
            item->setTextAlignment(alignments[(r / 3 + c) % 4]);
            if (r % 4 == 1) {
                item->setBackground(QColor(0xFF, 0xD6, 0xD6));
                item->setForeground(Qt::black);
            }
            row.append(item);
        }
        model.appendRow(row);
    }
}

QImage drawn(QTableView &table)
{
    table.viewport()->update();
    return table.viewport()->grab().toImage();
}
} // namespace

class TestCellTextDelegate : public QObject
{
    Q_OBJECT
private slots:
    void drawsAsTheStyle_data();
    void drawsAsTheStyle();
};

void TestCellTextDelegate::drawsAsTheStyle_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("disabled");
    QTest::newRow("plain") << false << false;
    QTest::newRow("a row selected") << true << false;
    QTest::newRow("disabled") << true << true;
}

void TestCellTextDelegate::drawsAsTheStyle()
{
    QFETCH(bool, selected);
    QFETCH(bool, disabled);
    QStandardItemModel model;
    fill(model);
    QTableView table;
    table.setModel(&model);
    table.setWordWrap(false);
    table.verticalHeader()->setDefaultSectionSize(table.fontMetrics().height() + 4);
    const int widths[] = {110, 60, 140, 90};
    for (int c = 0; c < 4; ++c)
        table.horizontalHeader()->resizeSection(c, widths[c]);
    table.resize(520, 320);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    if (selected)
        table.selectRow(5);
    table.setEnabled(!disabled);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));

    const QImage styles = drawn(table);
    CellTextDelegate delegate;
    table.setItemDelegate(&delegate);
    QCOMPARE(drawn(table), styles);
    QCOMPARE(drawn(table), styles); // from the texts laid out before
    table.setItemDelegate(nullptr);
}

QTEST_MAIN(TestCellTextDelegate)
#include "tst_celltextdelegate.moc"
