#include "mdb/card.h"

#include "mdb/decoderfields.h"

#include <algorithm>
#include <iterator>

using namespace DecoderFields;

namespace {

using Decoder = void (*)(Reading &r, const unsigned char *data, int count);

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
    {0x03, nullptr, "VEND FAILURE"},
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
    {0x0A, malfunction, nullptr},
};

template <std::size_t N>
void dispatch(Reading &r, const Route (&routes)[N], unsigned char code, const unsigned char *data, int count)
{
    const Route *route = std::find_if(std::begin(routes), std::end(routes),
                                      [code](const Route &route) { return route.code == code; });
    if (route == std::end(routes))
        r.text += unknownSubcommand(code);
    else if (route->decode)
        route->decode(r, data, count);
    else
        r.append(QLatin1String(route->fixedText));
    trim(r);
}

// The sub-command sits at position 0. With count 0 the message is the command
// byte and its check byte, and position 0 holds that check byte, which is then
// read as the sub-command (callers always pass a pointer into the whole
// message). With a count below 0 (the command byte alone) there is nothing at
// position 0: the sub-command counts as 0x00, whose decoder reports the
// length error without reading.
template <std::size_t N>
void dispatchCommand(Reading &r, const Route (&routes)[N], const unsigned char *data, int count)
{
    dispatch(r, routes, count >= 0 ? data[0] : 0x00, data, count);
}

} // namespace

void Card::setup(Reading &r, const unsigned char *data, int count)
{
    dispatchCommand(r, setupRoutes, data, count);
}

void Card::vend(Reading &r, const unsigned char *data, int count)
{
    dispatchCommand(r, vendRoutes, data, count);
}

void Card::expansion(Reading &r, const unsigned char *data, int count)
{
    dispatchCommand(r, expansionRoutes, data, count);
}

void Card::poll(Reading &r, const unsigned char *data, int count)
{
    // A reply always carries its response code; without one there is
    // nothing to name.
    if (count < 1)
        return lengthError(r);
    dispatch(r, pollRoutes, data[0], data, count);
}
