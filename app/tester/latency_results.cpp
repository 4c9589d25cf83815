/*
 * Collects the analysed frames of a latency test and derives two smaller lists from them, the
 * measured flips and the GOP sizes. Each kept record updates all the lists it belongs to in one
 * add call, which relies on its caller for locking. On save, each list that has entries becomes
 * its own CSV file, and a failure in one does not keep the others from being written.
 */
#include "app/tester/latency_results.h"

#include "app/tester/csv_writer.h"

namespace latency_app {

void latency_results::add(frame_record_ptr record) {
    if (!record) return;
    // The results begin with the first I-frame; what came before is dropped
    // with its measurement.
    if (frames_.empty() && !record->i_frame) return;
    // Checked before the lists below are touched, so a record past the cap leaves no tick and no
    // GOP count behind.
    if (frames_.size() >= max_frames_) {
        ++dropped_frames_;
        return;
    }
    if (record->latency_measured) ticks_.emplace_back(record->color_flag, record->latency);
    if (record->long_gop) {
        // An I-frame opens a count at 1 and the long-GOP frames after it raise it: I P P I P gives
        // 3 and 2. The last count stops where the test did, so it may be a partial GOP.
        if (record->i_frame)
            gop_sizes_.push_back(1);
        else if (!gop_sizes_.empty())
            ++gop_sizes_.back();
        // A long-GOP frame with no long-GOP I-frame before it belongs to no
        // GOP we saw begin, so it is counted in none.
    }
    // The pixels go before the record is stored, since save reads only its times and descriptions.
    record->release_pixels();
    frames_.push_back(std::move(record));
}

bool latency_results::save(const std::wstring& folder, std::vector<std::wstring>* messages) {
    auto report = [messages](std::wstring text) {
        if (messages) messages->push_back(std::move(text));
    };
    // A null suffix marks a list with no entries. Positions stay fixed, so files[1] belongs to the
    // ticks even when another list is empty.
    const char* const suffixes[3] = {
        frames_.empty() ? nullptr : " Latency Frame Timings.csv",
        ticks_.empty() ? nullptr : " Latency Tick Timings.csv",
        gop_sizes_.empty() ? nullptr : " Latency GOP Sizes.csv",
    };
    saved_files_.clear();
    if (frames_.empty()) report(L"Results: no frames captured");
    // Reached with no frames, as ticks and GOP sizes come only from kept frames; an empty test is
    // reported but still succeeds.
    if (!suffixes[0] && !suffixes[1] && !suffixes[2]) return true;

    const std::vector<result_file> files = names_.open(folder, id_text(), suffixes);
    bool ok = true;

    if (suffixes[0]) {
        csv_writer out(files[0].fd);
        out.print("RZ,I-frame,Latency Measured?,Latency Time,Decoder Time,Analyze Time,Resolution,Frame Rate,"
                  "Frame Size,Timestamp,Timecode\n");
        // Times are written in whole microseconds, and an unmeasured frame shows 0 as its latency.
        for (const frame_record_ptr& f : frames_)
            out.print("%d,%d,%d,%lld,%lld,%lld,%dx%d,%d/%d,%d,%lld,%lld\n", f->long_gop ? 1 : 0, f->i_frame ? 1 : 0,
                      f->latency_measured ? 1 : 0,
                      static_cast<long long>(f->latency_measured ? f->latency / 1000 : 0),
                      static_cast<long long>((f->decode_end - f->decode_start) / 1000),
                      static_cast<long long>((f->analyze_end - f->analyze_start) / 1000), f->compressed.xres,
                      f->compressed.yres, f->compressed.frame_rate_n, f->compressed.frame_rate_d,
                      static_cast<int>(f->compressed.data_size), static_cast<long long>(f->compressed.timestamp),
                      static_cast<long long>(f->compressed.timecode));
        if (out.finish()) {
            saved_files_.push_back(files[0].path);
        } else {
            report(result_file_message("FT", files[0], out.error()));
            ok = false;
        }
    }
    if (suffixes[1]) {
        csv_writer out(files[1].fd);
        out.print("Enabled,Latency (milliseconds),Latency (microseconds)\n");
        // One row per measured flip: 45,678,901 ns becomes 45 and 45678.
        for (const auto& [flag, latency] : ticks_)
            out.print("%d,%lld,%lld\n", flag ? 1 : 0, static_cast<long long>(latency / 1'000'000),
                      static_cast<long long>(latency / 1000));
        if (out.finish()) {
            saved_files_.push_back(files[1].path);
        } else {
            report(result_file_message("T", files[1], out.error()));
            ok = false;
        }
    }
    if (suffixes[2]) {
        csv_writer out(files[2].fd);
        out.print("GOP size\n");
        for (int32_t size : gop_sizes_) out.print("%d\n", size);
        if (out.finish()) {
            saved_files_.push_back(files[2].path);
        } else {
            report(result_file_message("G", files[2], out.error()));
            ok = false;
        }
    }
    return ok;
}

}  // namespace latency_app
