/*
 * Writes a label's text and pins the label to the size it needs, leaving it alone when the text
 * hasn't changed.
 */
#include "app/statustext.h"

#include <QLabel>

namespace StatusText {

void set(QLabel *label, const QString &text)
{
    if (label->text() == text)
        return;
    label->setText(text);
    const QSize hint = label->sizeHint();
    if (hint.width() > label->minimumWidth() || hint.height() != label->minimumHeight())
        label->setFixedSize(qMax(hint.width(), label->minimumWidth()), hint.height());
}

void fit(QLabel *label)
{
    label->setFixedSize(label->sizeHint());
}

} // namespace StatusText
