#pragma once

#include <QWidget>

class QLabel;

// What the colours of the log lines mean on the bus being shown, in a thin
// row beside the log: on MDB the devices, on ISS who sent, on VTS and the
// raw buses the directions.
class ColourLegend : public QWidget
{
    Q_OBJECT
public:
    explicit ColourLegend(QWidget *parent = nullptr);

    // Shows the legend of the bus-mode index.
    void setMode(int mode);
    QString text() const;

private:
    QLabel *m_label;
};
