#pragma once

#include "base/reading.h"
#include "base/recordtext.h"

#include <QByteArray>
#include <QString>
#include <QTest>

#include <climits>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

// Table-driven checks of the MDB byte decoders: bytes in (hex), exact HTML
// out (the reading rendered as the log line's fragment).
namespace DecoderRun {

using Decoder = void (*)(Reading &reading, const unsigned char *data, int count);
using TextDecoder = QString (*)(const unsigned char *data, int count);

// A decoder's reading as the line's HTML fragment.
template <typename Function, typename... Args>
QString readingHtml(Function decoder, Args &&...args)
{
    Reading reading;
    decoder(reading, std::forward<Args>(args)...);
    return RecordText::readingHtml(reading.text);
}

// Marks a row whose count is the number of bytes given.
constexpr int wholeInput = INT_MIN;

inline void addColumns()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
}

inline void addRow(const char *name, const char *hex, const char *expected, int count = wholeInput)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    QTest::newRow(name) << bytes << (count == wholeInput ? int(bytes.size()) : count)
                        << QString::fromUtf8(expected);
}

// Runs the decoder on the given bytes placed at the very end of a heap block,
// so that the sanitizer build catches any read past them. No bytes at all
// means the pointer one past a one-byte block: the allocator hands out one
// addressable byte even for a request of size 0.
template <typename Function>
QString decodeExact(Function decode, const QByteArray &bytes, int count)
{
    const size_t size = size_t(bytes.size());
    const size_t blockSize = size ? size : 1;
    std::unique_ptr<unsigned char[]> block(new unsigned char[blockSize]());
    unsigned char *data = block.get() + (blockSize - size);
    if (size)
        std::memcpy(data, bytes.constData(), size);
    if constexpr (std::is_same_v<Function, TextDecoder>)
        return RecordText::readingHtml(decode(data, count));
    else
        return readingHtml(decode, data, count);
}

// Fetches the current row and compares the decoder's text with it.
template <typename Function>
void verify(Function decode)
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QFETCH(QString, expected);
    QCOMPARE(decodeExact(decode, bytes, count), expected);
}

} // namespace DecoderRun

// The indents as they stand in the decoded HTML.
#define I4 "&nbsp;&nbsp;&nbsp;&nbsp;"
#define I8 I4 I4
