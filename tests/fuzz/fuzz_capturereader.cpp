// The capture reader on any file: every record it gives out is one whole
// adapter frame whose check byte matches, numbered in order; reading ends at
// the end of the file or at damage, and a damaged file says where.
//
// A record of the link's events, written again, reads back as the same event
// (its texts and bytes may be cut to the lengths a record keeps).
//
// Input: the file's bytes, as a stream (the reader's pipe path).
#include "fuzz/fuzzinput.h"
#include "link/adapterframe.h"
#include "link/capturereader.h"
#include "link/linkevent.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzSetUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fmemopen refuses an empty buffer; an empty file is read from /dev/null.
    std::FILE *file = size > 0 ? fmemopen(const_cast<uint8_t *>(data), size, "rb") : std::fopen("/dev/null", "rb");
    FUZZ_CHECK(file);
    CaptureReader reader;
    if (!reader.open(file, "fuzz input")) {
        FUZZ_CHECK(!reader.errorString().isEmpty());
        return 0;
    }
    CaptureRecord record;
    qint64 last = 0;
    while (reader.next(record)) {
        const QByteArray &frame = record.bytes;
        FUZZ_CHECK(frame.size() >= AdapterFrame::MinLength);
        FUZZ_CHECK(quint8(frame[0]) == AdapterFrame::Header1 && quint8(frame[1]) == AdapterFrame::Header2);
        FUZZ_CHECK(((quint8(frame[2]) << 8) | quint8(frame[3])) == frame.size());
        FUZZ_CHECK(AdapterFrame::xorCheck(frame, 2, int(frame.size()) - 4) == quint8(frame[frame.size() - 3]));
        if (const std::optional<LinkEvent> e = LinkEventRecord::read(frame, record.timeUs)) {
            const std::optional<LinkEvent> again = LinkEventRecord::read(LinkEventRecord::frame(*e), record.timeUs);
            FUZZ_CHECK(again && again->kind == e->kind && again->count == e->count && again->claimed == e->claimed
                       && again->mode == e->mode && again->baud == e->baud && again->ok == e->ok
                       && again->badTrailer == e->badTrailer && again->length == e->length);
        }
        FUZZ_CHECK(record.number > last);
        last = record.number;
    }
    FUZZ_CHECK(reader.status() == CaptureReader::Status::End || reader.status() == CaptureReader::Status::Damaged);
    FUZZ_CHECK(reader.damaged() == !reader.errorString().isEmpty());
    (void)reader.skippedText();
    return 0;
}
