#include "app/celltextdelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <utility>

// A cell as the style lays it out without a check box or an icon: its text
// on one line, elided at the right. (The focus frame is drawn over the text:
// the cell with the focus is the style's.)
bool CellTextDelegate::plain(const QStyleOptionViewItem &option)
{
    const auto others = QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator
        | QStyleOptionViewItem::HasDecoration;
    return !(option.features & others) && !(option.state & (QStyle::State_Editing | QStyle::State_HasFocus))
        && option.direction == Qt::LeftToRight && option.textElideMode == Qt::ElideRight
        && !option.text.contains(QLatin1Char('\n')) && !option.text.contains(QChar::LineSeparator);
}

void CellTextDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!plain(opt)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QString text = std::exchange(opt.text, QString());
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget); // all but the text
    if (!text.isEmpty())
        drawText(painter, opt, text);
}

// The text in the pen and the place the style gives it.
void CellTextDelegate::drawText(QPainter *painter, const QStyleOptionViewItem &option, const QString &text) const
{
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(option.state & QStyle::State_Active))
        group = QPalette::Inactive;
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect rect = option.rect.adjusted(margin, 0, -margin, 0);
    const Laid &laid = laidOut(option, text, rect.width());
    const QSize size(rect.width(), laid.height);
    const QPoint at = QStyle::alignedRect(Qt::LeftToRight, option.displayAlignment & Qt::AlignVertical_Mask, size,
                                          rect)
                          .topLeft();
    painter->save();
    painter->setClipRect(option.rect);
    painter->setPen(option.palette.color(group, option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                       : QPalette::Text));
    painter->drawStaticText(at, laid.text);
    painter->restore();
}

// On one line of that width, elided where it is wider, as the style lays it out.
const CellTextDelegate::Laid &CellTextDelegate::laidOut(const QStyleOptionViewItem &option, const QString &text,
                                                        int width) const
{
    if (option.font != m_font || m_texts.size() >= CacheLimit) {
        m_texts.clear();
        m_font = option.font;
    }
    const int alignment = int(option.displayAlignment & Qt::AlignHorizontal_Mask);
    const Key key{text, width, alignment};
    auto it = m_texts.find(key);
    if (it != m_texts.end())
        return *it;
    QTextOption textOption(QStyle::visualAlignment(Qt::LeftToRight, option.displayAlignment));
    textOption.setWrapMode(QTextOption::ManualWrap);
    QTextLayout layout(text, option.font);
    layout.setTextOption(textOption);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(width);
    layout.endLayout();
    const bool elided = line.naturalTextWidth() > width;
    QStaticText laid(elided ? QFontMetrics(option.font).elidedText(text, Qt::ElideRight, width) : text);
    laid.setTextFormat(Qt::PlainText);
    laid.setTextOption(textOption);
    laid.setTextWidth(width);
    laid.prepare(QTransform(), option.font);
    return *m_texts.insert(key, Laid{laid, int(line.height())});
}
