#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

// Draws a table's cells as the style draws them (background, selection,
// focus, text colour and margins), with each cell's text laid out and elided
// once and then drawn from that layout: a table that follows the newest rows
// is painted whole with every update, and laying out each cell's text
// anew was most of that. Cells with a check box, an icon or wrapped text are
// left to the style.
class CellTextDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    struct Key
    {
        QString text;
        int width;
        int alignment;
        bool operator==(const Key &o) const { return width == o.width && alignment == o.alignment && text == o.text; }
        friend size_t qHash(const Key &k, size_t seed = 0) { return qHashMulti(seed, k.text, k.width, k.alignment); }
    };
    // A text as drawn, and the height the style centres it by.
    struct Laid
    {
        QStaticText text;
        int height;
    };
    static constexpr qsizetype CacheLimit = 4096;

    static bool plain(const QStyleOptionViewItem &option);
    void drawText(QPainter *painter, const QStyleOptionViewItem &option, const QString &text) const;
    const Laid &laidOut(const QStyleOptionViewItem &option, const QString &text, int width) const;

    mutable QHash<Key, Laid> m_texts; // in m_font
    mutable QFont m_font;
};
