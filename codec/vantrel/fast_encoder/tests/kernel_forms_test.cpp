// Every slot of every instruction-set form against the reference form, on
// random blocks, quantiser matrices and alignments: the same coefficients,
// zero maps, reference records, cursor and status, and no byte written
// outside what the kernel owns.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "codec/vantrel/fast_encoder/fdct_kernels.h"
#include "codec/vantrel/frame/kernel_context.h"
#include "platform/cpu/cpu_features.h"

namespace vantrel {
namespace {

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

constexpr std::uint8_t guard = 0xC3;

// One run of a slot: output and reference record in guarded buffers at the
// given byte offsets.
struct run_result {
    std::vector<std::uint8_t> out, reference;
    std::uint64_t zeros;
    std::ptrdiff_t cursor;
    std::uint32_t bytes_left;
    std::uint16_t status;
};

run_result run(fdct_kernel kernel, const std::array<std::int16_t, 64>& quant, const std::vector<std::uint8_t>& rows_bytes,
               std::size_t rows_at, const std::vector<std::uint8_t>& reference_in, std::size_t out_at, std::size_t ref_at,
               std::uint32_t ref_room)
{
    auto k = std::make_unique<kernel_context>();
    k->quant = quant;
    std::vector<std::uint8_t> rows(rows_bytes);
    run_result r;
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
            for (auto& q : quant) q = std::int16_t(trial % 5 == 0 ? 32767 : random() % 32768);
            if (trial % 7 == 0) quant[0] = 4096;
            // Samples as the loaders give them, and now and then the full
            // 12-bit range or saturating extremes.
            std::vector<std::uint8_t> rows(128 + 16);
            const std::size_t rows_at = 2 * (random() % 8);
            for (int i = 0; i < 64; ++i) {
                int v = trial % 4 == 0 ? int(random() % 4096) - 2048 : int(random() % 2048);
                if (trial % 11 == 0) v = (random() & 1) ? 4095 : -4096;
                if (trial % 13 == 0) v = 1024 + int(random() % 3) - 1;
                const auto s = std::int16_t(v);
                std::memcpy(rows.data() + rows_at + 2 * i, &s, 2);
            }
            std::vector<std::uint8_t> reference(256 + 64, guard);
            const std::size_t ref_at = 2 * (random() % 16);
            for (int i = 0; i < 64; ++i) {
                const auto s = std::int16_t(int(random() % 8192) - 4096);
                std::memcpy(reference.data() + ref_at + 2 * i, &s, 2);
            }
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
    EXPECT_GT(compared, 0);
}

TEST(KernelForms, TheContextPermissionsChooseTheForm)
{
    auto k = std::make_unique<kernel_context>();
    EXPECT_EQ(&fdct_kernels_for(*k), &fdct_kernels_sse41);
    k->use_avx = 1;
    EXPECT_EQ(&fdct_kernels_for(*k), &fdct_kernels_avx);
    k->use_avx2 = 1;
    EXPECT_EQ(&fdct_kernels_for(*k), &fdct_kernels_avx2);
}

}  // namespace
}  // namespace vantrel
