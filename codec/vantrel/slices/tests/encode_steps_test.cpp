// The kernel-path slice encoders code a slice in steps that the slice team
// hands from thread to thread. Stepped through the four slices in turn, each
// slice's cursor moved to new memory between steps, every slice must write
// the bytes, records and reset requests of its whole-slice encoder: for
// every packed, 16-bit and RGB input, both syntaxes (slice-set frames, and
// the skip syntax of row frames), single pictures and fields, plain, stored
// and difference pictures, and slices that run out of room.
#include "codec/vantrel/slices/slice_encoders.h"
#include "codec/vantrel/slices/tests/test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {
namespace {

struct input {
    const char* name;
    color_space space;
    std::uint32_t compression;
    std::uint16_t bit_count;
};
const input inputs[] = {{"UYVY", csUYVY, make_fourcc('U', 'Y', 'V', 'Y'), 16},
                        {"YUY2", csYUY2, make_fourcc('Y', 'U', 'Y', '2'), 16},
                        {"UYVA", csUYVA, make_fourcc('U', 'Y', 'V', 'A'), 24},
                        {"P216", csP216, make_fourcc('P', '2', '1', '6'), 32},
                        {"PA16", csP216A, make_fourcc('P', 'A', '1', '6'), 48},
                        {"BGRA", csBGR32, make_fourcc('B', 'G', 'R', 'A'), 32},
                        {"RGBA", csRGB32, make_fourcc('R', 'G', 'B', 'A'), 32},
                        {"BGR24", csBGR24, 0, 24},
                        {"RGB24", csRGB24, make_fourcc('R', 'G', 'B', ' '), 24}};
const char* const fourccs[] = {"KVQ0", "KVQ1", "KVQ2", "KVQ3", "KVQ4", "KVQ5", "KVQ7", "KVQ9"};

constexpr std::uint8_t untouched = 0xcd;

// A picture's four slices, each in a buffer of its own.
struct slices {
    std::array<std::vector<std::uint8_t>, slices_per_picture> bytes;
    std::array<bool, slices_per_picture> ok{};
    std::array<std::size_t, slices_per_picture> used{};

    explicit slices(std::size_t capacity)
    {
        for (auto& b : bytes) b.assign(capacity, untouched);
    }
};

// Two encoders of the same input in step: one codes each slice whole, the
// other in steps, the slices' steps taken in turn.
struct pair_of_encoders {
    codec_context whole, stepped;
    bool fields;
    int failed = 0;  // slices that did not fit

    pair_of_encoders(const char* fourcc, const input& in, std::int32_t w, std::int32_t h, bool field_pair,
                     bool reference)
        : fields(field_pair)
    {
        register_slice_encoders();
        bitmap_info_header header;
        header.width = w;
        header.height = h;
        header.bit_count = in.bit_count;
        header.compression = in.compression;
        for (codec_context* c : {&whole, &stepped}) {
            c->set_fourcc(make_fourcc(fourcc[0], fourcc[1], fourcc[2], fourcc[3]));
            c->set_quality(90);
            EXPECT_EQ(c->setup_encoder(header, !fields, reference ? reference_mode_tag : 0), 0);
            c->parallel_encode = false;
        }
    }

    static encode_planes field_planes(const codec_context& c, const encode_planes& in, int field)
    {
        encode_planes f = in;
        f.stride0 = in.stride0 * 2;
        f.alpha_stride = in.alpha_stride * 2;
        if (field == 1) {
            f.plane0 = in.plane0 + in.stride0;
            if (in.plane1) f.plane1 = in.plane1 + c.input_plane1_pitch(in.stride0);
            if (in.alpha) f.alpha = in.alpha + in.alpha_stride;
        }
        return f;
    }

    // Codes one picture (or field) both ways, as a slice-set picture or as
    // a row frame's rows, and compares everything the slices wrote; returns
    // the steps the four slices took.
    int compare(const testing::test_picture& p, int field, bool delta, bool rows, std::size_t capacity)
    {
        const encode_planes planes = fields ? field_planes(whole, p.planes(), field) : p.planes();
        slices a(capacity), b(capacity);
        for (codec_context* c : {&whole, &stepped}) {
            c->code_delta = delta && c->keep_reference;
            c->reset_requested = 0;
            c->fields_coded = 3;
            c->row_format = rows;
        }
        for (int s = 0; s < slices_per_picture; ++s) {
            slice_output out{a.bytes[s].data(), capacity, 0};
            a.ok[s] = whole.encode_slice(out, planes, field, s);
            a.used[s] = out.used;
        }
        std::array<std::unique_ptr<slice_cursor>, slices_per_picture> cursors;
        std::array<slice_output, slices_per_picture> outputs;
        std::array<bool, slices_per_picture> done{};
        for (int s = 0; s < slices_per_picture; ++s) {
            cursors[s] = std::make_unique<slice_cursor>();
            outputs[s] = {b.bytes[s].data(), capacity, 0};
        }
        int steps = 0;
        for (bool any = true; any;) {
            any = false;
            for (int s = 0; s < slices_per_picture; ++s) {
                if (done[s]) continue;
                const std::int64_t left = stepped.encode_slice_step(outputs[s], planes, field, s, *cursors[s]);
                ++steps;
                if (left > 0) {
                    // To new memory, the old block spoilt: a step keeps
                    // nothing that points into its cursor.
                    auto moved = std::make_unique<slice_cursor>(*cursors[s]);
                    std::memset(static_cast<void*>(&cursors[s]->block), 0xa5, sizeof(kernel_context));
                    cursors[s] = std::move(moved);
                    any = true;
                    continue;
                }
                done[s] = true;
                b.ok[s] = left == 0;
                b.used[s] = outputs[s].used;
            }
        }
        for (int s = 0; s < slices_per_picture; ++s) {
            SCOPED_TRACE("slice " + std::to_string(s));
            EXPECT_EQ(a.ok[s], b.ok[s]);
            EXPECT_EQ(a.used[s], b.used[s]);
            EXPECT_TRUE(a.bytes[s] == b.bytes[s]) << "the steps wrote other bytes than the whole slice";
            if (!a.ok[s]) {
                ++failed;
                continue;
            }
            const auto& ra = whole.reference[field][s];
            const auto& rb = stepped.reference[field][s];
            EXPECT_EQ(ra.size(), rb.size());
            EXPECT_TRUE(ra.size() != rb.size() || ra.size() == 0 || std::memcmp(ra.data(), rb.data(), ra.size()) == 0)
                << "the steps left other records";
        }
        EXPECT_EQ(whole.reset_requested, stepped.reset_requested);
        EXPECT_EQ(whole.fields_coded, stepped.fields_coded);
        return steps;
    }
};

testing::test_picture picture(color_space s, std::int32_t w, std::int32_t h, std::uint32_t seed, bool inverse)
{
    testing::test_picture p = testing::make_picture(s, w, h, seed);
    if (!inverse) return p;
    // Every sample turned over: differences from the first picture leave
    // what the codes carry.
    for (auto* v : {&p.plane0, &p.plane1, &p.alpha})
        for (auto& x : *v) x = std::uint8_t(255 - x);
    return p;
}

struct shape {
    std::int32_t w, h;
    bool fields;
};
// 47 x 300: right-edge macroblocks in several steps under full and partial
// strips; 33 x 300 and 46 x 34 the same in fields; 64 x 16: slices without
// a strip.
const shape shapes[] = {{47, 300, false}, {64, 16, false}, {33, 300, true}, {46, 34, true}};

TEST(encode_steps, steps_of_every_kernel_input_write_what_the_whole_slice_writes)
{
    for (const input& in : inputs)
        for (const char* fourcc : fourccs) {
            const bool stream_alpha = (fourcc[3] - '0') % 2 == 1;
            if (!testing::takes_input(stream_alpha, in.space)) continue;
            for (const shape z : shapes) {
                SCOPED_TRACE(std::string(fourcc) + " from " + in.name + " at " + std::to_string(z.w) + "x" +
                             std::to_string(z.h) + (z.fields ? ", fields" : ""));
                const std::size_t capacity = std::size_t(z.w + 16) * std::size_t(z.h + 16) * 8 + 4096;
                const auto a = picture(in.space, z.w, z.h, 1, false), b = picture(in.space, z.w, z.h, 1, true);
                for (const bool reference : {false, true}) {
                    pair_of_encoders e(fourcc, in, z.w, z.h, z.fields, reference);
                    for (int f = 0; f < (z.fields ? 2 : 1); ++f) {
                        const int steps = e.compare(a, f, false, false, capacity);
                        if (z.h >= 300) {
                            EXPECT_GT(steps, 2 * slices_per_picture) << "slices take several steps";
                        }
                        e.compare(a, f, true, false, capacity);
                        e.compare(b, f, true, false, capacity);
                    }
                }
                if (!z.fields) {
                    pair_of_encoders rows(fourcc, in, z.w, z.h, false, false);
                    rows.compare(a, 0, false, true, capacity);
                }
                if (::testing::Test::HasFailure()) return;
            }
        }
}

TEST(encode_steps, a_slice_that_runs_out_of_room_fails_at_the_same_byte_in_steps)
{
    const input& uyvy = inputs[0];
    const auto p = picture(csUYVY, 47, 300, 3, false);
    for (const std::size_t capacity : {std::size_t(2), std::size_t(300), std::size_t(3000)}) {
        for (const bool rows : {false, true}) {
            SCOPED_TRACE(std::to_string(capacity) + " bytes" + (rows ? ", row frame" : ""));
            pair_of_encoders e("KVQ2", uyvy, 47, 300, false, true);
            e.compare(p, 0, false, rows, capacity);
            e.compare(p, 0, true, rows, capacity);
            if (capacity < 3000) {
                EXPECT_GT(e.failed, 0);
            }
        }
    }
}

}  // namespace
}  // namespace vantrel
