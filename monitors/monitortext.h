#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Text pieces shared by the VSI, VTS, ieBus and raw serial monitors.
namespace MonitorText {

// Bytes as every monitor shows them (hexStringGenerate); empty for no bytes.
QString hexText(const QByteArray &bytes);

// startTick - lastTickEnd modulo 2^32, unsigned decimal, at least four digits.
QString gapText(quint32 startTick, quint32 lastTickEnd);

// The direction byte of a bus-data frame (0 master, 1 slave); -1 when the frame
// is too short to hold one, which like every other value shows no direction.
int direction(const QByteArray &frame);

} // namespace MonitorText
