#pragma once
// Hand-made DNS datagrams for the tests: bytes written field by field,
// without the engine's packet builder, so that parser tests do not lean on
// the code under test.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace wire {

struct bytes {
    std::vector<uint8_t> b;

    bytes& u8(uint8_t v) { b.push_back(v); return *this; }
    bytes& u16(uint16_t v) { b.push_back(uint8_t(v >> 8)); b.push_back(uint8_t(v)); return *this; }
    bytes& u32(uint32_t v) { u16(uint16_t(v >> 16)); return u16(uint16_t(v)); }
    bytes& raw(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); return *this; }
    // Plain labels and the closing 0.
    bytes& name(std::initializer_list<std::string> labels)
    {
        for (const auto& l : labels) { u8(uint8_t(l.size())); b.insert(b.end(), l.begin(), l.end()); }
        return u8(0);
    }
    // Labels, then a pointer instead of the closing 0.
    bytes& name_ptr(std::initializer_list<std::string> labels, uint16_t offset)
    {
        for (const auto& l : labels) { u8(uint8_t(l.size())); b.insert(b.end(), l.begin(), l.end()); }
        return u16(uint16_t(0xC000 | offset));
    }
    std::size_t size() const { return b.size(); }
    void patch16(std::size_t at, uint16_t v) { b[at] = uint8_t(v >> 8); b[at + 1] = uint8_t(v); }
};

inline bytes header(uint16_t id, uint16_t flags, uint16_t qd, uint16_t an, uint16_t ns, uint16_t ar)
{
    bytes h;
    h.u16(id).u16(flags).u16(qd).u16(an).u16(ns).u16(ar);
    return h;
}

// A record whose data is given; the data length is filled in.
inline void record(bytes& m, const bytes& owner, uint16_t type, uint16_t klass, uint32_t ttl, const bytes& data)
{
    m.raw(owner.b).u16(type).u16(klass).u32(ttl).u16(uint16_t(data.size())).raw(data.b);
}

inline bytes labels(std::initializer_list<std::string> l) { bytes n; n.name(l); return n; }

inline bytes srv_data(uint16_t port, std::initializer_list<std::string> target)
{
    bytes d;
    d.u16(0).u16(0).u16(port).name(target);
    return d;
}

inline bytes a_data(uint32_t ipv4) { bytes d; d.u32(ipv4); return d; }

inline bytes txt_data(std::initializer_list<std::string> strings)
{
    bytes d;
    for (const auto& s : strings) { d.u8(uint8_t(s.size())); d.b.insert(d.b.end(), s.begin(), s.end()); }
    return d;
}

// A complete announcement of one instance: PTR in the answers; SRV, TXT and
// A in the answers as well (in_additional false) or in the additional section.
inline bytes announcement(const std::string& instance, const std::string& host, uint32_t ipv4, uint16_t port,
                          uint32_t ttl, std::initializer_list<std::string> txt, bool in_additional = false)
{
    bytes m = header(0, 0x8400, 0, in_additional ? 1 : 4, 0, in_additional ? 3 : 0);
    bytes target = labels({instance, "_zav", "_tcp", "local"});
    record(m, labels({"_zav", "_tcp", "local"}), 12, 1, ttl, target);
    record(m, target, 33, 0x8001, ttl, srv_data(port, {host, "local"}));
    record(m, target, 16, 0x8001, ttl, txt_data(txt));
    record(m, labels({host, "local"}), 1, 0x8001, ttl, a_data(ipv4));
    return m;
}

}  // namespace wire
