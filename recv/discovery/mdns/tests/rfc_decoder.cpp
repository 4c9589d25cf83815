#include "recv/discovery/mdns/tests/rfc_decoder.h"

namespace rfc {

namespace {

struct reader {
    const std::vector<uint8_t>& b;
    std::size_t pos = 0;
    bool ok = true;
    bool used_pointer = false;

    uint16_t u16()
    {
        if (pos + 2 > b.size()) { ok = false; return 0; }
        const uint16_t v = uint16_t(b[pos] << 8 | b[pos + 1]);
        pos += 2;
        return v;
    }
    uint32_t u32()
    {
        const uint32_t hi = u16();
        return hi << 16 | u16();
    }

    // RFC 1035 4.1.4: a pointer refers to a prior occurrence; following one
    // must always move backwards, which also rules out loops.
    std::vector<std::string> name(std::size_t& at)
    {
        std::vector<std::string> labels;
        std::size_t p = at;
        bool jumped = false;
        std::size_t total = 0;
        for (;;) {
            if (p >= b.size()) { ok = false; return labels; }
            const uint8_t len = b[p];
            if ((len & 0xC0) == 0xC0) {
                if (p + 1 >= b.size()) { ok = false; return labels; }
                const std::size_t target = std::size_t(len & 0x3F) << 8 | b[p + 1];
                if (target >= p) { ok = false; return labels; }
                if (!jumped) at = p + 2;
                jumped = true;
                used_pointer = true;
                p = target;
                continue;
            }
            if (len & 0xC0) { ok = false; return labels; }  // reserved label types
            if (len == 0) {
                if (!jumped) at = p + 1;
                return labels;
            }
            if (p + 1 + len > b.size()) { ok = false; return labels; }
            labels.emplace_back(reinterpret_cast<const char*>(&b[p + 1]), len);
            total += len + 1;
            if (total > 255) { ok = false; return labels; }  // RFC 1035 2.3.4
            p += 1 + len;
        }
    }
};

}  // namespace

std::optional<message> decode(const std::vector<uint8_t>& bytes)
{
    reader r{bytes};
    message m;
    m.id = r.u16();
    m.flags = r.u16();
    const uint16_t qd = r.u16(), an = r.u16(), ns = r.u16(), ar = r.u16();
    if (!r.ok) return std::nullopt;
    for (uint16_t i = 0; i < qd && r.ok; ++i) {
        question q;
        q.name = r.name(r.pos);
        q.type = r.u16();
        const uint16_t c = r.u16();
        q.klass = c & 0x7FFF;
        q.unicast_response = (c & 0x8000) != 0;
        m.questions.push_back(q);
    }
    std::vector<record>* sections[3] = {&m.answers, &m.authority, &m.additional};
    const uint16_t counts[3] = {an, ns, ar};
    for (int s = 0; s < 3; ++s) {
        for (uint16_t i = 0; i < counts[s] && r.ok; ++i) {
            record rec;
            rec.name = r.name(r.pos);
            rec.type = r.u16();
            const uint16_t c = r.u16();
            rec.klass = rec.type == 41 ? c : uint16_t(c & 0x7FFF);
            rec.cache_flush = rec.type != 41 && (c & 0x8000) != 0;
            rec.ttl = r.u32();
            const uint16_t len = r.u16();
            if (!r.ok || r.pos + len > bytes.size()) return std::nullopt;
            rec.rdata.assign(bytes.begin() + std::ptrdiff_t(r.pos), bytes.begin() + std::ptrdiff_t(r.pos + len));
            if (rec.type == 12) {
                std::size_t at = r.pos;
                rec.ptr_target = r.name(at);
                if (at != r.pos + len) return std::nullopt;  // the name fills the data exactly
            }
            r.pos += len;
            sections[s]->push_back(rec);
        }
    }
    if (!r.ok || r.pos != bytes.size()) return std::nullopt;
    m.used_pointer = r.used_pointer;
    return m;
}

}  // namespace rfc
