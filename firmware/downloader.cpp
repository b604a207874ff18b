#include "firmware/downloader.h"

Downloader::Downloader(QObject *parent) : QObject(parent) {}
