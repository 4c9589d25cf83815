#include "kelvo/ipc/chunk_heap.h"
#include "kelvo/ipc/chunk_holders.h"
#include "kelvo/ipc/memory_block.h"
#include "kelvo/ipc/message.h"
#include "kelvo/ipc/mapped_file.h"
#include "kelvo/ipc/object_names.h"
#include "kelvo/ipc/xml_message.h"
#include "kc3_fixture.h"

#include "platform/named/named_mapping.h"

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <iterator>

using namespace Kelvo::Zuzuzerodured3::implementation;
using kc3_testing::kc3_test;

namespace {

struct block_ref {
    memory_block* b;
    ~block_ref() { b->release(); }
};

}  // namespace

TEST_F(kc3_test, a_fresh_blocks_first_message_lies_at_128_and_a_free_returns_it)
{
    block_ref block{new memory_block(4200, false)};
    ASSERT_FALSE(block.b->error());
    uint8_t* p = block.b->chunk_alloc(message::allocation_size(0), memory_block::lock_wait::none);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p - block.b->view(), 128);
    block.b->chunk_free(p);
    EXPECT_EQ(block.b->chunk_alloc(32, memory_block::lock_wait::wait), p);
    // A second opener of the same id shares the words and does not set it up again.
    block_ref other{new memory_block(4200, true)};
    ASSERT_FALSE(other.b->error());
    EXPECT_EQ(other.b->chunk_alloc(32, memory_block::lock_wait::wait) - other.b->view(), 128 + 96);
    block_ref missing{new memory_block(4201, true)};
    EXPECT_TRUE(missing.b->error());
}

// A block set up here checks references against its map; one set up by a
// build without the map (its record lacks the mark) is checked along the
// tags. Both refuse the same references.
TEST_F(kc3_test, references_are_checked_with_the_map_and_without_it)
{
    // The block an earlier build would set up: the record, and no map.
    platform::named::mapping earlier;
    ASSERT_TRUE(earlier.open(kernel_name(memory_block_name(4202)), memory_block_bytes,
                             platform::named::open_mode::create_or_open));
    auto* w = reinterpret_cast<uint32_t*>(earlier.data());
    chunk_heap(w, block_words).format();
    const uint32_t r = chunk_heap(w, block_words).carve_tail(block_record_words);
    ASSERT_NE(r, 0u);
    w[r + 8 + 1] = 12345;
    w[r + 8 + 2] = record_holders;
    w[r + 8] = block_record_magic;

    for (const uint32_t id : {4200u, 4202u}) {
        block_ref block{new memory_block(id, id == 4202)};
        ASSERT_FALSE(block.b->error());
        const auto offset = [&](const uint8_t* payload) { return uint32_t(payload - block.b->view()); };
        uint8_t* a = block.b->chunk_alloc(message::allocation_size(100), memory_block::lock_wait::wait);
        uint8_t* freed = block.b->chunk_alloc(message::allocation_size(100), memory_block::lock_wait::wait);
        uint8_t* big = block.b->chunk_alloc(message::allocation_size(100000), memory_block::lock_wait::wait);
        ASSERT_TRUE(a && freed && big);
        block.b->chunk_free(freed);
        // A chunk forged inside big's data, its tags whole.
        uint32_t* forged = reinterpret_cast<uint32_t*>(big + 32 * 100);
        std::memset(forged, 0, 16 * 4);
        forged[2] = 16;
        forged[15] = 16;
        struct row {
            const char* what;
            uint32_t offset;
            bool found;
        } rows[] = {
            {"a message", offset(a), true},
            {"a big one", offset(big), true},
            {"freed", offset(freed), false},
            {"inside a message's data", offset(big) + 32 * 50, false},
            {"forged inside a message's data", offset(reinterpret_cast<uint8_t*>(forged)) + 32, false},
            {"free space", offset(big) + 32 * 4000, false},
            {"the record", (block_words - block_record_words + 8) * 4, false},
        };
        const uint64_t refused = refused_references();
        for (const auto& row : rows)
            EXPECT_EQ(block.b->check_reference(row.offset), row.found) << id << ": " << row.what;
        EXPECT_EQ(refused_references() - refused, 5u) << id;
        block.b->chunk_free(a);
        block.b->chunk_free(big);
        EXPECT_FALSE(block.b->check_reference(offset(a))) << id << ": freed since";
    }
}

TEST_F(kc3_test, message_header_references_and_release)
{
    message m(10, message_type_raw);
    ASSERT_FALSE(m.error());
    EXPECT_EQ(m.type(), message_type_raw);
    EXPECT_EQ(m.size(), 10u);
    EXPECT_EQ(m.block_id(), 4096u);
    EXPECT_EQ(m.addr() % 32, 0u);
    EXPECT_EQ(uint64_t(m.addr_64()), uint64_t(4096) << 32 | m.addr());
    EXPECT_EQ(m.ptr(0), m.ptr_raw() + 32);
    EXPECT_TRUE(m.debug_check());
    const unsigned id = m.unique_id();
    message next(0, message_type_xml_extra);
    EXPECT_EQ(next.unique_id(), id + 1);
    const auto refs = [&] { return *reinterpret_cast<int32_t*>(m.ptr_raw() + 8); };
    EXPECT_EQ(refs(), 1);
    m.simulate_send();
    m.simulate_unsend();
    EXPECT_EQ(refs(), 1);
    m.simulate_send();  // as a post would
    {
        message received(m.block_id(), m.addr());
        ASSERT_FALSE(received.error());
        EXPECT_EQ(received.ptr(0), m.ptr(0));
        EXPECT_EQ(received.unique_id(), id);
    }
    EXPECT_EQ(refs(), 1) << "the receiver adopted the posted reference";
    message video(16, message_type_video), audio(16, message_type_audio), debug(16, message_type_debug);
    EXPECT_EQ(video.block_id(), 0u);
    EXPECT_EQ(audio.block_id(), 1024u);
    EXPECT_EQ(debug.block_id(), 2048u);
}

TEST_F(kc3_test, references_that_name_no_message_give_empty_handles)
{
    message m(0, message_type_raw);
    ASSERT_FALSE(m.error());
    const unsigned offsets[] = {0, 64, m.addr() + 4, m.addr() + 16, 0xFFFFFFE0u, memory_block_bytes};
    for (unsigned off : offsets) EXPECT_TRUE(message(m.block_id(), off).error()) << off;
    EXPECT_TRUE(message(0xFFFFFFFFu, m.addr()).error());
    EXPECT_TRUE(message(m.block_id(), 0xFFFFFFFFu).error());
    EXPECT_TRUE(message(5 * 1024, 128).error()) << "bucket beyond 4";
    // A header whose type is 0 is never attached to.
    EXPECT_TRUE(message(m.block_id(), m.addr() + 96 * 4).error());
    EXPECT_TRUE(message().error());
    EXPECT_EQ(message().type(), 0u);
    EXPECT_EQ(message().memory_page().first, nullptr);
    EXPECT_TRUE(message().debug_check());
}

// A request no new block can hold is refused before any block is made for
// it; the largest one a new block holds is taken.
TEST_F(kc3_test, the_largest_message_a_new_block_holds_is_taken_and_a_larger_one_refused_at_once)
{
    namespace fs = std::filesystem;
    // Data bytes of the largest message: its chunk is the whole free chunk
    // of a new block, the record and the map taken off.
    unsigned largest = 0;
    while (chunk_words_for(message::allocation_size(largest + 32)) <= fresh_block_free_words(block_words))
        largest += 32;
    while (chunk_words_for(message::allocation_size(largest + 1)) <= fresh_block_free_words(block_words)) ++largest;
    EXPECT_EQ(largest, 66844352u) << "64 MiB less the block's header, record and map and the message's headers";
    const auto files = [&] { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); };
    struct row {
        const char* what;
        unsigned bytes;  // raw data bytes, or an XML message's extra bytes
        bool xml, taken;
    } rows[] = {
        {"raw, the largest", largest, false, true},
        {"raw, one byte more", largest + 1, false, false},
        {"raw, a whole block", memory_block_bytes - 64, false, false},
        {"XML, 66,800,000 extra bytes", 66800000, true, true},
        {"XML, 66,900,000 extra bytes", 66900000, true, false},
        {"XML, 67,000,000 extra bytes", 67000000, true, false},
    };
    for (const auto& r : rows) {
        const auto before = files();
        const auto start = std::chrono::steady_clock::now();
        bool error;
        if (r.xml) {
            error = Kelvo::Zuzuzerodured3::xml::message("<n/>", r.bytes).error();
        } else {
            error = message(r.bytes, message_type_raw).error();
        }
        EXPECT_EQ(!error, r.taken) << r.what;
        if (r.taken) continue;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << r.what;
        EXPECT_EQ(files(), before) << r.what << ": no block made for it";
    }
}

// A new block takes memory only for the words it writes: setting it up
// leaves its map (256 KiB of zeros already) untouched.
TEST_F(kc3_test, a_new_block_holding_one_small_message_takes_a_few_pages)
{
    block_ref block{new memory_block(4203, false)};
    ASSERT_FALSE(block.b->error());
    uint8_t* p = block.b->chunk_alloc(message::allocation_size(5), memory_block::lock_wait::wait);
    ASSERT_NE(p, nullptr);
    std::memcpy(p + 32, "<n/>", 5);
    EXPECT_TRUE(block.b->check_reference(uint32_t(p - block.b->view())));
    struct stat st {};
    const std::string path =
        (dir / platform::named::object_file_of(kernel_name(memory_block_name(4203)))).string();
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    EXPECT_LE(st.st_blocks * 512, 64 * 1024);
}

TEST_F(kc3_test, mapped_file_create_open_and_must_exist)
{
    mapped_file a(L"model.head", 256, false, false);
    ASSERT_FALSE(a.error());
    EXPECT_EQ(a.size(), 256u);
    a.ptr()[3] = 5;
    mapped_file b(L"model.head", 256, false, true);
    ASSERT_FALSE(b.error());
    EXPECT_EQ(b.ptr(3)[0], 5);
    EXPECT_EQ(b.addr(b.ptr(10)), 10u);
    mapped_file c(L"model.none", 256, false, true);
    EXPECT_TRUE(c.error());
    EXPECT_EQ(c.ptr(4), nullptr);
}
