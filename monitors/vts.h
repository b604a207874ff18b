#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// The VTS monitor: "M->"/"S->" hex lines. A frame of direction 2 is a sync
// mark: it shows nothing and highlights the first byte of the next line shown.
// The line is not appended here: it is stored in translation and announced by
// showTranslation, whose handler in the main window appends it.
class VTS : public QObject
{
    Q_OBJECT
public:
    explicit VTS(QObject *parent = nullptr);

    void packageProcess(const QByteArray &frame);

    QString translation; // the line built last; read by the showTranslation handler

signals:
    void showTranslation();

private:
    QString buildLine(int direction, const QString &gap, const QString &hex);

    int synByte = 0;          // 1 after a sync mark until the next line is built
    quint32 lastTickEnd = 0;  // endTick of the last frame of a direction other than 2
};
