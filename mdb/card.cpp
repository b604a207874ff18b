#include "mdb/card.h"

#include "mdb/decoderfields.h"

#include <algorithm>
#include <iterator>

using namespace DecoderFields;

namespace {

using Decoder = QString (*)(const unsigned char *data, int count);

// One code of a dispatcher: either a decoder or a fixed text that stands alone.
struct Route
{
    unsigned char code;
    Decoder decode;
    const char *fixedText;
};

const Route setupRoutes[] = {
    {0x00, setupConfigData, nullptr},
    {0x01, setupMaxMinPrice, nullptr},
};

const Route vendRoutes[] = {
    {0x00, vendRequest, nullptr},
    {0x01, nullptr, "VEND CANCEL"},
    {0x02, vendSuccess, nullptr},
    {0x04, nullptr, "SESSION COMPLETE"},
};

const Route expansionRoutes[] = {
    {0x00, expansionRequestID, nullptr},
    {0x04, expansionOptionalFeature, nullptr},
};

const Route pollRoutes[] = {
    {0x00, nullptr, "Just Reset"},
    {0x01, readerConfigData, nullptr},
    {0x03, beginSession, nullptr},
    {0x05, vendApproved, nullptr},
    {0x06, nullptr, "VEND DENIED"},
    {0x07, nullptr, "END SESSION"},
    {0x09, peripheralID, nullptr},
};

template <std::size_t N>
QString dispatch(const Route (&routes)[N], unsigned char code, const unsigned char *data, int count)
{
    QString text;
    const Route *route = std::find_if(std::begin(routes), std::end(routes),
                                      [code](const Route &r) { return r.code == code; });
    if (route == std::end(routes))
        text = unknownSubcommand(code);
    else if (route->decode)
        text = route->decode(data, count);
    else
        text = QLatin1String(route->fixedText);
    return trimmed(text);
}

// The sub-command sits at position 0. With count 0 the message is the command
// byte and its check byte, and position 0 holds that check byte, which is then
// read as the sub-command (callers always pass a pointer into the whole
// message). With a count below 0 (the command byte alone) there is nothing at
// position 0: the sub-command counts as 0x00, whose decoder reports the
// length error without reading.
template <std::size_t N>
QString dispatchCommand(const Route (&routes)[N], const unsigned char *data, int count)
{
    return dispatch(routes, count >= 0 ? data[0] : 0x00, data, count);
}

} // namespace

QString Card::setup(const unsigned char *data, int count)
{
    return dispatchCommand(setupRoutes, data, count);
}

QString Card::vend(const unsigned char *data, int count)
{
    return dispatchCommand(vendRoutes, data, count);
}

QString Card::expansion(const unsigned char *data, int count)
{
    return dispatchCommand(expansionRoutes, data, count);
}

QString Card::poll(const unsigned char *data, int count)
{
    // A reply always carries its response code; without one there is
    // nothing to name.
    if (count < 1)
        return lengthError();
    return dispatch(pollRoutes, data[0], data, count);
}
