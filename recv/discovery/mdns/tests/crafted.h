#pragma once
// The hostile datagrams the engine must survive, built byte by byte: names
// re-read through pointers, labels past 63 bytes, and legal names made of
// one-byte labels that cost thousands of bytes each once parsed.
#include "recv/discovery/mdns/tests/wire.h"

#include <string>

namespace crafted {

// A question name of 154 labels of 191 bytes ending in a pointer to itself,
// then 510 questions that are only that pointer: 32 KB that an unbounded
// reader turns into about 250 MiB of names. flags 0x0200 (TC) makes it one
// of a truncated query's datagrams.
inline wire::bytes looping_query(uint16_t flags = 0x0200)
{
    wire::bytes m = wire::header(0, flags, 511, 0, 0, 0);
    const uint16_t at = uint16_t(m.size());
    for (int i = 0; i < 154; ++i) {
        m.u8(191);
        m.b.insert(m.b.end(), 191, uint8_t('a' + i % 26));
    }
    m.u16(uint16_t(0xC000 | at)).u16(12).u16(1);
    for (int i = 0; i < 510; ++i) m.u16(uint16_t(0xC000 | at)).u16(12).u16(1);
    return m;
}

// The same shape as a service response: first label "_zav", 511 PTR answers.
inline wire::bytes looping_response()
{
    wire::bytes m = wire::header(0, 0x8400, 0, 511, 0, 0);
    const uint16_t at = uint16_t(m.size());
    m.u8(4).raw({'_', 'z', 'a', 'v'});
    for (int i = 0; i < 133; ++i) {  // what still fits a 32 KiB read
        m.u8(191);
        m.b.insert(m.b.end(), 191, uint8_t('a' + i % 26));
    }
    m.u16(uint16_t(0xC000 | at));
    const uint16_t ptr = uint16_t(0xC000 | at);
    m.u16(12).u16(1).u32(120).u16(2).u16(ptr);
    for (int i = 0; i < 510; ++i) m.u16(ptr).u16(12).u16(1).u32(120).u16(2).u16(ptr);
    return m;
}

// Legal names at their most expensive: one name of one-byte labels filling
// 255 wire bytes, then every other name a pointer to it. first_label, when
// given, leads the name.
inline void long_name(wire::bytes& m, const std::string& first_label)
{
    std::size_t wire_length = 1;
    if (!first_label.empty()) {
        m.u8(uint8_t(first_label.size()));
        m.b.insert(m.b.end(), first_label.begin(), first_label.end());
        wire_length += 1 + first_label.size();
    }
    for (int i = 0; wire_length + 2 <= 255; ++i, wire_length += 2) m.u8(1).u8(uint8_t('a' + i % 26));
    m.u8(0);
}

// 511 questions of that name (about 4 KiB each once parsed), TC set.
inline wire::bytes costly_query(uint16_t flags = 0x0200)
{
    wire::bytes m = wire::header(0, flags, 511, 0, 0, 0);
    const uint16_t at = uint16_t(m.size());
    long_name(m, "");
    m.u16(12).u16(1);
    for (int i = 0; i < 510; ++i) m.u16(uint16_t(0xC000 | at)).u16(12).u16(1);
    return m;
}

// A service response of 511 PTR answers whose owner and target are that
// name under a first label "_zav" (about 8 KiB each once parsed).
inline wire::bytes costly_response()
{
    wire::bytes m = wire::header(0, 0x8400, 0, 511, 0, 0);
    const uint16_t at = uint16_t(m.size());
    long_name(m, "_zav");
    const uint16_t ptr = uint16_t(0xC000 | at);
    m.u16(12).u16(1).u32(120).u16(2).u16(ptr);
    for (int i = 0; i < 510; ++i) m.u16(ptr).u16(12).u16(1).u32(120).u16(2).u16(ptr);
    return m;
}

}  // namespace crafted
