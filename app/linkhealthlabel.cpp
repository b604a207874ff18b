#include "app/linkhealthlabel.h"

#include "app/statustext.h"
#include "link/linksession.h"

#include <QTimer>

LinkHealthLabel::LinkHealthLabel(LinkSession *link, QWidget *parent)
    : QLabel(parent), m_link(link), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("linkHealthLabel"));
    m_steady.start();
    m_clock = [this] { return m_steady.elapsed(); };
    m_timer->setObjectName(QStringLiteral("linkHealthTimer"));
    m_timer->setSingleShot(true);
    m_timer->setInterval(RefreshMs + RefreshGraceMs);
    connect(m_timer, &QTimer::timeout, this, &LinkHealthLabel::refreshAndWait);
    // The counters are read in the turn of the event loop that read the
    // frames, once a refresh is nearly due: an idle box's heartbeat, once a
    // second, then refreshes the label, where a timer of its own woke the
    // window once more every second. The timer only covers a link gone
    // quiet, a little after a refresh would have been due.
    connect(link, &LinkSession::goodFrames, this, [this] {
        if (m_timer->isActive() && m_clock() - m_refreshedMs >= RefreshMs - RefreshGraceMs)
            refreshAndWait();
    });
    connect(link, &LinkSession::opened, this, &LinkHealthLabel::begin);
    connect(link, &LinkSession::closed, this, [this] {
        m_timer->stop();
        hide();
    });
    // A lost port keeps what it counted until it is back: the same connection.
    connect(link, &LinkSession::portLost, this, [this] {
        refresh();
        m_timer->stop();
    });
    connect(link, &LinkSession::portBack, this, &LinkHealthLabel::refreshAndWait);
    hide();
}

void LinkHealthLabel::begin()
{
    m_health.begin(m_link->counters(), m_clock());
    m_red = true; // styled afresh below
    refresh();
    StatusText::fit(this); // counts start over
    m_timer->start();
    show();
}

void LinkHealthLabel::refreshAndWait()
{
    refresh();
    m_timer->start();
}

void LinkHealthLabel::refresh()
{
    const qint64 now = m_clock();
    m_refreshedMs = now;
    m_health.sample(m_link->counters(), now);
    StatusText::set(this, m_health.text());
    setToolTip(m_health.toolTip());
    const bool red = m_health.faultsRecently(now);
    if (red != m_red) {
        m_red = red;
        setStyleSheet(red ? QStringLiteral("color: red;") : QString());
    }
}
