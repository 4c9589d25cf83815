/*
 * Applies the XML documents of one discovery server to a bounded in-memory list of sources. Each
 * text is checked for nesting, parsed from a private copy, and then, under the exclusive list
 * lock, either rebuilds the whole list or adds, replaces or removes one entry by name. A running
 * byte total changes together with the list, so the size limit is tested without recounting. The
 * callback runs only after the lock is released, which lets it read the list itself.
 */
#include "recv/discovery/tdns/tdns_query.h"

#include "recv/discovery/tdns/xml_text.h"
#include "runtime/log/log.h"
#include "runtime/util/xml_check.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

namespace Zurudezave::ZAV::tDNS {

namespace {

using Zivurav::leading_int32;
using Zivurav::name_equals_nocase;
using Zivurav::text_of;
using node = rapidxml::xml_node<>;

// Both failures make the caller stop: abandon means an address or port that does not parse,
// too_large means too many groups. Only too_large is logged.
enum class read_result { ok, abandon, too_large };

// One "source" element. An empty result (no name) is not stored.
read_result read_source(const node* element, discovery_source& out)
{
    // The caller reuses one object for a whole message, so without this reset the groups of one
    // source would carry over into the next.
    out = discovery_source{};
    if (!element || element->type() != rapidxml::node_element || !name_equals_nocase(element, "source"))
        return read_result::ok;
    if (const std::string_view name = text_of(element->first_node("name")); !name.empty()) out.name = name;
    // A missing or empty address is accepted and leaves the default; only text that is present and
    // does not parse abandons the source.
    if (const std::string_view text = text_of(element->first_node("address")); !text.empty()) {
        std::error_code error;
        out.address = asio::ip::make_address(std::string(text), error);
        if (error) return read_result::abandon;
    }
    if (const std::string_view text = text_of(element->first_node("port")); !text.empty()) {
        long long value = 0;
        if (!leading_int32(text, value)) return read_result::abandon;
        // The casts keep the low 16 bits, so 65541 gives 5.
        out.port = static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(value)));
    }
    if (const node* groups = element->first_node("groups")) {
        for (const node* g = groups->first_node("group"); g; g = g->next_sibling("group")) {
            const std::string_view text = text_of(g);
            if (text.empty()) continue;
            // Tested before adding: 256 groups pass and a 257th non-empty one fails. Empty groups
            // are skipped above and do not count.
            if (out.groups.size() == client::query::max_groups) return read_result::too_large;
            out.groups.emplace_back(text);
        }
    }
    if (const std::string_view text = text_of(element->first_node("metadata")); !text.empty()) out.metadata = text;
    return read_result::ok;
}

// Source names match exactly, case included, unlike the root element names. Gives end() when there
// is no match.
std::vector<discovery_source>::iterator first_named(std::vector<discovery_source>& list, const std::string& name)
{
    return std::find_if(list.begin(), list.end(), [&](const discovery_source& s) { return s.name == name; });
}

}  // namespace

// Counts string sizes, not capacities, so a source gives the same number when it is removed as
// when it was added. The running total relies on that.
size_t client::query::bytes_of(const discovery_source& source)
{
    size_t bytes = sizeof(discovery_source) + source.name.size() + source.metadata.size();
    for (const std::string& g : source.groups) bytes += sizeof(std::string) + g.size();
    return bytes;
}

client::query::~query()
{
    // The client goes first: its thread may still be applying a document.
    client_.reset();
}

void client::query::set_client(std::unique_ptr<client> c)
{
    client_.reset();
    client_ = std::move(c);
}

// Copies under a shared lock, so the caller can use the result without holding anything.
std::vector<discovery_source> client::query::snapshot() const
{
    std::shared_lock guard(lock_);
    return sources_;
}

void client::query::on_text(const char* text)
{
    // Nesting is checked first: the parser recurses once per level.
    if (!text || !Zivurav::is_well_formed_xml(text)) return;
    // The parser writes into its input and its nodes point there, so the copy includes the NUL and
    // is declared before the document, to outlive it.
    std::vector<char> copy(text, text + std::strlen(text) + 1);
    rapidxml::xml_document<> document;
    try {
        document.parse<0>(copy.data());
    } catch (const std::exception&) {
        return;
    }
    const node* root = document.first_node();
    if (!root) return;

    // Stays true for a root element that matches none of the branches below, so such a document
    // still notifies.
    bool notify = true;
    {
        std::unique_lock guard(lock_);
        discovery_source source;
        if (name_equals_nocase(root, "sources")) {
            size_t count = 0;
            // Counting comes before clearing, so a message with too many sources leaves the old
            // list whole.
            for (const node* s = root->first_node("source"); s; s = s->next_sibling("source")) ++count;
            if (count > max_sources) {
                Zivurav::log_printf("tdns", "sources message with %zu sources dropped (at most %zu)", count, max_sources);
                return;
            }
            // The old list is gone from here on: if a later source fails, the ones read before it
            // stay and no notification is sent.
            sources_.clear();
            bytes_ = 0;
            for (const node* s = root->first_node("source"); s && notify; s = s->next_sibling("source")) {
                const read_result r = read_source(s, source);
                if (r == read_result::too_large)
                    Zivurav::log_printf("tdns", "source with more than %zu groups: rest of message dropped", max_groups);
                if (r != read_result::ok) {
                    notify = false;
                } else if (!source.name.empty()) {
                    // Measured before the move below, which may empty the strings.
                    const size_t bytes = bytes_of(source);
                    if (bytes_ + bytes > max_bytes) {
                        Zivurav::log_printf("tdns", "sources message holds more than %zu bytes: rest of message dropped",
                                            max_bytes);
                        notify = false;
                    } else {
                        bytes_ += bytes;
                        sources_.push_back(std::move(source));
                    }
                }
            }
        } else if (name_equals_nocase(root, "add_source") || name_equals_nocase(root, "remove_source")) {
            const bool add = name_equals_nocase(root, "add_source");
            const read_result r = read_source(root->first_node("source"), source);
            if (r == read_result::too_large)
                Zivurav::log_printf("tdns", "source with more than %zu groups dropped", max_groups);
            if (r != read_result::ok) {
                notify = false;
            } else if (!source.name.empty()) {
                // A replaced source makes room for its successor; one that
                // does not fit leaves the list as it was.
                const auto old = first_named(sources_, source.name);
                const size_t old_bytes = old == sources_.end() ? 0 : bytes_of(*old);
                // Zero for a removal, so one formula serves both cases: with 1000 bytes held and
                // an old entry of 200, a new one of 300 gives 1100 and a removal gives 800. The
                // total already includes the old entry, so the subtraction cannot wrap.
                const size_t bytes = add ? bytes_of(source) : 0;
                // The count matters only for a new name, since a replacement does not lengthen the
                // list.
                if (add && old == sources_.end() && sources_.size() >= max_sources) {
                    Zivurav::log_printf("tdns", "add_source dropped: list holds %zu sources", max_sources);
                    notify = false;
                } else if (bytes_ - old_bytes + bytes > max_bytes) {
                    Zivurav::log_printf("tdns", "add_source dropped: list would hold more than %zu bytes", max_bytes);
                    notify = false;
                } else {
                    // Erasing invalidates the iterator, so its size was taken earlier. A replaced
                    // source moves to the end of the list; removing an unknown name changes
                    // nothing but still notifies.
                    if (old != sources_.end()) sources_.erase(old);
                    bytes_ = bytes_ - old_bytes + bytes;
                    if (add) sources_.push_back(std::move(source));
                }
            }
        }
    }
    if (notify && notify_) notify_();
}

}  // namespace Zurudezave::ZAV::tDNS
