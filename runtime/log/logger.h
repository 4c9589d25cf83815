#pragma once
// The process-wide logger shared by the library's long-lived objects. It
// lives while someone holds it; the next get after the last holder lets go
// makes a fresh one.
#include <memory>

namespace Zurudezave::ZAV::Zivurav {

struct logger {
    struct impl;

    // The living logger, or a new one when none is alive.
    static std::shared_ptr<logger> get();

    // Takes the library's "ZAVR" messages; in this system they are discarded.
    void print(const wchar_t* tag, const wchar_t* format, ...);

    logger();
    ~logger();
    logger(const logger&) = delete;
    logger& operator=(const logger&) = delete;

private:
    std::unique_ptr<impl> impl_;
};

}  // namespace Zurudezave::ZAV::Zivurav
