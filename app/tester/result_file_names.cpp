#include "app/tester/result_file_names.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "recv/runtime/util/text_conversion.h"

namespace latency_app {
namespace {

using Zurudezave::ZAV::Zivurav::wstring_to_utf8;

constexpr mode_t file_mode = 0666;  // the umask decides, as for any file the user saves

void close_all(std::vector<int>& fds, bool remove, const std::string& base, std::span<const char* const> suffixes) {
    for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i] < 0) continue;
        close(fds[i]);
        if (remove) unlink((base + suffixes[i]).c_str());
        fds[i] = -1;
    }
}

}  // namespace

std::vector<int> result_file_names::open(const std::wstring& folder, const std::wstring& id_text,
                                         std::span<const char* const> suffixes) {
    const std::string dir = wstring_to_utf8(folder.c_str());
    std::vector<int> fds(suffixes.size(), -1);

    if (!stem_.empty() && dir == folder_) {
        const std::string base = dir + stem_;
        for (size_t i = 0; i < suffixes.size(); ++i)
            if (suffixes[i])
                fds[i] = ::open((base + suffixes[i]).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, file_mode);
        return fds;
    }

    const std::string id = wstring_to_utf8(id_text.c_str());
    for (int n = 1; n <= max_result_name_candidates; ++n) {
        const std::string stem = n == 1 ? id : id + " (" + std::to_string(n) + ")";
        const std::string base = dir + stem;
        bool taken = false;
        bool any_opened = false;
        for (size_t i = 0; i < suffixes.size() && !taken; ++i) {
            if (!suffixes[i]) continue;
            fds[i] = ::open((base + suffixes[i]).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, file_mode);
            if (fds[i] >= 0)
                any_opened = true;
            else if (errno == EEXIST)
                taken = true;
        }
        if (taken) {
            close_all(fds, true, base, suffixes);
            continue;
        }
        // Names are kept only once a file exists under them; a folder that
        // refused everything is tried afresh next time.
        if (any_opened) {
            folder_ = dir;
            stem_ = stem;
        }
        return fds;
    }
    return fds;
}

}  // namespace latency_app
