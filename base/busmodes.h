#pragma once

#include <QString>
#include <QStringList>

// The bus modes by their index, as the mode selector lists them and as they
// travel in the mode-set command and in every bus-data frame, and the rates
// of the baud selector for each.
namespace BusModes {

constexpr int Count = 9;
constexpr int Mdb = 0; // the index of MDB, which most of the decoding is about

// "MDB", "VSI", "VTS", "232", "ISS", "Debug", "485", "CAN", "TTL"; empty
// for an index outside 0..8.
QString name(int mode);
QStringList names();
// Index of a mode name, any case ("iebus" stands for "ISS"); -1 if unknown.
int fromName(const QString &name);

// The rates the baud selector offers in a mode, in the order of their
// indexes: 4800 to 115200 for 232, 485 and TTL, 125 kbps to 1 Mbps for CAN,
// none for the others (their mode-set carries the index -1, sent as 0xFF).
const QStringList &rates(int mode);
// The index of a rate in the mode's list, any case and with or without its
// unit or blank ("9600", "250 kbps", "250kbps", "250k", "1M"); -1 if the
// mode has no such rate.
int rateIndex(int mode, const QString &rate);

} // namespace BusModes
