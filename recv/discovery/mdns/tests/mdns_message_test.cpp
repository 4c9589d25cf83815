// Parsing of received datagrams, the record walk and the packet builder.
#include "recv/discovery/mdns/mdns_message.h"
#include "recv/discovery/mdns/mdns_packet.h"
#include "recv/discovery/mdns/tests/rfc_decoder.h"
#include "recv/discovery/mdns/tests/wire.h"
#include "runtime/log/log.h"

#include <gtest/gtest.h>

namespace Zurudezave::ZAV::Zivurav {
namespace {

const mdns_name service{"_zav", "_tcp", "local"};

mdns_message parsed(const wire::bytes& w, bool* ok = nullptr)
{
    mdns_message m;
    const bool r = m.parse(w.b.data(), w.size()) == mdns_parse::complete;
    if (ok) *ok = r;
    return m;
}

TEST(mdns_message, every_record_type_and_the_identity_round_trip)
{
    wire::bytes m = wire::header(0, 0x8400, 1, 4, 1, 3);
    m.name({"_zav", "_tcp", "local"}).u16(12).u16(0x8001);
    const wire::bytes inst = wire::labels({"CAM (1)", "_zav", "_tcp", "local"});
    wire::record(m, wire::labels({"_zav", "_tcp", "local"}), 12, 1, 120, inst);
    wire::record(m, inst, 33, 0x8001, 120, wire::srv_data(5961, {"host-a", "local"}));
    wire::record(m, inst, 16, 0x8001, 120, wire::txt_data({"n=Studio A", "routing", ""}));
    wire::record(m, wire::labels({"host-a", "local"}), 1, 0x8001, 120, wire::a_data(0x0A000005));
    // Authority records are read past and not kept.
    wire::record(m, wire::labels({"x", "local"}), 1, 1, 1, wire::a_data(0x01020304));
    // Additional: an A and an SRV of a second host, and the identity option.
    wire::record(m, wire::labels({"host-b", "local"}), 1, 1, 10, wire::a_data(0x0A000006));
    wire::record(m, wire::labels({"B", "_zav", "_tcp", "local"}), 33, 1, 10, wire::srv_data(7, {"host-b", "local"}));
    wire::bytes opt;
    opt.u16(3).u16(2).u16(0xABCD);  // another option first, skipped
    opt.u16(5960).u16(16).u32(0x01020304).u32(0x05060708).u32(0x99AABBCC).u32(0xDDEEFF00);
    m.u8(0).u16(41).u16(512).u32(0).u16(uint16_t(opt.size())).raw(opt.b);

    bool ok = false;
    const mdns_message r = parsed(m, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(r.flags, 0x8400);
    ASSERT_EQ(r.questions.size(), 1u);
    EXPECT_EQ(r.questions[0].name, service);
    EXPECT_EQ(r.questions[0].klass, 0x8001) << "the class is kept as on the wire";
    ASSERT_EQ(r.answers.size(), 4u) << "additional records add no answers";
    EXPECT_EQ(r.answers[0].target, (mdns_name{"CAM (1)", "_zav", "_tcp", "local"}));
    EXPECT_EQ(r.answers[0].ttl, 120u);
    ASSERT_EQ(r.services.size(), 2u);
    EXPECT_EQ(r.services[0].port, 5961);
    EXPECT_EQ(r.services[0].target, (mdns_name{"host-a", "local"}));
    EXPECT_EQ(r.services[1].port, 7);
    ASSERT_EQ(r.addresses.size(), 2u);
    EXPECT_EQ(r.addresses[0].ipv4, 0x0A000005u);
    EXPECT_EQ(r.addresses[1].ipv4, 0x0A000006u);
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_EQ(r.texts[0].strings, (std::vector<std::string>{"n=Studio A", "routing"}))
        << "a zero-length string ends the list";
    EXPECT_EQ(r.identity[0], 0x0102030405060708ull);
    EXPECT_EQ(r.identity[1], 0x99AABBCCDDEEFF00ull);
    EXPECT_TRUE(r.is_service_response());
    EXPECT_NE(r.received, 0u);
}

TEST(mdns_message, compressed_names_equal_plain_ones_and_case_matters)
{
    wire::bytes m = wire::header(0, 0, 3, 0, 0, 0);
    m.name({"_zav", "_tcp", "local"}).u16(12).u16(1);        // at 12
    m.name_ptr({"Inst"}, 12).u16(12).u16(1);                  // label + pointer
    m.name({"_ZAV", "_tcp", "local"}).u16(12).u16(1);        // other case
    const mdns_message r = parsed(m);
    ASSERT_EQ(r.questions.size(), 3u);
    EXPECT_EQ(r.questions[1].name, (mdns_name{"Inst", "_zav", "_tcp", "local"}));
    EXPECT_TRUE(labels_equal(r.questions[0].name, service));
    EXPECT_FALSE(labels_equal(r.questions[2].name, service));
}

TEST(mdns_message, pointer_chains_and_loops_stop_without_failing_the_datagram)
{
    // Question 0 is "end"; question k is the label "l<k>" and a pointer to
    // question k-1, so reading it follows k pointers. Then a question that
    // points at itself, then an A answer that must still be read.
    const int chain = 20;
    wire::bytes m = wire::header(0, 0x8400, chain + 2, 1, 0, 0);
    std::vector<uint16_t> at{uint16_t(m.size())};
    m.name({"end"}).u16(1).u16(1);
    for (int k = 1; k <= chain; ++k) {
        const uint16_t here = uint16_t(m.size());
        m.name_ptr({"l" + std::to_string(k)}, at.back()).u16(1).u16(1);
        at.push_back(here);
    }
    m.u16(uint16_t(0xC000 | m.size())).u16(1).u16(1);
    wire::record(m, wire::labels({"h", "local"}), 1, 1, 120, wire::a_data(42));

    bool ok = false;
    const mdns_message r = parsed(m, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(r.questions.size(), std::size_t(chain + 2));
    EXPECT_EQ(r.questions[16].name.size(), 17u) << "16 levels reach \"end\"";
    EXPECT_EQ(r.questions[16].name.back(), "end");
    EXPECT_EQ(r.questions[17].name.size(), 17u) << "the 17th level is not followed";
    EXPECT_EQ(r.questions[17].name.back(), "l1");
    EXPECT_TRUE(r.questions[chain + 1].name.empty()) << "a pointer loop ends the name";
    ASSERT_EQ(r.addresses.size(), 1u);
    EXPECT_EQ(r.addresses[0].ipv4, 42u);
}

TEST(mdns_message, cut_off_datagrams_keep_what_was_parsed_and_never_read_outside)
{
    const wire::bytes full = wire::announcement("Inst", "host", 0x0A000001, 5961, 120, {"n=x"});
    for (std::size_t len = 0; len <= full.size(); ++len) {
        // An exact-size heap copy lets the address checker see any read past it.
        std::vector<uint8_t> cut(full.b.begin(), full.b.begin() + std::ptrdiff_t(len));
        mdns_message m;
        const bool ok = m.parse(cut.data(), cut.size()) == mdns_parse::complete;
        if (len == full.size()) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(m.services.size(), 1u);
        } else {
            // Cut at a record boundary the datagram simply ends early;
            // cut inside one, that record is dropped.
            EXPECT_LE(m.services.size(), 1u) << len;
            if (len == 12) {
                EXPECT_TRUE(m.answers.empty());
            }
        }
        EXPECT_LE(m.answers.size(), 4u);
        (void)ok;
    }
    // A record whose data length runs past the datagram ends the parse; the
    // records before it stay.
    wire::bytes w = wire::header(0, 0x8400, 0, 2, 0, 0);
    wire::record(w, wire::labels({"h", "local"}), 1, 1, 120, wire::a_data(7));
    w.raw(wire::labels({"h2", "local"}).b).u16(1).u16(1).u32(120).u16(400).u32(8);
    bool ok = true;
    const mdns_message r = parsed(w, &ok);
    EXPECT_FALSE(ok);
    ASSERT_EQ(r.addresses.size(), 1u);
    EXPECT_EQ(r.addresses[0].ipv4, 7u);
}

TEST(mdns_message, malformed_records_are_dropped)
{
    wire::bytes w = wire::header(0, 0x8400, 0, 4, 0, 0);
    wire::record(w, wire::labels({"_zav", "_tcp", "local"}), 12, 1, 120, wire::labels({}));  // PTR, no target
    wire::record(w, wire::labels({}), 33, 1, 120, wire::srv_data(1, {"h"}));                 // SRV, no owner
    wire::record(w, wire::labels({}), 16, 1, 120, wire::txt_data({"a"}));                    // TXT, no owner
    wire::bytes txt;
    txt.u8(2).raw({'o', 'k'}).u8(9).raw({'s', 'h', 'o', 'r', 't'});  // the second string runs past its data
    wire::record(w, wire::labels({"T"}), 16, 1, 120, txt);
    const mdns_message r = parsed(w);
    EXPECT_TRUE(r.services.empty());
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_EQ(r.texts[0].strings, std::vector<std::string>{"ok"});
    EXPECT_EQ(r.answers.size(), 1u) << "only the TXT answer entry stays";
}

TEST(mdns_message, continuation_datagrams_stop_growing_a_message_at_its_bound)
{
    std::vector<std::string> lines;
    set_log_sink([&](const char* line) { lines.emplace_back(line); });
    wire::bytes w = wire::header(0, 0x0200, 0, 500, 0, 0);
    for (int i = 0; i < 500; ++i) wire::record(w, wire::labels({"h"}), 1, 1, 120, wire::a_data(uint32_t(i)));
    mdns_message m;
    for (int i = 0; i < 12; ++i) m.parse(w.b.data(), w.size());
    set_log_sink(nullptr);
    EXPECT_EQ(m.record_count(), max_message_records);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("too many records"), std::string::npos);
}

TEST(mdns_message, header_checks)
{
    struct row {
        uint16_t id, flags, qd, an, ns, ar;
        bool ok;
    } rows[] = {
        {0, 0x0000, 1, 0, 0, 0, true},     // query
        {0, 0x8400, 0, 1, 0, 0, true},     // authoritative response
        {0, 0x8000, 0, 1, 0, 0, false},    // response without AA
        {1, 0x8400, 0, 1, 0, 0, false},    // non-zero identifier
        {0, 0x0000, 0, 0, 0, 0, false},    // no records
        {0, 0x8400, 0, 511, 0, 0, true},
        {0, 0x8400, 0, 512, 0, 0, false},  // count of 512
        {0, 0x0000, 0, 0, 0, 600, false},
    };
    for (const row& r : rows) {
        wire::bytes h = wire::header(r.id, r.flags, r.qd, r.an, r.ns, r.ar);
        h.u8(0);
        EXPECT_EQ(mdns_header_acceptable(h.b.data(), h.size()), r.ok) << r.id << " " << r.flags << " " << r.an;
    }
    const wire::bytes bare = wire::header(0, 0, 1, 0, 0, 0);
    EXPECT_FALSE(mdns_header_acceptable(bare.b.data(), bare.size())) << "12 bytes are not enough";
}

TEST(mdns_message, record_walk_finds_instances_and_goodbyes)
{
    // SRV and A in the additional section still give a record.
    const mdns_message add = parsed(wire::announcement("Inst", "host", 0x0A000001, 5961, 120, {}, true));
    const auto recs = add.service_records(service, 1000);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].name, (mdns_name{"Inst", "_zav", "_tcp", "local"}));
    EXPECT_EQ(recs[0].ipv4, 0x0A000001u);
    EXPECT_EQ(recs[0].port, 5961);
    EXPECT_EQ(recs[0].alive, 1);
    EXPECT_EQ(recs[0].expiry, 1000u + 120000u);

    // A goodbye with SRV and A is a record that is not alive.
    std::vector<mdns_name> goodbyes;
    const auto dead = parsed(wire::announcement("Inst", "host", 0x0A000001, 5961, 0, {})).service_records(service, 5, &goodbyes);
    ASSERT_EQ(dead.size(), 1u);
    EXPECT_EQ(dead[0].alive, 0);
    EXPECT_TRUE(goodbyes.empty());

    // A bare goodbye PTR lands in the goodbye list; so does one whose address
    // is the broadcast address.
    wire::bytes g = wire::header(0, 0x8400, 0, 1, 0, 0);
    wire::record(g, wire::labels({"_zav", "_tcp", "local"}), 12, 1, 1, wire::labels({"Gone", "_zav", "_tcp", "local"}));
    EXPECT_TRUE(parsed(g).service_records(service, 5, &goodbyes).empty());
    const auto bc = parsed(wire::announcement("Bc", "h", 0xFFFFFFFF, 1, 0, {})).service_records(service, 5, &goodbyes);
    EXPECT_TRUE(bc.empty());
    ASSERT_EQ(goodbyes.size(), 2u);
    EXPECT_EQ(goodbyes[0].front(), "Gone");
    EXPECT_EQ(goodbyes[1].front(), "Bc");

    const mdns_message t = parsed(wire::announcement("Inst", "host", 1, 2, 120, {"n=Studio A", "groups=a"}));
    EXPECT_EQ(t.txt_of({"Inst", "_zav", "_tcp", "local"}), (std::vector<std::string>{"n=Studio A", "groups=a"}));
    EXPECT_TRUE(t.txt_of({"inst", "_zav", "_tcp", "local"}).empty());
}

TEST(mdns_packet, query_with_known_answer_and_identity_decodes_by_the_rfc)
{
    mdns_packet p;
    p.set_header(0, 0);
    p.add_question(service, 12, 1);
    const mdns_name inst{"CAM 1", "_zav", "_tcp", "local"};
    p.add_ptr_answer(service, 99, inst);
    p.add_identity(0x1122334455667788ull, 0x99AABBCCDDEEFF00ull);
    ASSERT_FALSE(p.overflowed());
    const std::vector<uint8_t> bytes(p.data(), p.data() + p.length());

    // The instance name after the service name: its own label, then a
    // pointer to the service name at offset 12.
    const std::size_t answer_target = 12 + 5 + 5 + 7 + 4 + 2 + 2 + 2 + 4 + 2;  // question, owner ptr, fields
    ASSERT_GT(bytes.size(), answer_target + 8);
    EXPECT_EQ(bytes[answer_target], 5);
    EXPECT_EQ(std::string(bytes.begin() + answer_target + 1, bytes.begin() + answer_target + 6), "CAM 1");
    EXPECT_EQ(bytes[answer_target + 6], 0xC0);
    EXPECT_EQ(bytes[answer_target + 7], 12);

    const auto m = rfc::decode(bytes);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->used_pointer);
    ASSERT_EQ(m->questions.size(), 1u);
    EXPECT_EQ(m->questions[0].name, service);
    EXPECT_EQ(m->questions[0].type, 12);
    ASSERT_EQ(m->answers.size(), 1u);
    EXPECT_EQ(m->answers[0].name, service);
    EXPECT_EQ(m->answers[0].ptr_target, inst);
    EXPECT_EQ(m->answers[0].ttl, 99u);
    ASSERT_EQ(m->additional.size(), 1u);
    const rfc::record& opt = m->additional[0];
    EXPECT_TRUE(opt.name.empty());
    EXPECT_EQ(opt.type, 41);
    EXPECT_EQ(opt.klass, 512);
    ASSERT_EQ(opt.rdata.size(), 20u);
    EXPECT_EQ(opt.rdata[0] << 8 | opt.rdata[1], 5960);
    EXPECT_EQ(opt.rdata[2] << 8 | opt.rdata[3], 16);

    // And back through the engine's parser.
    mdns_message back;
    ASSERT_EQ(back.parse(bytes.data(), bytes.size()), mdns_parse::complete);
    EXPECT_EQ(back.identity[0], 0x1122334455667788ull);
    EXPECT_EQ(back.identity[1], 0x99AABBCCDDEEFF00ull);
    ASSERT_EQ(back.answers.size(), 1u);
    EXPECT_EQ(back.answers[0].target, inst);
}

TEST(mdns_packet, writes_that_do_not_fit_mark_the_packet)
{
    mdns_packet p;
    p.set_header(0, 0);
    // Distinct long names, so that compression cannot shrink them.
    for (int i = 0; i < 1000 && !p.overflowed(); ++i) {
        const std::string tag = std::to_string(i);
        p.add_ptr_answer({"n" + tag}, 1, {tag + std::string(60, 'x'), tag + std::string(60, 'y')});
    }
    EXPECT_TRUE(p.overflowed());
    EXPECT_LE(p.length(), mdns_packet::capacity);
    EXPECT_FALSE(p.send_to(-1, 0, 5353));
}

}  // namespace
}  // namespace Zurudezave::ZAV::Zivurav
