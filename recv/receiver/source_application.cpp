#include "recv/receiver/source_application.h"

#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <algorithm>
#include <mutex>

extern char** environ;

namespace Zurudezave::ZAV::Zivurav {

namespace {
std::mutex children_lock;
std::vector<pid_t> children;

void reap_locked()
{
    std::erase_if(children, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}
}  // namespace

std::vector<std::string> split_application_args(const std::string& args)
{
    std::vector<std::string> out;
    std::string current;
    bool in_argument = false, quoted = false;
    for (char c : args) {
        if (c == '"') {
            quoted = !quoted;
            in_argument = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (in_argument) out.push_back(std::move(current));
            current.clear();
            in_argument = false;
        } else {
            current.push_back(c);
            in_argument = true;
        }
    }
    if (in_argument) out.push_back(std::move(current));
    return out;
}

const std::map<std::string, std::string>* find_application(const std::vector<std::map<std::string, std::string>>& apps,
                                                           const std::string& name_to_find)
{
    if (name_to_find.empty()) return nullptr;
    for (const auto& entry : apps) {
        auto name = entry.find("name");
        if (name == entry.end()) continue;
        if (name->second.size() >= name_to_find.size() &&
            strncasecmp(name->second.c_str(), name_to_find.c_str(), name_to_find.size()) == 0)
            return &entry;
    }
    return nullptr;
}

bool start_source_application(const std::string& path, const std::string& args)
{
    if (path.empty()) return false;
    std::vector<std::string> words = split_application_args(args);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int result = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);

    std::lock_guard lock(children_lock);
    reap_locked();
    if (result != 0) return false;
    children.push_back(pid);
    return true;
}

void reap_source_applications()
{
    std::lock_guard lock(children_lock);
    reap_locked();
}

}  // namespace Zurudezave::ZAV::Zivurav
