#include "recv/discovery/mdns/mdns_message.h"

#include "recv/discovery/mdns/mdns_clock.h"
#include "recv/discovery/mdns/mdns_footprint.h"
#include "runtime/log/log.h"

namespace Zurudezave::ZAV::Zivurav {

namespace {

uint16_t be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint64_t be64(const uint8_t* p) { return (uint64_t(be32(p)) << 32) | be32(p + 4); }

enum class name_end { complete, truncated, refused };

// Reads a name at off. Labels are read up to limit before the first pointer
// and up to the datagram's end after it; pointers chain at most
// max_pointer_depth levels and never leave the datagram. off moves past the
// name as it stands at off (its terminating 0 or its first pointer). A label
// over 63 bytes (or of the reserved kinds 64 to 191) and a name that grows
// past 255 wire bytes, however it is spread over pointers, are refused: each
// pointer could otherwise read the datagram's labels once more.
name_end read_name(const uint8_t* d, std::size_t len, std::size_t& off, std::size_t limit, mdns_name& out)
{
    std::size_t pos = off;
    bool jumped = false;
    int depth = 0;
    std::size_t wire = 1;  // the closing 0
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
        if (l > max_label_bytes) return name_end::refused;
        if (pos + 1 + l > limit) {
            if (!jumped) off = limit;
            return name_end::truncated;
        }
        wire += 1 + std::size_t(l);
        if (wire > max_name_wire_bytes) return name_end::refused;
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

// What an entry holds on the heap beyond its own place in its list.
std::size_t heap_of(const mdns_question& q) { return heap_bytes(q.name); }
std::size_t heap_of(const mdns_answer& a) { return heap_bytes(a.name) + heap_bytes(a.target); }
std::size_t heap_of(const mdns_service& s) { return heap_bytes(s.name) + heap_bytes(s.target); }
std::size_t heap_of(const mdns_address& a) { return heap_bytes(a.name); }
std::size_t heap_of(const mdns_text& t) { return heap_bytes(t.name) + heap_bytes(t.strings); }

template <class T>
std::size_t list_bytes(const std::vector<T>& list)
{
    std::size_t n = vector_block_bytes(list);
    for (const T& e : list) n += heap_of(e);
    return n;
}

// What appending the entry costs: its heap and the list's growth.
template <class T>
std::size_t append_cost(const std::vector<T>& list, const T& entry)
{
    return vector_growth_bytes(list) + heap_of(entry);
}

// Appends and counts what it really took.
template <class T>
void append(std::vector<T>& list, T&& entry, std::size_t& bytes)
{
    const std::size_t before = vector_block_bytes(list);
    const std::size_t heap = heap_of(entry);
    list.push_back(std::move(entry));
    bytes += vector_block_bytes(list) - before + heap;
}

// Drops the entries from index n on, uncounting what they held; a list that
// grew past its old capacity gives the growth back.
template <class T>
void cut_back(std::vector<T>& list, std::size_t n, std::size_t old_capacity, std::size_t& bytes)
{
    for (std::size_t i = n; i < list.size(); ++i) bytes -= heap_of(list[i]);
    if (n < list.size()) list.erase(list.begin() + std::ptrdiff_t(n), list.end());
    if (list.capacity() <= old_capacity) return;
    bytes -= vector_block_bytes(list);
    list.shrink_to_fit();
    bytes += vector_block_bytes(list);
}

// Replaces an entry by a copy of another; the copy is made first, so the
// count is exact (an assignment would keep the old entry's capacity).
template <class T>
bool replace_within(T& slot, const T& with, std::size_t& bytes, std::size_t byte_limit)
{
    T copy = with;
    const std::size_t old_heap = heap_of(slot), new_heap = heap_of(copy);
    if (bytes - old_heap + new_heap > byte_limit) return false;
    slot = std::move(copy);
    bytes = bytes - old_heap + new_heap;
    return true;
}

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

std::size_t mdns_message::byte_size() const
{
    return sizeof(*this) + list_bytes(questions) + list_bytes(answers) + list_bytes(services) +
           list_bytes(addresses) + list_bytes(texts);
}

mdns_parse mdns_message::parse(const uint8_t* d, std::size_t len)
{
    std::size_t bytes = byte_size();
    return parse(d, len, bytes, max_message_bytes);
}

mdns_parse mdns_message::parse(const uint8_t* d, std::size_t len, std::size_t& bytes, std::size_t byte_limit)
{
    const uint32_t received_before = received;
    if (received == 0) received = mdns_now_ms();
    if (!d || len < 12) return mdns_parse::truncated;

    // What a refused datagram gives back.
    const uint16_t identifier_before = identifier, flags_before = flags;
    const uint64_t identity_before[2] = {identity[0], identity[1]};
    const std::size_t sizes[5] = {questions.size(), answers.size(), services.size(), addresses.size(), texts.size()};
    const std::size_t capacities[5] = {questions.capacity(), answers.capacity(), services.capacity(),
                                       addresses.capacity(), texts.capacity()};
    auto refuse = [&] {
        cut_back(questions, sizes[0], capacities[0], bytes);
        cut_back(answers, sizes[1], capacities[1], bytes);
        cut_back(services, sizes[2], capacities[2], bytes);
        cut_back(addresses, sizes[3], capacities[3], bytes);
        cut_back(texts, sizes[4], capacities[4], bytes);
        identifier = identifier_before;
        flags = flags_before;
        identity[0] = identity_before[0];
        identity[1] = identity_before[1];
        received = received_before;
        return mdns_parse::refused;
    };

    identifier = be16(d);
    flags = be16(d + 2);
    const uint16_t counts[4] = {be16(d + 4), be16(d + 6), be16(d + 8), be16(d + 10)};
    std::size_t off = 12;
    bool dropped = false;
    // Room for that many more entries costing that many bytes.
    auto room = [&](std::size_t entries, std::size_t cost) {
        const bool fits = record_count() + entries <= max_message_records && bytes + cost <= byte_limit;
        dropped |= !fits;
        return fits;
    };
    struct drop_report {
        const bool& dropped;
        const bool& refused;
        ~drop_report()
        {
            if (dropped && !refused) log_printf("mDNS", "Message holds too many records, the rest were dropped.");
        }
    };
    bool refused = false;
    const drop_report report{dropped, refused};
    auto refuse_logged = [&] {
        refused = true;
        return refuse();
    };

    for (uint16_t i = 0; i < counts[0] && off < len; ++i) {
        mdns_question q;
        const name_end e = read_name(d, len, off, len, q.name);
        if (e == name_end::refused) return refuse_logged();
        if (e == name_end::truncated || off + 4 > len) return mdns_parse::truncated;
        q.type = be16(d + off);
        q.klass = be16(d + off + 2);
        off += 4;
        if (room(1, append_cost(questions, q))) append(questions, std::move(q), bytes);
    }

    for (int section = 1; section < 4; ++section) {
        for (uint16_t i = 0; i < counts[section] && off < len; ++i) {
            mdns_name owner;
            const name_end e = read_name(d, len, off, len, owner);
            if (e == name_end::refused) return refuse_logged();
            if (e == name_end::truncated || off + 10 > len) return mdns_parse::truncated;
            const uint16_t type = be16(d + off);
            const uint32_t ttl = be32(d + off + 4);
            const std::size_t rdlen = be16(d + off + 8);
            off += 10;
            if (off + rdlen > len) return mdns_parse::truncated;
            const std::size_t data = off;
            off += rdlen;
            if (section == 2) continue;  // authority records are not kept
            const uint8_t* p = d + data;
            const bool answer = section == 1;

            if (type == mdns_type::opt && !answer) {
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
                continue;
            }
            if (type == mdns_type::ptr) {
                if (!answer) continue;
                mdns_answer a{std::move(owner), type, ttl, {}};
                std::size_t t = data;
                if (read_name(d, len, t, len, a.target) == name_end::refused) return refuse_logged();
                if (!a.target.empty() && room(1, append_cost(answers, a))) append(answers, std::move(a), bytes);
                continue;
            }

            // The answer entry (answers section only) and the record's data
            // entry go in together or not at all.
            mdns_answer entry{answer ? owner : mdns_name{}, type, ttl, {}};
            const std::size_t entry_cost = answer ? append_cost(answers, entry) : 0;
            const std::size_t entry_count = answer ? 1 : 0;
            auto keep = [&](auto& list, auto&& item) {
                if (!room(entry_count + 1, entry_cost + append_cost(list, item))) return;
                if (answer) append(answers, std::move(entry), bytes);
                append(list, std::move(item), bytes);
            };
            if (type == mdns_type::a) {
                if (rdlen >= 4) keep(addresses, mdns_address{std::move(owner), be32(p)});
                else if (answer && room(1, entry_cost)) append(answers, std::move(entry), bytes);
            } else if (type == mdns_type::srv) {
                if (owner.empty() || rdlen < 6) continue;
                mdns_service s{std::move(owner), be16(p + 4), {}};
                std::size_t t = data + 6;
                if (read_name(d, len, t, len, s.target) == name_end::refused) return refuse_logged();
                keep(services, std::move(s));
            } else if (type == mdns_type::txt) {
                if (owner.empty()) continue;
                keep(texts, mdns_text{std::move(owner), read_strings(p, rdlen)});
            } else if (answer && room(1, entry_cost)) {
                append(answers, std::move(entry), bytes);
            }
        }
    }
    return mdns_parse::complete;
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
    std::size_t bytes = byte_size();
    return merge(fresh, now, bytes, max_message_bytes);
}

bool mdns_message::merge(const mdns_message& fresh, uint32_t now, std::size_t& bytes, std::size_t byte_limit)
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
            mdns_answer na = a;
            mdns_service ns = s;
            mdns_address nad = fresh.addresses[adi];
            mdns_text nt = fresh.texts[ti];
            const std::size_t new_heap = heap_of(na) + heap_of(ns) + heap_of(nad) + heap_of(nt);
            if (cai != npos && cadi != npos && cti != npos) {
                const std::size_t old_heap =
                    heap_of(answers[cai]) + heap_of(services[csi]) + heap_of(addresses[cadi]) + heap_of(texts[cti]);
                if (bytes - old_heap + new_heap > byte_limit) return changed;
                answers[cai] = std::move(na);
                services[csi] = std::move(ns);
                addresses[cadi] = std::move(nad);
                texts[cti] = std::move(nt);
                bytes = bytes - old_heap + new_heap;
                received = now;
                changed = true;
                continue;
            }
            const std::size_t growth = vector_growth_bytes(answers) + vector_growth_bytes(services) +
                                       vector_growth_bytes(addresses) + vector_growth_bytes(texts);
            if (record_count() + 4 > max_message_records || bytes + growth + new_heap > byte_limit) return changed;
            append(answers, std::move(na), bytes);
            append(services, std::move(ns), bytes);
            append(addresses, std::move(nad), bytes);
            append(texts, std::move(nt), bytes);
            received = now;
            return true;
        }
        if (a.ttl <= 1) {
            const std::size_t c = find_zav_ptr(answers, npos, s_label);
            if (c != npos && replace_within(answers[c], a, bytes, byte_limit)) changed = true;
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
