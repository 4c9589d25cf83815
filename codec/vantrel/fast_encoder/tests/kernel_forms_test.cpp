// Every slot of every instruction-set form against the reference form, on
// random blocks, quantiser matrices and alignments: the same coefficients,
// zero maps, reference records, cursor and status, and no byte written
// outside what the kernel owns. The loaders alike: every entry of every
// form on random planes, strides, alignments, edge sizes and predictors
// gives the same kernel context, byte for byte, and the same records.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "codec/vantrel/fast_encoder/block_loaders.h"
#include "codec/vantrel/fast_encoder/fdct_kernels.h"
#include "codec/vantrel/frame/kernel_context.h"
#include "platform/cpu/cpu_features.h"

namespace vantrel {
namespace {

// One instruction-set form under test. The kernels of a form may be called only when runs is true,
// since the processor could otherwise meet instructions it does not have.
struct form {
    const char* name;
    const fdct_kernel_set* set;
    bool runs;
};

std::vector<form> forms()
{
    const auto& cpu = platform::host_cpu_features();
    return {{"sse41", &fdct_kernels_sse41, cpu.sse41},
            {"avx", &fdct_kernels_avx, cpu.avx},
            {"avx2", &fdct_kernels_avx2, cpu.avx2}};
}

// Filler for bytes a kernel must not write. A stray write of this same value would go unseen, but
// the varied trials make that unlikely to last.
constexpr std::uint8_t guard = 0xC3;

// One run of a slot: output and reference record in guarded buffers at the
// given byte offsets.
struct run_result {
    // The buffers are kept whole, guards included, so that the caller can compare them and also
    // look for writes beyond the block.
    std::vector<std::uint8_t> out, reference;
    std::uint64_t zeros;
    // Kept as an offset from the start of the buffer, since the two runs compared have buffers at
    // different addresses.
    std::ptrdiff_t cursor;
    std::uint32_t bytes_left;
    std::uint16_t status;
};

// Builds a new context and its own copies of samples and reference for every call, so the
// reference form and the form under test start from equal state and neither sees what the other
// wrote. The offsets are in bytes and must be even, as the kernels take 16-bit pointers.
run_result run(fdct_kernel kernel, const std::array<std::int16_t, 64>& quant, const std::vector<std::uint8_t>& rows_bytes,
               std::size_t rows_at, const std::vector<std::uint8_t>& reference_in, std::size_t out_at, std::size_t ref_at,
               std::uint32_t ref_room)
{
    auto k = std::make_unique<kernel_context>();
    k->quant = quant;
    std::vector<std::uint8_t> rows(rows_bytes);
    run_result r;
    // A block takes 128 bytes and out_at goes up to 62, so 192 bytes hold the block at every
    // offset with guard bytes left over.
    r.out.assign(128 + 64, guard);
    r.reference = reference_in;
    k->coef_ref = r.reference.data() + ref_at;
    k->coef_ref_bytes = ref_room;
    r.zeros = kernel(*k, reinterpret_cast<const std::int16_t*>(rows.data() + rows_at),
                     reinterpret_cast<std::int16_t*>(r.out.data() + out_at));
    r.cursor = k->coef_ref - r.reference.data();
    r.bytes_left = k->coef_ref_bytes;
    r.status = k->coder_status;
    EXPECT_EQ(rows, rows_bytes);  // the samples are only read
    return r;
}

// Feeds the same random input to both forms, slot by slot. The generator runs on from one form to
// the next, so a trial number means different data for each form; to repeat a failure, keep the
// forms before it in the run.
TEST(KernelForms, EveryTransformSlotMatchesTheReference)
{
    std::mt19937 random(2026);
    int compared = 0;
    for (const form& f : forms()) {
        if (!f.runs) {
            std::printf("%s: not on this processor\n", f.name);
            continue;
        }
        const fdct_kernel_set& ref = fdct_kernels_reference;
        const std::pair<fdct_kernel, fdct_kernel> slots[] = {
            {ref.plain, f.set->plain}, {ref.keep_ref, f.set->keep_ref}, {ref.ref_delta, f.set->ref_delta}};
        for (int trial = 0; trial < 600; ++trial) {
            std::array<std::int16_t, 64> quant;
            // Covers the whole range from 0 to 32767, including zero, with the near-unity
            // quantiser on every fifth trial so that large coefficients survive.
            for (auto& q : quant) q = std::int16_t(trial % 5 == 0 ? 32767 : random() % 32768);
            if (trial % 7 == 0) quant[0] = 4096;
            // Samples as the loaders give them, and now and then the full
            // 12-bit range or saturating extremes.
            std::vector<std::uint8_t> rows(128 + 16);
            // Even offsets from 0 to 14 cover every position a 16-bit sample can have within a
            // 16-byte vector, so a form that assumes aligned samples is found out.
            const std::size_t rows_at = 2 * (random() % 8);
            for (int i = 0; i < 64; ++i) {
                int v = trial % 4 == 0 ? int(random() % 4096) - 2048 : int(random() % 2048);
                // The cases below override the one above, the last one winning: trial 143 divides
                // by both 11 and 13 and gets the nearly flat block. Values of 1023 to 1025 leave
                // little but the DC, which exercises the zero map.
                if (trial % 11 == 0) v = (random() & 1) ? 4095 : -4096;
                if (trial % 13 == 0) v = 1024 + int(random() % 3) - 1;
                const auto s = std::int16_t(v);
                std::memcpy(rows.data() + rows_at + 2 * i, &s, 2);
            }
            // The record area holds random earlier coefficients for the delta slot; the guard
            // bytes around it show whether a kernel strays from its single record.
            std::vector<std::uint8_t> reference(256 + 64, guard);
            const std::size_t ref_at = 2 * (random() % 16);
            for (int i = 0; i < 64; ++i) {
                const auto s = std::int16_t(int(random() % 8192) - 4096);
                std::memcpy(reference.data() + ref_at + 2 * i, &s, 2);
            }
            // A room of 100 bytes is less than one 128-byte record and takes the path for a full
            // buffer; the others claim one, two or three records, of which a call uses one.
            const std::uint32_t room = trial % 9 == 0 ? 100 : 128 + std::uint32_t(random() % 3) * 128;
            const std::size_t out_at = 2 * (random() % 32);
            for (auto [reference_slot, form_slot] : slots) {
                const run_result a = run(reference_slot, quant, rows, rows_at, reference, out_at, ref_at, room);
                const run_result b = run(form_slot, quant, rows, rows_at, reference, out_at, ref_at, room);
                ASSERT_EQ(a.out, b.out) << f.name << " trial " << trial;
                ASSERT_EQ(a.zeros, b.zeros) << f.name << " trial " << trial;
                ASSERT_EQ(a.reference, b.reference) << f.name << " trial " << trial;
                ASSERT_EQ(a.cursor, b.cursor);
                ASSERT_EQ(a.bytes_left, b.bytes_left);
                ASSERT_EQ(a.status, b.status);
                // Equal buffers alone would let a stray write pass if both forms made it, so the
                // guard bytes are checked as well.
                for (std::size_t i = 0; i < a.out.size(); ++i)
                    if (i < out_at || i >= out_at + 128) {
                        ASSERT_EQ(b.out[i], guard) << f.name << " byte " << i;
                    }
                for (std::size_t i = 0; i < b.reference.size(); ++i)
                    if (i < ref_at || i >= ref_at + 128) {
                        ASSERT_EQ(b.reference[i], guard) << f.name << " record byte " << i;
                    }
                ++compared;
            }
        }
    }
    // Fails on a processor that runs none of the forms, where the test would otherwise pass
    // without comparing anything.
    EXPECT_GT(compared, 0);
}

// The choice follows the flags in the context and not the host processor. Only addresses are
// compared and no kernel is called, so this runs on every host.
TEST(KernelForms, TheContextPermissionsChooseTheForm)
{
    auto k = std::make_unique<kernel_context>();
    EXPECT_EQ(&fdct_kernels_for(*k), &fdct_kernels_sse41);
    k->use_avx = 1;
    EXPECT_EQ(&fdct_kernels_for(*k), &fdct_kernels_avx);
    k->use_avx2 = 1;
    EXPECT_EQ(&fdct_kernels_for(*k), &fdct_kernels_avx2);
}

struct loader_form {
    const char* name;
    const block_loader_table* table;
    bool runs;
};

// Names a table entry by pointer to member, so that the same entry can be taken from the reference
// table and from the table under test. An entry holds four loaders: full, right, bottom and
// corner.
struct loader_entry {
    const char* name;
    block_loader_forms block_loader_table::*forms;
};

// Kept by hand: an entry added to the loader table is not tested until it is listed here.
constexpr loader_entry loader_entries[] = {
    {"uyvy_luma", &block_loader_table::uyvy_luma},         {"yuy2_luma", &block_loader_table::yuy2_luma},
    {"p216_luma", &block_loader_table::p216_luma},         {"uyvy_chroma420", &block_loader_table::uyvy_chroma420},
    {"uyvy_chroma422", &block_loader_table::uyvy_chroma422}, {"uyvy_chroma444", &block_loader_table::uyvy_chroma444},
    {"yuy2_chroma420", &block_loader_table::yuy2_chroma420}, {"yuy2_chroma422", &block_loader_table::yuy2_chroma422},
    {"yuy2_chroma444", &block_loader_table::yuy2_chroma444}, {"p216_chroma420", &block_loader_table::p216_chroma420},
    {"p216_chroma422", &block_loader_table::p216_chroma422}, {"p216_chroma444", &block_loader_table::p216_chroma444},
    {"a8_alphadct", &block_loader_table::a8_alphadct},     {"pa16_alphadct", &block_loader_table::pa16_alphadct},
    {"a8_alpha", &block_loader_table::a8_alpha},           {"pa16_alpha", &block_loader_table::pa16_alpha},
    {"nv_luma", &block_loader_table::nv_luma},             {"nv12_chroma420", &block_loader_table::nv12_chroma420},
    {"nv12_chroma422", &block_loader_table::nv12_chroma422}, {"nv12_chroma444", &block_loader_table::nv12_chroma444},
    {"nv16_chroma420", &block_loader_table::nv16_chroma420}, {"nv16_chroma422", &block_loader_table::nv16_chroma422},
    {"nv16_chroma444", &block_loader_table::nv16_chroma444}, {"nv24_chroma420", &block_loader_table::nv24_chroma420},
    {"nv24_chroma422", &block_loader_table::nv24_chroma422}, {"nv24_chroma444", &block_loader_table::nv24_chroma444}};

// A plane of 16 lines at a random start and stride inside a buffer of
// random bytes, guards included; one in four runs upwards (a negative
// stride, the first line last in memory).
struct guarded_plane {
    std::vector<std::uint8_t> bytes;
    std::size_t start;
    std::int32_t stride;

    guarded_plane(std::mt19937& random, int line_bytes)
    {
        // The lead of 64 to 95 bytes varies the alignment of the first line and leaves room for
        // reads that start before it.
        const std::size_t lead = 64 + random() % 32;
        const std::int32_t pitch = line_bytes + std::int32_t(random() % 48);
        const bool upwards = random() % 4 == 0;
        stride = upwards ? -pitch : pitch;
        // With a lead of 70 and a pitch of 40, an upward plane starts at 70 + 15 * 40 = 670, and
        // its sixteenth line lies at 670 - 600 = 70, still inside the buffer.
        start = lead + (upwards ? 15 * std::size_t(pitch) : 0);
        bytes.resize(lead + 16 * std::size_t(pitch) + 64);
        for (auto& b : bytes) b = std::uint8_t(random());
        // Now and then the extremes, where saturation and rounding differ.
        if (random() % 4 == 0)
            for (auto& b : bytes) b = (random() & 1) ? 0xFF : 0x00;
    }
    // The picture's first line, which is the last in memory when the stride is negative; line n is
    // at n * stride from here. The pointer holds as long as bytes is not resized.
    std::uint8_t* at() { return bytes.data() + start; }
};

// Runs each loader and its reference on two copies of one context that share the same source
// planes but have separate record buffers. Both copies use a reference transform, so a mismatch
// comes from the loader and not from a transform form.
TEST(KernelForms, EveryLoaderSlotMatchesTheReference)
{
    const auto& cpu = platform::host_cpu_features();
    const loader_form forms[] = {{"sse41", &block_loaders_sse41, cpu.sse41}, {"avx2", &block_loaders_avx2, cpu.avx2}};
    const fdct_kernel transforms[] = {fdct_kernels_reference.plain, fdct_kernels_reference.keep_ref,
                                      fdct_kernels_reference.ref_delta};
    std::mt19937 random(28);
    int compared = 0;
    for (const loader_form& f : forms) {
        if (!f.runs) {
            std::printf("%s: not on this processor\n", f.name);
            continue;
        }
        for (const loader_entry& e : loader_entries) {
            const block_loader_forms& ref = block_loaders_reference.*e.forms;
            const block_loader_forms& form = (*f.table).*e.forms;
            // The order matters: the edge number below picks the slot and also decides which sizes
            // the context gets.
            const std::pair<block_loader, block_loader> slots[] = {
                {ref.full, form.full}, {ref.right, form.right}, {ref.bottom, form.bottom}, {ref.corner, form.corner}};
            for (int edge = 0; edge < 4; ++edge) {
                for (int trial = 0; trial < 40; ++trial) {
                    guarded_plane plane0(random, 32), plane1(random, 32), alpha(random, 32);
                    auto base = std::make_unique<kernel_context>();
                    auto* raw = reinterpret_cast<std::uint8_t*>(base.get());
                    // Random bytes in every field let the comparison below notice a loader that
                    // writes where its reference does not. A loader that begins to use another
                    // pointer or setting of the context needs it set here, or it will act on
                    // random bytes.
                    for (std::size_t i = 0; i < sizeof(kernel_context); ++i) raw[i] = std::uint8_t(random());
                    for (auto& q : base->quant) q = std::int16_t(trial % 5 == 0 ? 32767 : random() % 32768);
                    base->plane0 = plane0.at();
                    base->stride0 = plane0.stride;
                    base->plane1 = plane1.at();
                    base->stride1 = plane1.stride;
                    base->alpha_plane = alpha.at();
                    base->alpha_stride = alpha.stride;
                    // Edge 1 is right, 2 is bottom and 3 is corner, so 1 and 3 get a width of 1 to
                    // 15 and 2 and 3 get 1 to 15 lines. The other forms get any width from 0 to
                    // 63, and must agree with their reference even when it is below 16.
                    const bool narrow = edge == 1 || edge == 3, short_strip = edge >= 2;
                    base->mb_width_left = std::int16_t(narrow ? 1 + random() % 15 : random() % 64);
                    base->mb_rows = std::int16_t(short_strip ? 1 + random() % 15 : 16);
                    base->coder_status = 0;
                    // Must be set after the random fill, since the loader calls through this
                    // pointer.
                    base->transform_kernel = transforms[random() % 3];
                    std::vector<std::uint8_t> records(8 * 128 + 64, guard);
                    const std::size_t records_at = 2 * (random() % 16);
                    // Room for up to eight records, at times for none or for part of one.
                    const std::uint32_t records_room = std::uint32_t(random() % 9) * 128;
                    // Taking 28 bytes off leaves the last record incomplete: 256 - 28 = 228 holds
                    // one record and 100 bytes of a second, so the buffer runs out in the middle
                    // of a macroblock.
                    const std::uint32_t room = records_room - (records_room > 0 && trial % 7 == 0 ? 28 : 0);
                    // Earlier coefficients for the delta transform; everything outside the room
                    // stays guard. The largest end, 30 + 1024, is within the 1088 bytes.
                    for (std::size_t i = records_at; i < records_at + room && i < records.size(); ++i)
                        records[i] = std::uint8_t(random());
                    const auto sources = std::make_tuple(plane0.bytes, plane1.bytes, alpha.bytes);

                    auto a = std::make_unique<kernel_context>(*base), b = std::make_unique<kernel_context>(*base);
                    std::vector<std::uint8_t> records_a = records, records_b = records;
                    a->coef_ref = records_a.data() + records_at;
                    a->coef_ref_bytes = room;
                    b->coef_ref = records_b.data() + records_at;
                    b->coef_ref_bytes = room;
                    slots[edge].first(*a);
                    slots[edge].second(*b);
                    const std::string where = std::string(f.name) + " " + e.name + " edge form " + std::to_string(edge) +
                                              " trial " + std::to_string(trial);
                    ASSERT_EQ(a->coef_ref - records_a.data(), b->coef_ref - records_b.data()) << where;
                    // The cursors point into different buffers and can never be equal, so they are
                    // compared as offsets first and then cleared to let the byte comparison cover
                    // the rest of the context.
                    a->coef_ref = b->coef_ref = nullptr;
                    ASSERT_EQ(std::memcmp(a.get(), b.get(), sizeof(kernel_context)), 0) << where;
                    ASSERT_EQ(records_a, records_b) << where;
                    for (std::size_t i = 0; i < records_b.size(); ++i)
                        if (i < records_at || i >= records_at + room) {
                            ASSERT_EQ(records_b[i], guard) << where << " record byte " << i;
                        }
                    // Compares whole buffers, with the bytes around the lines, so a loader that
                    // writes to its source anywhere in them is caught.
                    ASSERT_TRUE(sources == std::make_tuple(plane0.bytes, plane1.bytes, alpha.bytes)) << where;
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(compared, 0);
}

// The loaders have no form of their own for AVX: that flag alone still gives the SSE4.1 table,
// unlike the transforms, and only the AVX2 flag changes the choice.
TEST(KernelForms, TheContextPermissionsChooseTheLoaderForm)
{
    auto k = std::make_unique<kernel_context>();
    EXPECT_EQ(&block_loaders_for(*k), &block_loaders_sse41);
    k->use_avx = 1;
    EXPECT_EQ(&block_loaders_for(*k), &block_loaders_sse41);
    k->use_avx2 = 1;
    EXPECT_EQ(&block_loaders_for(*k), &block_loaders_avx2);
}

}  // namespace
}  // namespace vantrel
