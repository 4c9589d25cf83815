/*
 * Keeps the delays of answered quality requests in order, up to a fixed cap, and writes them out
 * as one CSV file whose path is listed only once the writer has finished without an error.
 */
#include "app/tester/keyframe_results.h"

#include "app/tester/csv_writer.h"

namespace latency_app {

void keyframe_results::add(bool high, int64_t delay) {
    if (entries_.size() < max_keyframe_result_entries) entries_.emplace_back(high, delay);
}

bool keyframe_results::save(const std::wstring& folder, std::vector<std::wstring>* messages) {
    saved_files_.clear();
    // Nothing to write counts as success, and no file is opened.
    if (entries_.empty()) return true;
    const char* const suffixes[1] = {" Keyframe Timings.csv"};
    const std::vector<result_file> files = names_.open(folder, id_text(), suffixes);
    csv_writer out(files[0].fd);
    out.print("Enabled,Latency (milliseconds),Latency (microseconds)\n");
    // Both columns truncate the nanoseconds: 1,234,567,890 gives 1234 and 1234567.
    for (const auto& [high, delay] : entries_)
        out.print("%d,%lld,%lld\n", high ? 1 : 0, static_cast<long long>(delay / 1'000'000),
                  static_cast<long long>(delay / 1000));
    if (out.finish()) {
        saved_files_.push_back(files[0].path);
        return true;
    }
    if (messages) messages->push_back(result_file_message("T", files[0], out.error()));
    return false;
}

}  // namespace latency_app
