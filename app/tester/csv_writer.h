#pragma once
// One result file being written: printf-style lines whose "\n" become CR LF,
// as the files have always been, whatever system writes them.
#include <cstdio>

namespace latency_app {

class csv_writer {
public:
    // Takes over an open descriptor (or -1, which gives a failed writer).
    explicit csv_writer(int fd);
    csv_writer(const csv_writer&) = delete;
    csv_writer& operator=(const csv_writer&) = delete;
    ~csv_writer();

    [[gnu::format(printf, 2, 3)]] void print(const char* format, ...);

    // Flushes and closes; false when any write or the close failed.
    bool finish();
    // The system's reason for the first failed write or close; 0 when none
    // (or when no descriptor was given).
    int error() const { return error_; }

private:
    void fail(int error);

    FILE* file_ = nullptr;
    bool failed_ = false;
    int error_ = 0;
};

}  // namespace latency_app
