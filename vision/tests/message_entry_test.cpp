// The picture of a video message as the tracker and the hot-spot test see it:
// fields of woven frames, every data format's views, planes without a stride,
// the second field's centre shift and layouts without views. A stand-in frame
// with the message's accessors carries the pictures for the view table; full
// HD frames that another process painted and posted go through the exported
// entries. Each result must equal the bitmap form's on the same pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

#include "helper_process.h"
#include "kc3_fixture.h"
#include "kelvo/ipc/video_message.h"
#include "tracker_pictures.h"
#include "vision/hot_spots_message.h"
#include "vision/tracker_message.h"

namespace {

using namespace tracker_test;
using namespace Zurudezave::Optic;

// The message's accessors over pictures of the test; zero_strides hands out
// the planes with stride 0 (their rows are packed tightly at 1920 pixels).
struct stand_in_message {
    // Plain numbers rather than enumerators, so the tests can also pass field types and formats
    // that have no view, such as format 6.
    std::uint32_t m_field_type = 0;
    std::uint32_t m_format = 0;
    pictures* m_pictures = nullptr;
    bool m_zero_strides = false;

    std::uint32_t field_type() const { return m_field_type; }
    const std::uint32_t& data_format() const { return m_format; }
    int xres() const { return m_pictures->uyvy.m_xres; }
    int yres() const { return m_pictures->uyvy.m_yres; }
    // Must equal the aspect given to the bitmap forms in run_bitmap_form, also for the 1081-line
    // picture, or the two results could not be compared.
    float aspect_ratio() const { return 16.0f / 9.0f; }

    template <class B>
    const B& plane(const B& b) const
    {
        if (!m_zero_strides) return b;
        // The accessors return references, so the altered view has to outlive the call. There is
        // one view per bitmap type and thread: the planes of one picture have different types and
        // do not overwrite each other, but a second call for the same type reuses the view.
        thread_local B view;
        view.reference(b);
        view.m_stride_in_bytes = 0;
        return view;
    }
    const bitmap_422<pixel_ycbcr_u8>& ycbcr() const { return plane(m_pictures->uyvy); }
    const bitmap<pixel_y_u8>& y() const { return plane(m_pictures->luma); }
    const bitmap<pixel_cb_u8>& cb() const { return plane(m_pictures->cb); }
    const bitmap<pixel_cr_u8>& cr() const { return plane(m_pictures->cr); }
    const bitmap<pixel_cbcr_u8>& cbcr() const { return plane(m_pictures->cbcr); }
    const bitmap<pixel_ycbcra_u8>& ycbcra() const { return plane(m_pictures->ycbcra); }
    const bitmap<pixel_bgra_u8>& bgra() const { return plane(m_pictures->bgra); }
};

// The lines of a field (or all lines) of a plane, as the bitmap forms get them.
template <class B>
B field_of(const B& b, int field)
{
    B v;
    if (field < 0) v.reference_in_bytes(b(), b.m_xres, b.m_yres, b.m_stride_in_bytes);
    else
        v.reference_in_bytes(b.ptr(field), b.m_xres, b.m_yres / 2, 2 * b.m_stride_in_bytes);
    return v;
}

// The bitmap form of `format` on one field (-1: the whole frame).
template <class Tool, class Info>
void run_bitmap_form(Tool& tool, Info& info, pictures& p, std::uint32_t format, int field)
{
    const float aspect = 16.0f / 9.0f;
    // Formats 0 and 1 read the same packed picture. Planar formats split each plane into fields by
    // its own height and stride. Other formats leave info untouched, so callers must pass 0 to 5.
    switch (format) {
        case 0:
        case 1: tool(info, field_of(p.uyvy, field), aspect); break;
        case 2: tool(info, field_of(p.luma, field), field_of(p.cb, field), field_of(p.cr, field), aspect); break;
        case 3: tool(info, field_of(p.ycbcra, field), aspect); break;
        case 4: tool(info, field_of(p.bgra, field), aspect); break;
        case 5: tool(info, field_of(p.luma, field), field_of(p.cbcr, field), aspect); break;
    }
}

object_tracking enabled_tracker()
{
    // Callers build a fresh tracker for each side of a comparison, so whatever one keeps between
    // calls cannot influence the other.
    object_tracking t(8.0f);
    t.enabled() = true;
    return t;
}

hot_spots enabled_spots()
{
    hot_spots s;
    s.enabled() = true;
    // The key colour is the swatch itself, scaled from 0..255 to 0..1.
    s.color().r() = k_swatch.r / 255.0f, s.color().g() = k_swatch.g / 255.0f, s.color().b() = k_swatch.b / 255.0f;
    // Four spots on the swatch of both fields, four off it; positions in the
    // normalised coordinates of a 1920 x 1080 frame (fields span the same).
    const float at[8][2] = {{600, 400}, {800, 450}, {1000, 500}, {700, 600},
                            {100, 100}, {1500, 300}, {1700, 900}, {200, 950}};
    for (int i = 0; i < 8; ++i) {
        s.spots(i).enabled() = true;
        // Both axes are divided by 540, half the height, so x may pass 1: pixel (1700, 900)
        // becomes about (1.37, 0.67).
        s.spots(i).posn() = glm::vec2((at[i][0] - 960.0f) / 540.0f, (at[i][1] - 540.0f) / 540.0f);
    }
    return s;
}

TEST(message_entry, formats_and_fields_match_the_bitmap_forms)
{
    // The odd height checks the rounding: a field of 1081 lines has 540, while the whole frame
    // keeps 1081.
    for (const int yres : {1080, 1081}) {
        pictures p(1920, yres, woven_swatch());
        for (const std::uint32_t format : {0u, 1u, 2u, 3u, 4u, 5u})
            for (const std::uint32_t field_type : {0u, 3u})
                for (const bool second : {false, true})
                    for (const bool zero_strides : {false, true}) {
                        SCOPED_TRACE(testing::Message() << "yres " << yres << " format " << format << " field type "
                                                        << field_type << " second " << second << " zero strides "
                                                        << zero_strides);
                        const stand_in_message m{field_type, format, &p, zero_strides};
                        // Type 3 is split into fields, and the flag picks one. Type 0 is read
                        // whole, so there the flag changes the expected shift but not the pixels.
                        const int field = field_type == 3 ? int(second) : -1;
                        const int lines = field_type == 3 ? yres / 2 : yres;

                        object_tracking a = enabled_tracker(), b = enabled_tracker();
                        object_tracking_info got, want;
                        Zurudezave::Optic::detail::track_message(a, got, m, second);
                        run_bitmap_form(b, want, p, format, field);
                        // Both must have found the swatch; otherwise two zero results would agree
                        // and the comparisons below would prove nothing.
                        ASSERT_EQ(want.object_detected(), e_object_detected_yes);
                        ASSERT_EQ(got.object_detected(), e_object_detected_yes);
                        // The shift is one over the lines actually read: 1/540 for a field of a
                        // 1080-line frame, 1/1080 for the whole frame. It moves the centre's y and
                        // leaves x and both axes alone.
                        const float shift = second ? 1.0f / float(lines) : 0.0f;
                        EXPECT_FLOAT_EQ(got.centre().x, want.centre().x);
                        EXPECT_FLOAT_EQ(got.centre().y, want.centre().y + shift);
                        EXPECT_EQ(got.x_axis(), want.x_axis());
                        EXPECT_EQ(got.y_axis(), want.y_axis());

                        hot_spots s = enabled_spots(), r = enabled_spots();
                        hot_spots_info spots_got, spots_want;
                        Zurudezave::Optic::detail::hot_spots_message(s, spots_got, m, second);
                        run_bitmap_form(r, spots_want, p, format, field);
                        int found = 0;
                        for (int i = 0; i < 8; ++i) {
                            // Spots are compared without a shift: the second field is tested at
                            // the same normalised positions as the first.
                            EXPECT_EQ(spots_got.detected(i), spots_want.detected(i)) << "spot " << i;
                            found += spots_want.detected(i) == e_object_detected_yes;
                        }
                        // Both answers must occur among the eight spots, so a test that gives one
                        // constant answer cannot pass.
                        EXPECT_GT(found, 0);
                        EXPECT_LT(found, 8);
                    }
        // The two fields of the woven frame are told apart.
        object_tracking a = enabled_tracker(), b = enabled_tracker();
        const stand_in_message m{3, 0, &p, false};
        object_tracking_info f0, f1;
        Zurudezave::Optic::detail::track_message(a, f0, m, false);
        Zurudezave::Optic::detail::track_message(b, f1, m, true);
        // The swatch lies further right in field 1, so reading the wrong field, or the whole frame
        // twice, would fail here.
        EXPECT_GT(f1.centre().x - f0.centre().x, 0.2f);
    }
}

TEST(message_entry, shifts_only_detected_second_field_results)
{
    pictures found(1920, 1080, rectangle(300, 200, 1100, 700));
    pictures empty(1920, 1080, [](int, int) { return k_green; });
    object_tracking_info plain, info;
    {
        // The reference is the bitmap form on the whole picture, without any shift.
        object_tracking t = enabled_tracker();
        t(plain, found.uyvy, 16.0f / 9.0f);
    }
    // A frame of field 1 only lies one line lower even without second_field;
    // field 0 alone and progressive frames follow the flag.
    struct shift_case {
        std::uint32_t field_type;
        bool second;
        bool shifted;
    };
    // The columns are field type, flag and expected shift. Type 2 with the flag set still moves by
    // 1/1080 and not twice that, so the two reasons for a shift do not add up. The divisor is 1080
    // because none of these types is split into half-height fields.
    for (const shift_case c : {shift_case{2, false, true}, shift_case{2, true, true}, shift_case{1, false, false},
                               shift_case{1, true, true}, shift_case{0, true, true}, shift_case{7, false, false}}) {
        object_tracking t = enabled_tracker();
        const stand_in_message m{c.field_type, 0, &found, false};
        Zurudezave::Optic::detail::track_message(t, info, m, c.second);
        ASSERT_EQ(info.object_detected(), e_object_detected_yes);
        EXPECT_FLOAT_EQ(info.centre().y, plain.centre().y + (c.shifted ? 1.0f / 1080 : 0.0f))
            << c.field_type << " " << c.second;
    }

    // Nothing found, a layout without views, a disabled tracker: all zero,
    // with no shift even where a found result would move.
    struct zero_case {
        const char* name;
        pictures* p;
        std::uint32_t format;
        bool enabled;
        e_object_detected detected;
    };
    // Format 6 is the first number past the six that have views, and the next row is a value far
    // outside them. Both must report disabled even though the tracker is enabled and the picture
    // holds a target.
    for (const zero_case c : {zero_case{"not found", &empty, 0, true, e_object_detected_no},
                              zero_case{"format 6", &found, 6, true, e_object_detected_disabled},
                              zero_case{"fourcc", &found, 0x36313250u, true, e_object_detected_disabled},
                              zero_case{"disabled", &found, 0, false, e_object_detected_disabled}}) {
        SCOPED_TRACE(c.name);
        object_tracking t = enabled_tracker();
        t.enabled() = c.enabled;
        // Filled with 5 beforehand, so the zeros expected below must have been written by the call
        // and cannot be left over.
        info.m_centre = info.m_x_axis = info.m_y_axis = glm::vec2(5.0f);
        // Field type 3 with the second field is the case that would shift a found centre by 1/540,
        // so a shift added to an empty result would show as a y other than 0.
        const stand_in_message m{3, c.format, c.p, false};
        Zurudezave::Optic::detail::track_message(t, info, m, true);
        EXPECT_EQ(info.object_detected(), c.detected);
        EXPECT_EQ(info.centre(), glm::vec2(0.0f));
        EXPECT_EQ(info.x_axis(), glm::vec2(0.0f));
        EXPECT_EQ(info.y_axis(), glm::vec2(0.0f));

        hot_spots s = enabled_spots();
        hot_spots_info spots;
        // Preset to yes for the same reason: a call that returned early without writing would be
        // noticed.
        for (int i = 0; i < 8; ++i) spots.detected(i) = e_object_detected_yes;
        Zurudezave::Optic::detail::hot_spots_message(s, spots, m, true);
        // Checked just for layouts without views. The spots stay enabled even in the disabled row,
        // so formats with a view give real answers there.
        if (c.format > 5) {
            for (int i = 0; i < 8; ++i) EXPECT_EQ(spots.detected(i), e_object_detected_disabled);
        }
    }
}

// A frame posted by the other process, as a receiver opens it.
struct received_frame : Kelvo::Zuzuzerodured3::video::message {
    // The block id and offset are the two numbers that the helper answers after posting a frame.
    received_frame(unsigned block_id, unsigned offset) : Kelvo::Zuzuzerodured3::video::message(block_id, offset) {}
};

class message_from_another_process : public kc3_testing::kc3_test {
protected:
    // The helper process is started with the fixture's identifier, handed over as a string.
    std::string id() const { return std::string(identifier.begin(), identifier.end()); }
};

TEST_F(message_from_another_process, full_hd_woven_frames_give_the_bitmap_forms_results)
{
    kc3_testing::helper_process helper(id());
    ASSERT_TRUE(helper.started());
    // A local copy made with the same painter and size, used for the expected results. The helper
    // has to paint the same pixels for the comparisons to hold.
    pictures p(1920, 1080, woven_swatch());
    for (const std::uint32_t format : {0u, 2u, 4u, 5u}) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        // The request carries the format, field type 3 and 1080 lines. A reply that does not start
        // with two numbers fails the extraction below and ends the test before a frame is opened.
        std::istringstream answer(helper.call("make " + std::to_string(format) + " 3 1080"));
        unsigned block = 0, offset = 0;
        ASSERT_TRUE(answer >> block >> offset);
        const received_frame frame(block, offset);
        // Checked before any accessor is used, since the comparisons mean nothing on a frame that
        // did not open.
        ASSERT_FALSE(frame.error());
        ASSERT_EQ(frame.field_type(), Kelvo::Zuzuzerodured3::video::field_type_interleaved);
        for (const bool second : {false, true}) {
            SCOPED_TRACE(testing::Message() << "second field " << second);
            object_tracking a = enabled_tracker(), b = enabled_tracker();
            object_tracking_info got, want;
            a(got, &frame, second);
            run_bitmap_form(b, want, p, format, int(second));
            ASSERT_EQ(got.object_detected(), e_object_detected_yes);
            EXPECT_FLOAT_EQ(got.centre().x, want.centre().x);
            // 1080 woven lines give 540 per field, hence the 1/540 for the second one.
            EXPECT_FLOAT_EQ(got.centre().y, want.centre().y + (second ? 1.0f / 540 : 0.0f));
            EXPECT_EQ(got.x_axis(), want.x_axis());
            EXPECT_EQ(got.y_axis(), want.y_axis());
            // The form that returns its result is called on a const tracker and must agree with
            // the form that fills in an argument.
            const object_tracking c = enabled_tracker();
            const object_tracking_info by_value = c(&frame, second);
            EXPECT_EQ(by_value.object_detected(), got.object_detected());
            EXPECT_EQ(by_value.centre(), got.centre());

            hot_spots s = enabled_spots(), r = enabled_spots();
            hot_spots_info spots_got, spots_want;
            s(spots_got, &frame, second);
            run_bitmap_form(r, spots_want, p, format, int(second));
            // The cast makes the call go through a const object, as with the tracker above; s
            // itself is not const.
            const hot_spots_info spots_by_value = static_cast<const hot_spots&>(s)(&frame, second);
            for (int i = 0; i < 8; ++i) {
                EXPECT_EQ(spots_got.detected(i), spots_want.detected(i)) << "spot " << i;
                EXPECT_EQ(spots_by_value.detected(i), spots_want.detected(i)) << "spot " << i;
            }
        }
    }
}

}  // namespace
