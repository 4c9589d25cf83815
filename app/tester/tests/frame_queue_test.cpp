/*
 * Checks the memory rules of frame records and the order and limits of the queue that carries them
 * between threads. Sizes are compared exactly, with a record's buffer taking 44 bytes more than
 * its payload. Several checks rely on a memory checker: a double free or a leaked record shows
 * only when the tests run under one.
 */
#include "app/tester/frame_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace latency_app {
namespace {

frame_record_ptr record_of(uint32_t data_size, int32_t test_id = 0) {
    video_frame_info info{};
    info.size = sizeof info;
    info.data_size = data_size;
    frame_record_ptr r = make_frame_record(info);
    r->test_id = test_id;
    return r;
}

TEST(frame_record, buffer_is_aligned_padded_and_metadata_dropped) {
    static const char text[] = "<meta/>";
    video_frame_info info{};
    info.data_size = 1000;
    info.xres = 1920;
    info.metadata = text;
    frame_record_ptr r = make_frame_record(info);
    ASSERT_TRUE(r);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r->data) % 16, 0u);
    // 1000 bytes of payload and 44 of padding.
    EXPECT_EQ(r->data_capacity, 1044u);
    EXPECT_EQ(r->compressed.metadata, nullptr);
    EXPECT_EQ(r->compressed.xres, 1920);
    EXPECT_EQ(r->picture, nullptr);
    EXPECT_EQ(r->decoded.xres, 0);
    for (size_t i = 1000; i < 1044; ++i) EXPECT_EQ(r->data[i], 0) << i;  // readers may look into the padding

    // The limit itself is allowed and one byte more is not. UINT32_MAX guards the size sum: adding
    // 44 in 32 bits would wrap round to 43 and ask for a tiny buffer.
    info.data_size = max_frame_record_data;
    EXPECT_TRUE(make_frame_record(info));
    info.data_size = max_frame_record_data + 1;
    EXPECT_FALSE(make_frame_record(info));
    info.data_size = UINT32_MAX;
    EXPECT_FALSE(make_frame_record(info));
}

TEST(frame_record, release_pixels_keeps_descriptions_and_frees_both_buffers_once) {
    frame_record_ptr r = record_of(64);
    r->decode_end = 42;
    ASSERT_TRUE(r->allocate_picture(3840, 2160));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r->picture) % 16, 0u);
    // 64 + 44 for the compressed buffer and 8,294,400 for the picture, 8,294,508 in all.
    EXPECT_EQ(r->held_bytes(), 108u + 3840u * 2160u);
    r->release_pixels();
    EXPECT_EQ(r->data, nullptr);
    EXPECT_EQ(r->picture, nullptr);
    EXPECT_EQ(r->held_bytes(), 0u);
    EXPECT_EQ(r->decode_end, 42);

    // A picture that is the compressed buffer itself is freed only once.
    frame_record_ptr same = record_of(64);
    same->picture = same->data;
    same->picture_bytes = 64;
    // The shared buffer is counted once: 108, not 108 + 64.
    EXPECT_EQ(same->held_bytes(), 108u);
    same.reset();  // ASan reports a double free here if there is one
}

TEST(frame_queue, clear_queue_frees_every_record_and_tolerates_an_empty_queue) {
    std::deque<frame_record_ptr> queue;
    std::mutex mutex;
    clear_queue(queue, &mutex);
    clear_queue(queue, nullptr);
    EXPECT_TRUE(queue.empty());
    for (int i = 0; i < 3; ++i) queue.push_back(record_of(100));
    // A null record is what marks the end of a queue, so clearing has to cope with one among real
    // records.
    queue.push_back(nullptr);
    clear_queue(queue, &mutex);  // LeakSanitizer reports any record left behind
    EXPECT_TRUE(queue.empty());
}

TEST(frame_queue, consumer_takes_records_in_order_and_ends_at_the_null_record) {
    frame_queue queue;
    std::vector<int32_t> seen;
    std::thread consumer([&] {
        while (frame_record_ptr r = queue.pop()) seen.push_back(r->test_id);
    });
    for (int32_t i = 0; i < 100; ++i) ASSERT_TRUE(queue.push(record_of(16, i)));
    queue.push_end();
    // The join comes before seen is read, so the vector needs no lock of its own.
    consumer.join();
    ASSERT_EQ(seen.size(), 100u);
    for (int32_t i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_EQ(queue.bytes(), 0u);
}

TEST(frame_queue, refuses_records_past_its_count_and_byte_bounds_until_room_is_made) {
    // Three records of 54 bytes are far below the byte bound, so only the count can refuse here.
    frame_queue by_count({2, 1 << 20});
    EXPECT_TRUE(by_count.push(record_of(10)));
    EXPECT_TRUE(by_count.push(record_of(10)));
    EXPECT_FALSE(by_count.push(record_of(10)));
    EXPECT_FALSE(by_count.push(nullptr));
    by_count.push_end();  // the end marker always gets in
    EXPECT_EQ(by_count.size(), 3u);
    EXPECT_TRUE(by_count.pop());
    // The queue now holds one record and the end marker. A second record still fits under the
    // bound of 2, so the marker takes up no record's place.
    EXPECT_TRUE(by_count.push(record_of(10)));

    // Bytes count what a record holds: its buffer and a decoded picture.
    frame_queue by_bytes({100, 1000});
    EXPECT_TRUE(by_bytes.push(record_of(456)));  // 500 bytes
    EXPECT_TRUE(by_bytes.push(record_of(456)));  // 1000: full
    // An empty payload still holds its 44 bytes of padding, which would make 1044.
    EXPECT_FALSE(by_bytes.push(record_of(0)));
    EXPECT_EQ(by_bytes.bytes(), 1000u);
    frame_record_ptr taken = by_bytes.pop();
    EXPECT_EQ(by_bytes.bytes(), 500u);
    frame_record_ptr big = record_of(0);
    // The picture adds 4000 bytes to the record's 44, so it could not fit even in an empty queue.
    ASSERT_TRUE(big->allocate_picture(4000, 1));
    EXPECT_FALSE(by_bytes.push(std::move(big)));  // more than the whole bound
    by_bytes.clear();
    EXPECT_EQ(by_bytes.size(), 0u);
    EXPECT_EQ(by_bytes.bytes(), 0u);
}

}  // namespace
}  // namespace latency_app
