/*
 * Drives a LoaderPeer from the box's clock and input. poll() brings the time, sends the offers and
 * notices a silent program; receive() passes bytes on and stamps them with the time of the latest
 * poll. Giving up and a rejection also end the loader, but only a completed upgrade yields an
 * image and a version.
 */
#include "sim/loaderplug.h"

#include "sim/loaderpeer.h"

namespace {
class PeerLoader : public BoxLoader
{
public:
    explicit PeerLoader(const QByteArray &version) : m_peer(version) {}

    QByteArray start() override { return QByteArray(); } // the loader is still starting

    QByteArray receive(const QByteArray &bytes) override
    {
        m_heard = true;
        m_lastHeard = m_now;
        return m_peer.feed(bytes);
    }

    QByteArray poll(qint64 elapsedMs) override
    {
        m_now = elapsedMs;
        // Before the first input this counts from zero, so a program that never speaks is given up
        // at the first poll after 25000 ms.
        if (elapsedMs - m_lastHeard > LoaderPlug::GiveUpMs)
            m_gaveUp = true;
        if (elapsedMs < m_nextOffer || !offering())
            return QByteArray();
        // Counted from this poll: offers at 500 and 1500 ms if polls fall exactly there, later if
        // they are late.
        m_nextOffer = elapsedMs + LoaderPlug::OfferRepeatMs;
        if (m_peer.state() == LoaderPeer::State::Idle)
            return m_peer.start();
        // Only the token is repeated; the peer already waits for its answer and need not be reset.
        return QByteArray(1, char(0x16)); // the same offer again
    }

    bool finished() const override
    {
        return m_gaveUp || m_peer.finished() || m_peer.state() == LoaderPeer::State::Rejected;
    }

    QByteArray result() const override { return m_peer.finished() ? m_peer.image() : QByteArray(); }

    // The version text of the INI file: from offset 12 up to the first zero.
    QString firmwareVersion() const override
    {
        if (!m_peer.finished())
            return QString();
        const QByteArray text = m_peer.ini().mid(12);
        const qsizetype end = text.indexOf('\0');
        return QString::fromUtf8(end < 0 ? text : text.left(end));
    }

private:
    bool offering() const
    {
        const LoaderPeer::State s = m_peer.state();
        return s == LoaderPeer::State::Idle || (s == LoaderPeer::State::WaitTokenAnswer && !m_heard);
    }

    LoaderPeer m_peer;
    qint64 m_now = 0;
    qint64 m_lastHeard = 0;
    qint64 m_nextOffer = LoaderPlug::FirstOfferMs;
    bool m_heard = false;
    bool m_gaveUp = false;
};
}

namespace LoaderPlug {

BoxLoaderFactory factory(const QByteArray &loaderVersion)
{
    // The version is captured by value, and each call builds a new loader with fresh state.
    return [loaderVersion] { return std::make_unique<PeerLoader>(loaderVersion); };
}

} // namespace LoaderPlug
