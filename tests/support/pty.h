#pragma once

#include <QByteArray>
#include <QString>

// A real pseudo-terminal pair for tests: the program under test opens the
// slave path as its serial port, the test reads and writes the master side.
class TestPty
{
public:
    TestPty();
    ~TestPty();

    bool isOpen() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }

    // Writes all bytes to the master side.
    bool write(const QByteArray &bytes);
    // Reads what is available on the master side, waiting at most timeoutMs
    // for the first byte and then collecting until the line is quiet.
    QByteArray read(int timeoutMs = 1000);
    // Reads until at least count bytes have come or timeoutMs has passed.
    QByteArray readAtLeast(int count, int timeoutMs = 2000);
    // Closes the master side: the slave side sees a hang-up.
    void hangUp();

private:
    int m_master = -1;
    int m_slave = -1; // kept open so the slave stays usable while the program reopens it
    QString m_slavePath;
};
