#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// The box's end of the serial cable: the master side of a pseudo-terminal
// pair. The program opens the slave path as its serial port. The box keeps
// its own descriptor of the slave open, so that the program can close and
// reopen the port without the pair falling apart.
class PtyLink : public QObject
{
    Q_OBJECT
public:
    explicit PtyLink(QObject *parent = nullptr);
    ~PtyLink() override;

    bool open();
    bool isOpen() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }

    // Writes as much as the line takes now; returns the count written.
    qint64 write(const QByteArray &bytes);
    // Closes both descriptors: the program sees the far side hang up.
    void hangUp();

    // A symbolic link to the slave path (replaced if it exists).
    static bool makeSymlink(const QString &linkPath, const QString &target);

signals:
    void received(const QByteArray &bytes);

private:
    void readMaster();

    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QSocketNotifier *m_notifier = nullptr;
};
