#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class VTS : public QObject
{
    Q_OBJECT
public:
    explicit VTS(QObject *parent = nullptr);

    void packageProcess(const QByteArray &frame);

    QString translation; // the line built last; read by the showTranslation handler

signals:
    void showTranslation();
};
