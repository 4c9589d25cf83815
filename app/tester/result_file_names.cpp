/*
 * Opens the files of one save under a common stem. The first save into a folder claims a stem by
 * creating each wanted file exclusively, and backs out through close_all when a name is taken;
 * later saves there truncate and reuse the same names. Only the latest folder and stem are
 * remembered, so returning to an earlier folder claims a new stem.
 */
#include "app/tester/result_file_names.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "runtime/util/text_conversion.h"

namespace latency_app {
namespace {

using Zurudezave::ZAV::Zivurav::utf8_to_wstring;
using Zurudezave::ZAV::Zivurav::wstring_to_utf8;

constexpr mode_t file_mode = 0666;  // the umask decides, as for any file the user saves

void close_all(std::vector<result_file>& files) {
    for (result_file& file : files) {
        // A file that failed to open is skipped and not unlinked: it may exist already and belong
        // to another run.
        if (file.fd < 0) continue;
        close(file.fd);
        unlink(file.path.c_str());
        file.fd = -1;
        file.error = EEXIST;  // its name set is someone else's
    }
}

void open_one(result_file& file, std::string path, int flags) {
    file.path = std::move(path);
    file.fd = ::open(file.path.c_str(), flags, file_mode);
    file.error = file.fd < 0 ? errno : 0;
}

}  // namespace

std::wstring result_file_message(const char* tag, const result_file& file, int write_error) {
    const bool opened = file.fd >= 0;
    const int error = opened ? write_error : file.error;
    std::string text = std::string("Results[") + tag + "]: error " + (opened ? "writing" : "opening") + " file";
    if (!file.path.empty()) text += " " + file.path;
    // A zero error, such as a write failure that left no errno, drops the reason from the text.
    if (error != 0) text += std::string(": ") + std::strerror(error);
    return utf8_to_wstring(text);
}

std::vector<result_file> result_file_names::open(const std::wstring& folder, const std::wstring& id_text,
                                                 std::span<const char* const> suffixes) {
    const std::string dir = wstring_to_utf8(folder.c_str());
    std::vector<result_file> files(suffixes.size());

    if (!stem_.empty() && dir == folder_) {
        // Joined without a separator, so the folder must already end in one.
        const std::string base = dir + stem_;
        for (size_t i = 0; i < suffixes.size(); ++i)
            if (suffixes[i]) open_one(files[i], base + suffixes[i], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
        return files;
    }

    const std::string id = wstring_to_utf8(id_text.c_str());
    for (int n = 1; n <= max_result_name_candidates; ++n) {
        const std::string stem = n == 1 ? id : id + " (" + std::to_string(n) + ")";
        const std::string base = dir + stem;
        bool taken = false;
        bool any_opened = false;
        for (size_t i = 0; i < suffixes.size() && !taken; ++i) {
            if (!suffixes[i]) continue;
            open_one(files[i], base + suffixes[i], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
            if (files[i].fd >= 0)
                any_opened = true;
            else if (files[i].error == EEXIST)
                taken = true;
        }
        // Only EEXIST moves on to the next stem. Other errors, such as a refused permission, stay
        // in their entry and are returned beside the files that did open.
        if (taken) {
            close_all(files);
            continue;
        }
        // Names are kept only once a file exists under them; a folder that
        // refused everything is tried afresh next time.
        if (any_opened) {
            folder_ = dir;
            stem_ = stem;
        }
        return files;
    }
    return files;
}

}  // namespace latency_app
