#pragma once
// A counting semaphore with a machine-wide name, shared by every process that
// opens the same name (POSIX named semaphores). The platform's semaphores
// vanish with their last handle; these stay until unlinked, so a count taken
// by a process that died without giving it back stays taken until the
// machine restarts or the name is removed.
#include <memory>
#include <string>

namespace platform::d3d11 {

class named_semaphore {
public:
    // Opens the semaphore of that name, creating it with the initial count
    // when nobody has yet. Null when it can be neither created nor opened.
    static std::unique_ptr<named_semaphore> create_or_open(const std::string& name, long initial, long maximum);

    ~named_semaphore();
    named_semaphore(const named_semaphore&) = delete;
    named_semaphore& operator=(const named_semaphore&) = delete;

    // Takes one unit without waiting; false when none is free.
    bool try_wait();
    // Gives back `count` units; `previous` (if given) receives the count
    // before. Fails, changing nothing, when the count would pass the maximum.
    bool release(long count, long* previous = nullptr);

    const std::string& name() const { return name_; }

private:
    named_semaphore(void* handle, std::string name, long maximum);

    void* handle_;
    std::string name_;
    long maximum_;
};

// The system-level name a semaphore name maps to: "/" and the name with
// every byte outside [A-Za-z0-9._-] written as %XX.
std::string semaphore_path_of(const std::string& name);

// Removes the name; processes holding it keep their semaphore. For tests and
// tools; nothing happens when the name does not exist.
void remove_named_semaphore(const std::string& name);

}  // namespace platform::d3d11
