/*
 * Turns a folder name into an absolute path, makes what is missing of it and proves by a trial
 * file that it can be written. The path ends in a slash from the first step on, and both the loop
 * over parents and the later joining of file names depend on that.
 */
#include "app/tester/results_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace latency_app {
namespace {

std::string reason(const std::string& path, int error) { return path + ": " + std::strerror(error); }

}  // namespace

std::string absolute_folder(const std::string& folder) {
    std::string path = folder;
    if (path.empty() || path[0] != '/') {
        std::string cwd(4096, '\0');
        // If the current directory cannot be read, the path stays relative.
        if (getcwd(cwd.data(), cwd.size())) {
            cwd.resize(std::strlen(cwd.c_str()));
            path = cwd + (path.empty() ? "" : "/" + path);
        }
    }
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

bool prepare_results_folder(const std::string& folder, std::string& absolute, std::string& why) {
    const std::string path = absolute_folder(folder);
    // Starts after the leading slash and stops at each later one: "/a/b/" makes "/a", then "/a/b".
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        // EEXIST also covers a plain file of that name, which the checks below catch.
        if (mkdir(prefix.c_str(), 0777) == 0 || errno == EEXIST) continue;
        why = "the folder " + path + " cannot be made: " + reason(prefix, errno);
        return false;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        why = "the folder " + path + " cannot be used: " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = "the folder " + path + " cannot be used: " + std::strerror(ENOTDIR);
        return false;
    }
    // Only a file made in it shows that it takes files (a read-only file
    // system, a full disk of inodes, permissions that root ignores...).
    std::string probe = path + ".zav-write-check-XXXXXX";
    const int fd = mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) {
        why = "the folder " + path + " cannot be written: " + std::strerror(errno);
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    absolute = path;
    return true;
}

std::vector<std::string> default_fallback_folders() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return {absolute_folder(""), absolute_folder(tmp && *tmp ? tmp : "/tmp")};
}

}  // namespace latency_app
