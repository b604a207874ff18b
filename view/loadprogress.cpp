/*
 * Shows how far a load or save has come and lets the user cancel it. Both public constructors
 * build on the private one, which sets up the bar, the button, the Esc shortcut and the delay. A
 * loader reports its progress by signal, a saver is polled by a timer. The widget deletes itself
 * when the work ends or its object is destroyed.
 */
#include "view/loadprogress.h"

#include "view/logloader.h"
#include "view/logsaver.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>

namespace {
constexpr int SaveRefreshMs = 100; // how often a save's progress is looked at
}

LoadProgress::LoadProgress(QStatusBar *bar, int delayMs, const QString &name, const std::function<void()> &cancel)
    : QWidget(bar), m_bar(bar), m_progress(new QProgressBar(this))
{
    setObjectName(name + QStringLiteral("Progress"));
    // Hidden explicitly, or it would appear together with the status bar before the delay is over.
    QWidget::hide();
    m_progress->setRange(0, 1000);
    m_progress->setMaximumWidth(200);
    auto *button = new QPushButton(tr("Cancel"), this);
    // "load" gives pushButtonCancelLoad; the name must not be empty, as its first letter is read.
    button->setObjectName(QStringLiteral("pushButtonCancel") + name.at(0).toUpper() + name.mid(1));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_progress);
    layout->addWidget(button);

    // The shortcut belongs to the window, since one on a hidden widget would not work during the
    // delay. It therefore has to be deleted along with this widget.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), bar->window());
    escape->setContext(Qt::WindowShortcut);
    connect(this, &QObject::destroyed, escape, &QObject::deleteLater);
    connect(escape, &QShortcut::activated, this, cancel);
    connect(button, &QPushButton::clicked, this, cancel);
    // If the work ends sooner and the widget is gone, the call is dropped and nothing flashes up.
    QTimer::singleShot(delayMs, this, &LoadProgress::appear);
}

LoadProgress::LoadProgress(LogLoader *loader, QStatusBar *bar, int delayMs)
    : LoadProgress(bar, delayMs, QStringLiteral("load"), [loader] { loader->cancel(); })
{
    // A pipe's end is not known: the bar just shows that the load goes on.
    connect(loader, &LogLoader::progress, this, &LoadProgress::showProgress);
    connect(loader, &QObject::destroyed, this, &QObject::deleteLater);
    connect(loader, &LogLoader::finished, this, &QObject::deleteLater);
    connect(loader, &LogLoader::cancelled, this, &QObject::deleteLater);
}

LoadProgress::LoadProgress(LogSaver *saver, QStatusBar *bar, int delayMs)
    : LoadProgress(bar, delayMs, QStringLiteral("save"), [saver] { saver->cancel(); })
{
    auto *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, saver] { showProgress(saver->linesWritten(), saver->linesTotal()); });
    poll->start(SaveRefreshMs);
    connect(saver, &QObject::destroyed, this, &QObject::deleteLater);
    connect(saver, &LogSaver::finished, this, &QObject::deleteLater);
}

void LoadProgress::showProgress(qint64 done, qint64 total)
{
    // A range of 0 to 0 makes Qt show a busy bar. With a known total the value is in thousandths:
    // 1500 of 6000 gives 250, and done beyond the total stays at 1000.
    m_progress->setMaximum(total > 0 ? 1000 : 0);
    m_progress->setValue(total > 0 ? int(qMin(done, total) * 1000 / total) : 0);
}

void LoadProgress::appear()
{
    m_bar->addWidget(this);
    // Adding it to the bar does not undo the explicit hide, so it must be shown as well.
    QWidget::show();
}
