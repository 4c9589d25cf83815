// What hostile datagrams can make the engine hold: names at and past their
// bounds, and the byte bounds of a message, of assembly, of the response
// cache and of the datagram queue, checked against the heap itself.
#include "recv/discovery/mdns/datagram_queue.h"
#include "recv/discovery/mdns/mdns_clock.h"
#include "recv/discovery/mdns/message_assembly.h"
#include "recv/discovery/mdns/response_cache.h"
#include "recv/discovery/mdns/tests/crafted.h"
#include "recv/discovery/mdns/tests/heap_counter.h"
#include "recv/discovery/mdns/tests/wire.h"
#include "runtime/log/log.h"

#include <gtest/gtest.h>

#include <memory>

namespace Zurudezave::ZAV::Zivurav {
namespace {

// A question whose name is the given raw bytes, then an A answer that shows
// whether parsing went on.
wire::bytes question_of(const std::vector<uint8_t>& name)
{
    // The answer is well-formed, so whether it ends up in the message depends only on how the
    // question before it was taken.
    wire::bytes m = wire::header(0, 0, 1, 1, 0, 0);
    // The name goes in as it stands: the caller supplies the closing zero byte or pointer, or type
    // and class would be read as part of the name.
    m.raw(name).u16(12).u16(1);
    wire::record(m, wire::labels({"h", "local"}), 1, 1, 120, wire::a_data(1));
    return m;
}

// Length-prefixed labels of 'x' without the closing zero, so that a caller can end the name with a
// root byte or with a pointer. Each label takes its size plus one byte: {63, 63, 63, 61} gives 3 *
// 64 + 62 = 254 bytes.
std::vector<uint8_t> label_run(std::initializer_list<std::size_t> sizes)
{
    std::vector<uint8_t> n;
    for (std::size_t s : sizes) {
        // Sizes from 64 to 191 set one of the top two bits of the length byte, but not both; from
        // 192 on the byte would read as a compression pointer instead of a label.
        n.push_back(uint8_t(s));
        n.insert(n.end(), s, 'x');
    }
    return n;
}

TEST(mdns_names, labels_over_63_bytes_and_names_over_255_are_refused)
{
    auto terminated = [](std::vector<uint8_t> n) {
        // The root byte counts towards the 255: the 254 bytes of {63, 63, 63, 61} become exactly
        // 255, and one more 'x' makes 256.
        n.push_back(0);
        return n;
    };
    struct row {
        const char* what;
        std::vector<uint8_t> name;
        mdns_parse result;
    } rows[] = {
        {"a 63-byte label", terminated(label_run({63})), mdns_parse::complete},
        {"a 64-byte label", terminated(label_run({64})), mdns_parse::refused},
        {"a 191-byte label", terminated(label_run({191})), mdns_parse::refused},
        {"255 wire bytes", terminated(label_run({63, 63, 63, 61})), mdns_parse::complete},
        {"256 wire bytes", terminated(label_run({63, 63, 63, 62})), mdns_parse::refused},
    };
    for (const row& r : rows) {
        mdns_message m;
        EXPECT_EQ(m.parse(question_of(r.name).b.data(), question_of(r.name).size()), r.result) << r.what;
        if (r.result == mdns_parse::complete) {
            ASSERT_EQ(m.questions.size(), 1u) << r.what;
            // The wire length takes in the length bytes and the root, so it equals the raw bytes
            // put in: 65 for the single 63-byte label.
            EXPECT_EQ(name_wire_length(m.questions[0].name), r.name.size()) << r.what;
            EXPECT_EQ(m.addresses.size(), 1u) << r.what;
        } else {
            // Neither the question nor the valid answer behind it may remain.
            EXPECT_EQ(m.record_count(), 0u) << r.what;
        }
    }

    // Spread over pointers: a 200-byte start pointing at a 60-byte name, and
    // one label pointing back at itself, which re-reads it until it is long.
    wire::bytes spread = wire::header(0, 0, 2, 0, 0, 0);
    // Offset of the first question's name, counted from the start of the message as compression
    // pointers are; it is 12, right after the header.
    const uint16_t first = uint16_t(spread.size());
    spread.raw(label_run({59})).u8(0).u16(12).u16(1);
    // Three labels of 64 bytes and one of 8 make 200. With the 61 bytes pointed at, root included,
    // the name comes to 261, although neither piece is too long alone.
    spread.raw(label_run({63, 63, 63, 7})).u16(uint16_t(0xC000 | first)).u16(12).u16(1);
    mdns_message m;
    EXPECT_EQ(m.parse(spread.b.data(), spread.size()), mdns_parse::refused);
    wire::bytes loop = wire::header(0, 0, 1, 0, 0, 0);
    // The name starts at offset 12 and its pointer leads back there. Each round adds 21 bytes:
    // twelve rounds make 252, and the thirteenth goes past 255.
    loop.raw(label_run({20})).u16(0xC000 | 12).u16(12).u16(1);
    EXPECT_EQ(m.parse(loop.b.data(), loop.size()), mdns_parse::refused);
}

TEST(mdns_names, a_refused_datagram_leaves_the_message_as_it_was)
{
    const wire::bytes good = wire::announcement("Inst", "host", 0x0A000001, 5961, 120, {"n=x"});
    mdns_message m;
    ASSERT_EQ(m.parse(good.b.data(), good.size()), mdns_parse::complete);
    const std::size_t records = m.record_count(), bytes = m.byte_size();
    for (const wire::bytes& hostile : {crafted::looping_query(), crafted::looping_response()}) {
        // A valid record first, so that the refusal has something to undo.
        wire::bytes w = wire::header(0, 0x0200, 1, 0, 0, 0);
        w.name({"ok", "local"}).u16(1).u16(1);
        // Skips the hostile datagram's own 12-byte header; its records follow the valid question
        // under the new header.
        w.b.insert(w.b.end(), hostile.b.begin() + 12, hostile.b.end());
        // The counts are 16-bit, high byte first: questions at offset 4, one more for the question
        // put in front, and answers at offset 6.
        w.patch16(4, 1 + uint16_t(hostile.b[4] << 8 | hostile.b[5]));
        w.patch16(6, uint16_t(hostile.b[6] << 8 | hostile.b[7]));
        EXPECT_EQ(m.parse(w.b.data(), w.size()), mdns_parse::refused);
        EXPECT_EQ(m.record_count(), records);
        EXPECT_LE(m.byte_size(), bytes);
        EXPECT_EQ(m.flags, 0x8400) << "the header of the refused datagram is not taken";
    }
    ASSERT_EQ(m.parse(good.b.data(), good.size()), mdns_parse::complete);
    // Parsing appends to a message that already has records, so a second good datagram doubles the
    // count, provided the refused ones left nothing behind.
    EXPECT_EQ(m.record_count(), 2 * records);
}

TEST(mdns_message_bytes, the_count_covers_the_heap_and_stops_at_the_bound)
{
    std::vector<std::string> lines;
    // The sink refers to the local list, so it has to be taken out again before the test returns.
    set_log_sink([&](const char* line) { lines.emplace_back(line); });
    const wire::bytes inputs[] = {crafted::costly_query(), crafted::costly_response(),
                                  wire::announcement("Inst", "host", 1, 1, 120, {"n=a longer name than fits inline"})};
    for (const wire::bytes& w : inputs) {
        // Taken before the message is allocated, so that the held bytes include the message object
        // itself as well as what its records own.
        const long long before = heap_counter::live();
        auto m = std::make_unique<mdns_message>();
        // The running count starts from the size of the empty message, and parse carries it on
        // from there.
        std::size_t bytes = m->byte_size();
        m->parse(w.b.data(), w.size(), bytes, max_message_bytes);
        const long long held = heap_counter::live() - before;
        EXPECT_EQ(bytes, m->byte_size()) << "the running count matches a fresh count";
        EXPECT_LE(m->byte_size(), max_message_bytes);
        EXPECT_LE(held, (long long)m->byte_size()) << "nothing held goes uncounted";
        // For a count of 1000 bytes the heap must hold between 750 and 1000: a count far too high
        // would drop records that still fit.
        EXPECT_GE(held, (long long)m->byte_size() * 3 / 4) << "and the count is not far above it";
        const mdns_message copy = *m;
        EXPECT_LE(copy.byte_size(), m->byte_size());
    }
    set_log_sink(nullptr);
    EXPECT_FALSE(lines.empty()) << "the dropped records are logged";
}

// A datagram and its fresh parse, as the engine hands them to assembly.
bool assemble(message_assembly& a, const wire::bytes& w, uint32_t sender)
{
    auto fresh = std::make_unique<mdns_message>();
    fresh->source = sender;
    std::size_t bytes = fresh->byte_size();
    // False stands both for a datagram the parser refused and for one that assembly did not take.
    if (fresh->parse(w.b.data(), w.size(), bytes, max_message_bytes) == mdns_parse::refused) return false;
    return a.add(std::move(fresh), bytes, w.b.data(), w.size());
}

TEST(message_assembly, truncated_queries_stay_within_their_bytes)
{
    set_log_sink([](const char*) {});
    message_assembly a;
    const wire::bytes costly = crafted::costly_query();
    // The truncated query's continuations from one sender; another sender's
    // announcement still has room beside them.
    heap_counter::reset_peak();
    // The assembly object and the costly datagram exist already, so only what is added from here
    // on is measured.
    const long long base = heap_counter::live();
    for (int i = 0; i < 12; ++i) assemble(a, costly, 7);
    EXPECT_EQ(a.size(), 1u);
    EXPECT_LE(a.bytes(), message_assembly::max_source_bytes);
    EXPECT_TRUE(assemble(a, wire::announcement("Cam", "h", 1, 1, 120, {}), 8));
    // The allowance of two messages is for what lives beside the assembly while a datagram is
    // parsed and added, such as the fresh message.
    EXPECT_LE(heap_counter::peak() - base, (long long)(message_assembly::max_source_bytes + 2 * max_message_bytes));

    // Many senders: the total holds.
    for (uint32_t sender = 100; sender < 140; ++sender)
        for (int i = 0; i < 3; ++i) assemble(a, costly, sender);
    EXPECT_LE(a.bytes(), message_assembly::max_bytes);
    EXPECT_LE(heap_counter::live() - base, (long long)message_assembly::max_bytes);
    EXPECT_LE(heap_counter::peak() - base, (long long)(message_assembly::max_bytes + 2 * max_message_bytes));

    // Handed on when old enough; then well-formed traffic is taken again.
    std::size_t handed = 0;
    // Passing a time one second ahead makes each entry older than 150 ms without a sleep.
    a.take_older(mdns_now_ms() + 1000, 150, [&](const mdns_message&) { ++handed; });
    EXPECT_GE(handed, 2u);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.bytes(), 0u);
    ASSERT_TRUE(assemble(a, wire::announcement("Cam", "h", 1, 1, 120, {}), 100));
    a.take_older(mdns_now_ms() + 1000, 150, [&](const mdns_message& m) { EXPECT_EQ(m.services.size(), 1u); });
    set_log_sink(nullptr);
}

mdns_message response(const wire::bytes& w, uint32_t source)
{
    mdns_message m;
    m.source = source;
    m.parse(w.b.data(), w.size());
    return m;
}

TEST(response_cache, costly_responses_stay_within_its_bytes)
{
    set_log_sink([](const char*) {});
    // Read after the sink is set, so that the exact comparison at the end sees only the cache and
    // the messages, which are gone when the block closes.
    const long long base = heap_counter::live();
    {
        response_cache c;
        const mdns_message costly = response(crafted::costly_response(), 7);
        // The cache ignores anything that is not a service response, and then the byte bounds
        // below would hold without testing anything.
        ASSERT_TRUE(costly.is_service_response());
        // The offered message is already on the heap here, so the differences below show the
        // cache's own memory.
        const long long with_message = heap_counter::live();
        for (int i = 0; i < 6; ++i) c.offer(costly, 100);
        EXPECT_LE(c.bytes(), response_cache::max_source_bytes);
        EXPECT_LE(heap_counter::live() - with_message, (long long)c.bytes());

        // Another responder's announcement is still cached and merged.
        EXPECT_TRUE(c.offer(response(wire::announcement("A", "h", 1, 5961, 120, {"n=A"}, true), 8), 100));
        EXPECT_TRUE(c.offer(response(wire::announcement("B", "h", 1, 5962, 120, {"n=B"}, true), 8), 100));
        // One message for responder 7 and one for responder 8, whose two ports were merged; the
        // index below relies on it.
        ASSERT_EQ(c.messages().size(), 2u);
        EXPECT_EQ(c.messages()[1]->services.size(), 2u);

        // A flood from many responders: the total holds.
        for (uint32_t s = 100; s < 140; ++s) c.offer(response(crafted::costly_response(), s), 100);
        EXPECT_LE(c.bytes(), response_cache::max_bytes);
        EXPECT_LE(heap_counter::live() - with_message, (long long)response_cache::max_bytes);
        c.expire(100);
    }
    EXPECT_EQ(heap_counter::live(), base);
    set_log_sink(nullptr);
}

TEST(datagram_queue, holds_at_most_its_bytes)
{
    // A stalled consumer: every slot offered a full-size datagram.
    constexpr std::size_t item = 32768, limit = 8u << 20;
    datagram_queue<int> q(limit);
    // The queue takes a pointer and a stated size, and its byte count follows the stated size, so
    // one int can stand for every datagram.
    int x = 0;
    std::size_t taken = 0;
    for (uint32_t i = 0; i < datagram_queue<int>::slots; ++i) taken += q.enqueue(&x, item) ? 1 : 0;
    // 8 MiB / 32 KiB = 256 datagrams, so the byte limit is what stops the loop as long as there
    // are more slots than that.
    EXPECT_EQ(taken, limit / item);
    EXPECT_EQ(q.bytes(), limit);
    int* out = nullptr;
    ASSERT_TRUE(q.dequeue(out));
    EXPECT_EQ(q.bytes(), limit - item);
    // Exactly one item's room is free: one byte more is refused, and the refusal must not use up
    // room, or the exact fit after it would fail.
    EXPECT_FALSE(q.enqueue(&x, item + 1));
    EXPECT_TRUE(q.enqueue(&x, item));
    while (q.dequeue(out)) {
    }
    EXPECT_EQ(q.bytes(), 0u);
    // Small datagrams are bounded by the slots.
    taken = 0;
    // Ten offers more than there are slots; at 100 bytes each the byte limit would allow 83886, so
    // the slots run out first.
    for (uint32_t i = 0; i < datagram_queue<int>::slots + 10; ++i) taken += q.enqueue(&x, 100) ? 1 : 0;
    EXPECT_EQ(taken, std::size_t(datagram_queue<int>::slots));
}

}  // namespace
}  // namespace Zurudezave::ZAV::Zivurav
