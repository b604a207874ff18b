#include "view/loadprogress.h"

#include "view/logloader.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>

LoadProgress::LoadProgress(LogLoader *loader, QStatusBar *bar, int delayMs)
    : QWidget(bar), m_loader(loader), m_bar(bar), m_progress(new QProgressBar(this))
{
    setObjectName(QStringLiteral("loadProgress"));
    hide();
    m_progress->setRange(0, 1000);
    m_progress->setMaximumWidth(200);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("pushButtonCancelLoad"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_progress);
    layout->addWidget(cancel);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), bar->window());
    escape->setContext(Qt::WindowShortcut);
    connect(this, &QObject::destroyed, escape, &QObject::deleteLater);
    connect(escape, &QShortcut::activated, loader, &LogLoader::cancel);
    connect(cancel, &QPushButton::clicked, loader, &LogLoader::cancel);
    connect(loader, &LogLoader::progress, this, [this](qint64 read, qint64 total) {
        // A pipe's end is not known: the bar just shows that the load goes on.
        m_progress->setMaximum(total > 0 ? 1000 : 0);
        m_progress->setValue(total > 0 ? int(qMin(read, total) * 1000 / total) : 0);
    });
    connect(loader, &QObject::destroyed, this, &QObject::deleteLater);
    connect(loader, &LogLoader::finished, this, &QObject::deleteLater);
    connect(loader, &LogLoader::cancelled, this, &QObject::deleteLater);
    QTimer::singleShot(delayMs, this, &LoadProgress::appear);
}

void LoadProgress::appear()
{
    m_bar->addWidget(this);
    show();
}
