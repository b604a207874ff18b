#pragma once

#include <QtGlobal>

#include <bitset>
#include <initializer_list>

// A set of byte values that answers contains() in one step. The MDB monitor
// asks its command sets about every message, so they are bit sets rather
// than hash sets.
class ByteSet
{
public:
    ByteSet() = default;
    ByteSet(std::initializer_list<quint8> values) : ByteSet(values.begin(), values.end()) {}
    template <typename Iterator>
    ByteSet(Iterator first, Iterator last)
    {
        for (; first != last; ++first)
            insert(quint8(*first));
    }

    bool contains(quint8 value) const { return m_bits.test(value); }
    void insert(quint8 value) { m_bits.set(value); }

private:
    std::bitset<256> m_bits;
};
