#pragma once

#include <QByteArray>

// Known stored orders, written out byte by byte.
namespace OrderBytes
{

inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A new removable form in its minimum version with the resin appliance ticked.
inline QByteArray newRemovableWithResin()
{
    return hex("0000000b"
               "00000004 00320032"
               "00000006 0031003b0031"
               "00000006 0030003b0030"
               "00000006 0030003b0030"
               "00000008 0030003b0030003b"
               "00000002 0030"
               "00000000 00000000 00000000 00000000"
               "00000002 0030");
}

} // namespace OrderBytes
