#pragma once
// What one test run leaves behind: an id, the moment it started, and the
// files it can write into a folder the user picks.
#include <cstdint>
#include <string>
#include <vector>

namespace latency_app {

class results {
public:
    // Start time from the system clock.
    results();
    // Start time given, in 100-ns units since 1970-01-01 UTC.
    explicit results(int64_t start_time);
    results(const results&) = delete;
    results& operator=(const results&) = delete;
    virtual ~results();

    // Writes the run's files into folder (which ends in a separator); error
    // texts go to messages when it is not null. True when nothing failed.
    virtual bool save(const std::wstring& folder, std::vector<std::wstring>* messages) = 0;

    // The files the last save wrote whole (UTF-8 paths, in the order
    // written): this run's own, never another's that shares its id text.
    const std::vector<std::string>& saved_files() const { return saved_files_; }

    int32_t id() const { return id_; }
    int64_t start_time() const { return start_time_; }

    // The start time in whole seconds as local time, "%Y-%m-%d %H%M%S";
    // every file name begins with it.
    std::wstring id_text() const;

protected:
    std::vector<std::string> saved_files_;

private:
    const int32_t id_;  // from one process-wide counter, the first 0
    const int64_t start_time_;
};

}  // namespace latency_app
