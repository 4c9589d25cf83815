// Shared memory of the messaging library can be written by any process on
// the machine, crashed halfway or hostile: a ring image, the words of a
// memory block (and offsets in it looked up as received references are), a
// block whose record and holder slots the input scribbles on, and a debug
// message's data, each taken from the input, give failures or dropped values
// and never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "kelvo/xml/node.h"
#include "kelvo/ipc/chunk_heap.h"
#include "kelvo/ipc/chunk_holders.h"
#include "kelvo/ipc/debug_channel.h"
#include "kelvo/ipc/library_identifier.h"
#include "kelvo/ipc/message.h"
#include "kelvo/ipc/registries.h"
#include "kelvo/ipc/server.h"

using namespace Kelvo::Zuzuzerodured3;
using namespace Kelvo::Zuzuzerodured3::implementation;

namespace {

struct quiet_node : Kelvo::xml::node {
    node* p_create_child(const wchar_t*, int, const parameter*) override { return this; }
};

void ring_image(const uint8_t* data, size_t size)
{
    static server* q = get_server(L"fuzz.ring");
    if (!q) std::abort();
    std::memset(q->block(), 0, server_block_size);
    std::memcpy(q->block(), data, size < server_block_size ? size : server_block_size);
    for (int k = 0; k < 20; ++k) q->take();
    q->post(uint64_t(4096) << 32 | 128);
    if (q->queue_depth() > 16) std::abort();
    q->flush();
}

// Whether offsets from the input (4 bytes each, from byte `from` up to
// `to`) are chunks the block handed out, as a received reference is
// checked: the tags may lead anywhere.
void check_offsets(const chunk_heap& heap, uint32_t total, const uint8_t* data, size_t size, size_t from,
                   size_t to)
{
    for (size_t k = from; k + 4 <= size && k < to; k += 4) {
        uint32_t v;
        std::memcpy(&v, data + k, 4);
        (void)heap.handed_out(v % (total + 16));
    }
}

void block_image(const uint8_t* data, size_t size)
{
    // A small block: the allocator goes by the total it is given.
    constexpr uint32_t total = 4096;
    static std::vector<uint32_t> words(total);
    std::memset(words.data(), 0, total * 4);
    std::memcpy(words.data(), data, size < total * 4 ? size : total * 4);
    chunk_heap heap(words.data(), total);
    for (size_t k = 0; k + 4 <= size && k < 64; k += 4) {
        uint32_t v;
        std::memcpy(&v, data + k, 4);
        if (v & 1) heap.free(v >> 1 & (total - 1)); else heap.alloc(v >> 1 & 0xFFFF);
    }
    check_offsets(heap, total, data, size, 64, 96);
    heap.rebuild();
    heap.alloc(100);
}

void record_image(const uint8_t* data, size_t size)
{
    // A small block with its record, a few chunks held by this process and
    // by a holder that is gone, then words anywhere set by the input.
    constexpr uint32_t total = 4096;
    static std::vector<uint32_t> words(total);
    std::memset(words.data(), 0, total * 4);
    chunk_heap heap(words.data(), total);
    heap.format();
    block_record record = block_record::make(words.data(), total);
    if (!record.valid()) std::abort();
    const int mine = record.claim_holder(), gone = record.claim_holder();
    uint32_t* entry = words.data() + (total - block_record_words) + 16 + 2 * gone;
    entry[0] = 0x7FFFFFF0u;
    entry[1] = 1;
    uint32_t chunks[4];
    for (uint32_t& c : chunks) {
        c = heap.alloc(64);
        if (!c) std::abort();
        words[c + 2] = 2;
        record.hold(mine, c);
        record.hold(gone, c);
    }
    for (size_t k = 0; k + 6 <= size; k += 6) {
        uint16_t at;
        uint32_t v;
        std::memcpy(&at, data + k, 2);
        std::memcpy(&v, data + k + 2, 4);
        words[at % total] = v;
    }
    run_liveness live;
    block_record found = block_record::find(words.data(), total);
    if (found.valid()) {
        // The map of handed-out chunks, scribbled on as the rest may be.
        chunk_heap mapped(words.data(), total, found.chunk_map());
        (void)found.reference_tag();
        found.reclaim(mapped, live);
        for (uint32_t c : chunks) {
            found.hold(mine, c);
            found.unhold(mine, c);
            (void)mapped.handed_out(c - 8);
            mapped.free(c);
        }
        check_offsets(mapped, total, data, size, 0, 32);
        mapped.rebuild();
        mapped.alloc(100);
    }
    heap.alloc(100);
}

void debug_data(const uint8_t* data, size_t size)
{
    static debug::pull* viewer = new debug::pull(L"KC3.debug", true);
    static server* q = get_server(L"KC3.debug");
    message m(unsigned(size < 4096 ? size : 4096), message_type_debug);
    if (m.error()) return;
    std::memcpy(m.ptr(0), data, m.size());
    // The header's size word comes from the input too.
    uint32_t made;
    std::memcpy(&made, m.ptr_raw() + 4, 4);
    if (size >= 4) std::memcpy(m.ptr_raw() + 4, data, 4);
    m.simulate_send();
    if (!q->post(uint64_t(m.addr_64()))) {
        m.simulate_unsend();
        return;
    }
    if (const debug::message* line = (*viewer)(0)) {
        (void)line->category_text();
        (void)line->content_text();
        quiet_node root;
        line->parse(&root);
        line->release();
    }
    std::memcpy(m.ptr_raw() + 4, &made, 4);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static std::string dir = "/tmp/zav_fuzz_kc3_" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    ::setenv("ZAV_NAME_DIR", dir.c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    });
    set_library_identifier(L"fuzz_");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    switch (data[0] % 4) {
    case 0: ring_image(data + 1, size - 1); break;
    case 1: block_image(data + 1, size - 1); break;
    case 2: record_image(data + 1, size - 1); break;
    default: debug_data(data + 1, size - 1); break;
    }
    return 0;
}
