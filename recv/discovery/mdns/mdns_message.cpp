#include "recv/discovery/mdns/mdns_message.h"

#include "recv/discovery/mdns/mdns_clock.h"
#include "recv/runtime/log/log.h"

namespace Zurudezave::ZAV::Zivurav {

namespace {

uint16_t be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint64_t be64(const uint8_t* p) { return (uint64_t(be32(p)) << 32) | be32(p + 4); }

enum class name_end { complete, truncated };

// Reads a name at off. Labels are read up to limit before the first pointer
// and up to the datagram's end after it; pointers chain at most
// max_pointer_depth levels and never leave the datagram. off moves past the
// name as it stands at off (its terminating 0 or its first pointer).
name_end read_name(const uint8_t* d, std::size_t len, std::size_t& off, std::size_t limit, mdns_name& out)
{
    std::size_t pos = off;
    bool jumped = false;
    int depth = 0;
    for (;;) {
        if (pos >= limit) {
            if (!jumped) off = pos;
            return name_end::truncated;
        }
        const uint8_t l = d[pos];
        if (l == 0) {
            if (!jumped) off = pos + 1;
            return name_end::complete;
        }
        if (l >= 192) {
            if (pos + 1 >= limit) {
                if (!jumped) off = pos;
                return name_end::truncated;
            }
            const std::size_t target = (std::size_t(l & 0x3F) << 8) | d[pos + 1];
            if (!jumped) off = pos + 2;
            jumped = true;
            // Too deep, or pointing outside the datagram: the name ends with
            // what was read so far and the record goes on.
            if (++depth > max_pointer_depth || target >= len) return name_end::complete;
            pos = target;
            limit = len;
            continue;
        }
        if (pos + 1 + l > limit) {
            if (!jumped) off = limit;
            return name_end::truncated;
        }
        out.emplace_back(reinterpret_cast<const char*>(d + pos + 1), l);
        pos += 1 + std::size_t(l);
    }
}

std::vector<std::string> read_strings(const uint8_t* p, std::size_t n)
{
    std::vector<std::string> strings;
    std::size_t i = 0;
    while (i < n) {
        const uint8_t l = p[i];
        if (l == 0 || i + 1 + l > n) break;
        strings.emplace_back(reinterpret_cast<const char*>(p + i + 1), l);
        i += 1 + std::size_t(l);
    }
    return strings;
}

constexpr std::size_t npos = std::size_t(-1);

// The index of the first entry whose name's first label is label: looks at
// hint first, then from the start.
template <class List>
std::size_t find_by_first_label(const List& list, std::size_t hint, const mdns_label& label)
{
    if (hint < list.size() && first_label_is(list[hint].name, label)) return hint;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (first_label_is(list[i].name, label)) return i;
    return npos;
}

bool is_zav_ptr(const mdns_answer& a)
{
    return a.type == mdns_type::ptr && first_label_is(a.name, "_zav") && !a.target.empty();
}

std::size_t find_zav_ptr(const std::vector<mdns_answer>& answers, std::size_t hint, const mdns_label& target_label)
{
    auto matches = [&](std::size_t i) { return is_zav_ptr(answers[i]) && answers[i].target.front() == target_label; };
    if (hint < answers.size() && matches(hint)) return hint;
    for (std::size_t i = 0; i < answers.size(); ++i)
        if (matches(i)) return i;
    return npos;
}

}  // namespace

bool mdns_header_acceptable(const uint8_t* d, std::size_t length)
{
    if (!d || length <= 12) return false;
    if (be16(d) != 0) return false;
    const uint16_t f = be16(d + 2);
    const bool qr = (f & 0x8000) != 0, aa = (f & 0x0400) != 0;
    if (qr && !aa) return false;
    uint32_t sum = 0;
    for (int s = 0; s < 4; ++s) {
        const uint16_t c = be16(d + 4 + 2 * s);
        if (c >= 512) return false;
        sum += c;
    }
    return sum != 0;
}

std::size_t mdns_message::record_count() const
{
    return questions.size() + answers.size() + services.size() + addresses.size() + texts.size();
}

bool mdns_message::parse(const uint8_t* d, std::size_t len)
{
    if (received == 0) received = mdns_now_ms();
    if (!d || len < 12) return false;
    identifier = be16(d);
    flags = be16(d + 2);
    const uint16_t counts[4] = {be16(d + 4), be16(d + 6), be16(d + 8), be16(d + 10)};
    std::size_t off = 12;
    bool dropped = false;
    auto full = [this, &dropped] {
        const bool f = record_count() >= max_message_records;
        dropped |= f;
        return f;
    };
    struct drop_report {
        bool& dropped;
        ~drop_report()
        {
            if (dropped) log_printf("mDNS", "Message holds too many records, the rest were dropped.");
        }
    } report{dropped};

    for (uint16_t i = 0; i < counts[0] && off < len; ++i) {
        mdns_question q;
        if (read_name(d, len, off, len, q.name) == name_end::truncated || off + 4 > len) return false;
        q.type = be16(d + off);
        q.klass = be16(d + off + 2);
        off += 4;
        if (!full()) questions.push_back(std::move(q));
    }

    for (int section = 1; section < 4; ++section) {
        for (uint16_t i = 0; i < counts[section] && off < len; ++i) {
            mdns_name owner;
            if (read_name(d, len, off, len, owner) == name_end::truncated || off + 10 > len) return false;
            const uint16_t type = be16(d + off);
            const uint32_t ttl = be32(d + off + 4);
            const std::size_t rdlen = be16(d + off + 8);
            off += 10;
            if (off + rdlen > len) return false;
            const std::size_t data = off;
            off += rdlen;
            if (section == 2 || full()) continue;  // authority records are not kept
            const uint8_t* p = d + data;
            const bool answer = section == 1;

            if (type == mdns_type::opt) {
                if (answer) answers.push_back({std::move(owner), type, ttl, {}});
                else {
                    std::size_t o = 0;
                    while (o + 4 <= rdlen) {
                        const uint16_t code = be16(p + o), olen = be16(p + o + 2);
                        if (o + 4 + olen > rdlen) break;
                        if (code == identity_option_code && olen == 16) {
                            identity[0] = be64(p + o + 4);
                            identity[1] = be64(p + o + 12);
                        }
                        o += 4 + std::size_t(olen);
                    }
                }
                continue;
            }
            if (type == mdns_type::ptr) {
                if (!answer) continue;
                mdns_answer a{std::move(owner), type, ttl, {}};
                std::size_t t = data;
                read_name(d, len, t, len, a.target);
                if (!a.target.empty()) answers.push_back(std::move(a));
                continue;
            }
            if (answer) answers.push_back({owner, type, ttl, {}});
            if (type == mdns_type::a) {
                if (rdlen >= 4) addresses.push_back({std::move(owner), be32(p)});
            } else if (type == mdns_type::srv) {
                if (owner.empty() || rdlen < 6) {
                    if (answer) answers.pop_back();
                    continue;
                }
                mdns_service s{std::move(owner), be16(p + 4), {}};
                std::size_t t = data + 6;
                read_name(d, len, t, len, s.target);
                services.push_back(std::move(s));
            } else if (type == mdns_type::txt) {
                if (owner.empty()) {
                    if (answer) answers.pop_back();
                    continue;
                }
                texts.push_back({std::move(owner), read_strings(p, rdlen)});
            }
        }
    }
    return true;
}

bool mdns_message::is_service_response() const
{
    return flags == 0x8400 && !answers.empty() && first_label_is(answers.front().name, "_zav");
}

std::vector<mdns_service_record> mdns_message::service_records(const mdns_name& service, uint32_t now,
                                                               std::vector<mdns_name>* goodbyes) const
{
    std::vector<mdns_service_record> out;
    for (const mdns_answer& a : answers) {
        if (a.type != mdns_type::ptr || !labels_equal(a.name, service)) continue;
        bool taken = false;
        for (const mdns_service& s : services) {
            if (!labels_equal(s.name, a.target)) continue;
            for (const mdns_address& ad : addresses) {
                if (!labels_equal(ad.name, s.target)) continue;
                if (ad.ipv4 != 0xFFFFFFFFu) {
                    out.push_back({a.target, ad.ipv4, uint16_t(a.ttl > 1 ? 1 : 0), s.port,
                                   uint32_t(now + uint32_t(uint64_t(a.ttl) * 1000u))});
                    taken = true;
                }
                break;
            }
            break;
        }
        if (!taken && goodbyes && a.ttl <= 1) goodbyes->push_back(a.target);
    }
    return out;
}

std::vector<std::string> mdns_message::txt_of(const mdns_name& name) const
{
    for (const mdns_text& t : texts)
        if (labels_equal(t.name, name)) return t.strings;
    return {};
}

bool mdns_message::merge(const mdns_message& fresh, uint32_t now)
{
    if (fresh.source != source || fresh.flags != flags) return false;
    bool changed = false;
    for (std::size_t ai = 0; ai < fresh.answers.size(); ++ai) {
        const mdns_answer& a = fresh.answers[ai];
        if (!is_zav_ptr(a)) continue;
        const mdns_label& s_label = a.target.front();
        const std::size_t si = find_by_first_label(fresh.services, ai, s_label);
        std::size_t ti = npos, adi = npos;
        if (si != npos) {
            ti = find_by_first_label(fresh.texts, si, s_label);
            if (ti != npos && !fresh.services[si].target.empty())
                adi = find_by_first_label(fresh.addresses, ti, fresh.services[si].target.front());
        }
        if (si != npos && ti != npos && adi != npos) {
            const mdns_service& s = fresh.services[si];
            std::size_t csi = npos;
            for (std::size_t i = 0; i < services.size(); ++i)
                if (services[i].port == s.port) { csi = i; break; }
            std::size_t cai = npos, cadi = npos, cti = npos;
            if (csi != npos && !services[csi].name.empty() && !services[csi].target.empty()) {
                cai = find_zav_ptr(answers, csi, services[csi].name.front());
                if (cai != npos) cadi = find_by_first_label(addresses, cai, services[csi].target.front());
                if (cadi != npos) cti = find_by_first_label(texts, cadi, services[csi].name.front());
            }
            if (cai != npos && cadi != npos && cti != npos) {
                answers[cai] = a;
                services[csi] = s;
                addresses[cadi] = fresh.addresses[adi];
                texts[cti] = fresh.texts[ti];
                received = now;
                changed = true;
                continue;
            }
            if (record_count() + 4 > max_message_records) return changed;
            answers.push_back(a);
            services.push_back(s);
            addresses.push_back(fresh.addresses[adi]);
            texts.push_back(fresh.texts[ti]);
            received = now;
            return true;
        }
        if (a.ttl <= 1) {
            const std::size_t c = find_zav_ptr(answers, npos, s_label);
            if (c != npos) {
                answers[c] = a;
                changed = true;
            }
        }
    }
    return changed;
}

void mdns_message::expire(uint32_t now)
{
    const uint64_t elapsed = uint32_t(now - received);
    for (std::size_t i = 0; i < answers.size();) {
        const mdns_answer& a = answers[i];
        const bool lined_up = a.type == mdns_type::ptr && uint64_t(a.ttl) * 1000u < elapsed && !a.target.empty() &&
                              i < services.size() && i < texts.size() && i < addresses.size() &&
                              first_label_is(services[i].name, a.target.front()) &&
                              first_label_is(texts[i].name, a.target.front()) && !services[i].target.empty() &&
                              first_label_is(addresses[i].name, services[i].target.front());
        if (!lined_up) {
            ++i;
            continue;
        }
        answers.erase(answers.begin() + std::ptrdiff_t(i));
        services.erase(services.begin() + std::ptrdiff_t(i));
        texts.erase(texts.begin() + std::ptrdiff_t(i));
        addresses.erase(addresses.begin() + std::ptrdiff_t(i));
    }
}

}  // namespace Zurudezave::ZAV::Zivurav
