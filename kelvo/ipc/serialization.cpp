/*
 * Collects the states of named models, writes them into one blob and publishes a blob's records
 * back to the models. Saving pulls each state from its model just before writing it. Restoring
 * goes in stages: the whole blob is parsed, missing states are created, and only then is each
 * record set into its state and committed. The set owns its states through raw pointers and
 * deletes them with itself.
 */
#include "kelvo/ipc/serialization.h"

#include "platform/debug/debugger_output.h"

#include <cstdio>
#include <cstring>

namespace Kelvo::Zuzuzerodured4 {

namespace {

uint32_t read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
}

void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Where wchar_t has 32 bits, a character above 0xFFFF is split into a surrogate pair: 0x1F600
// becomes 0xD83D, 0xDE00. Smaller values pass unchanged.
std::vector<uint16_t> utf16_of(const std::wstring& s)
{
    std::vector<uint16_t> units;
    for (wchar_t c : s) {
        const uint32_t u = uint32_t(c);
        if (u >= 0x10000) {
            units.push_back(uint16_t(0xD800 + ((u - 0x10000) >> 10)));
            units.push_back(uint16_t(0xDC00 + ((u - 0x10000) & 0x3FF)));
        } else {
            units.push_back(uint16_t(u));
        }
    }
    return units;
}

std::string narrow(const std::wstring& s)
{
    std::string out;
    for (wchar_t c : s) out.push_back(uint32_t(c) < 0x80 ? char(c) : '?');
    return out;
}

}  // namespace

bool serialization::serializer::state_copy(uint8_t* bytes, unsigned n) const
{
    // The size must match exactly, so a partial state is never copied. Zero bytes skip the copy,
    // since the vector's pointer may then be null.
    if (n != m_bytes.size()) return false;
    if (n) std::memcpy(bytes, m_bytes.data(), n);
    return true;
}

serialization::serializer_state::serializer_state(const std::wstring& name)
    : state_data<serializer>(implementation::model_view_cross_process_cache::get_cache().get_server(name), this),
      m_name(name)
{
    sync_from_model();
}

serialization::~serialization()
{
    for (auto* s : m_states) delete s;
}

serialization::serializer_state* serialization::find(const std::wstring& name) const
{
    for (auto* s : m_states)
        if (s->name() == name) return s;
    return nullptr;
}

// Does not look for a name already in the set; restoring calls find first to keep from adding it
// twice.
bool serialization::operator+=(const std::wstring& name)
{
    if (m_states.size() >= max_states) return false;
    auto* s = new serializer_state(name);
    if (s->error()) {
        delete s;
        return false;
    }
    m_states.push_back(s);
    return true;
}

bool serialization::operator()(std::vector<uint8_t>& out) const
{
    out.clear();
    put32(out, magic);
    for (auto* s : m_states) {
        s->sync_from_model();
        for (uint16_t u : utf16_of(s->name())) put16(out, u);
        put16(out, 0);
        put32(out, s->state_size());
        out.insert(out.end(), s->bytes().begin(), s->bytes().end());
    }
    return true;
}

bool serialization::parse(const uint8_t* blob, size_t length, std::vector<record>& out)
{
    out.clear();
    if (!blob || length < 4 || read32(blob) != magic) return false;
    size_t at = 4;
    while (at < length) {
        if (out.size() >= max_states) return false;
        std::wstring name;
        for (;;) {
            // The position never passes the length, so this subtraction cannot wrap; it makes sure
            // a whole 16-bit unit is left.
            if (length - at < 2) return false;
            const uint32_t u = uint32_t(blob[at]) | uint32_t(blob[at + 1]) << 8;
            at += 2;
            if (u == 0) break;
            if (name.size() >= max_name_length) return false;
            if (u >= 0xD800 && u < 0xDC00) {
                if (length - at < 2) return false;
                const uint32_t low = uint32_t(blob[at]) | uint32_t(blob[at + 1]) << 8;
                if (low < 0xDC00 || low >= 0xE000) return false;
                at += 2;
                name.push_back(wchar_t(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)));
            } else if (u >= 0xDC00 && u < 0xE000) {
                return false;
            } else {
                name.push_back(wchar_t(u));
            }
        }
        if (name.empty() || length - at < 4) return false;
        const uint32_t size = read32(blob + at);
        at += 4;
        if (size > length - at) return false;
        // The record points into the blob instead of copying it, so the blob must outlive the
        // records.
        out.push_back({std::move(name), blob + at, size});
        at += size;
    }
    return true;
}

bool serialization::operator=(const std::vector<uint8_t>& in)
{
    std::vector<record> records;
    if (!parse(in.data(), in.size(), records)) return false;
    // The states the blob needs, made before anything is published.
    size_t missing = 0;
    // A new name counts once however often the blob repeats it: with A held, records A, B, B give
    // one missing.
    for (size_t i = 0; i < records.size(); ++i) {
        bool seen = find(records[i].name) != nullptr;
        for (size_t j = 0; j < i && !seen; ++j) seen = records[j].name == records[i].name;
        if (!seen) ++missing;
    }
    // Checked before any state is added: 254 held and 3 missing would make 257, over the limit of
    // 256.
    if (m_states.size() + missing > max_states) return false;
    for (const record& r : records) {
        if (find(r.name)) continue;
        if (!(*this += r.name)) return false;
    }
    // Publishing follows blob order, so for a repeated name the last record is committed last.
    for (const record& r : records) {
        char line[300];
        std::snprintf(line, sizeof line, "%s, size=%u\n", narrow(r.name).c_str(), r.size);
        platform::debugger_output(line);
        serializer_state* s = find(r.name);
        s->state_set(r.bytes, r.size);
        s->commit_to_model();
    }
    return true;
}

serialization::operator bool() const
{
    for (auto* s : m_states)
        if (s->moved_on()) return true;
    return false;
}

}  // namespace Kelvo::Zuzuzerodured4
