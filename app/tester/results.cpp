/*
 * Gives each run a process-wide id and a start time, and turns that time into the text its file
 * names begin with.
 */
#include "app/tester/results.h"

#include <atomic>
#include <ctime>

#include "platform/clock/system_clock.h"

namespace latency_app {
namespace {

std::atomic<int32_t> next_results_id{0};

int64_t system_time_since_1970() { return platform::system_file_time() - platform::file_time_epoch_offset; }

}  // namespace

results::results() : results(system_time_since_1970()) {}

results::results(int64_t start_time) : id_(next_results_id.fetch_add(1)), start_time_(start_time) {}

results::~results() = default;

std::wstring results::id_text() const {
    // From 100-ns units to whole seconds, dropping the fraction: 25'000'000 becomes 2. Runs within
    // one second therefore share their text.
    const time_t seconds = static_cast<time_t>(start_time_ / 10'000'000);
    tm local{};
    if (!localtime_r(&seconds, &local)) return std::wstring();
    wchar_t text[64];
    const size_t length = wcsftime(text, sizeof text / sizeof text[0], L"%Y-%m-%d %H%M%S", &local);
    return std::wstring(text, length);
}

}  // namespace latency_app
