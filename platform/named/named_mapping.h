#pragma once
// Named shared objects: files in the name directory (ZAV_NAME_DIR, as for the
// name claims), mapped with mmap. An object exists while a process holds it:
// every holder keeps a shared flock on its file, so the kernel lets go of a
// crashed holder's share. A file nobody holds is stale; an open removes it (or
// starts it again zeroed where creation is allowed) and sweep_stale removes the
// rest. Files are owner-only (0600) and another user's file is never used.
// The directory lock's file goes with the user's last object file.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::named {

enum class open_mode { create_or_open, must_exist };

// The file name of an object: "zav-obj-" and the name escaped as for the name
// claims; empty when the result does not fit a file name.
std::string object_file_of(const std::string& name);

// Runs once on a freshly created (zeroed) object, before any other opener can
// see it: process-shared locks are set up here.
using init_function = void (*)(uint8_t* data, size_t size, void* context);

class mapping {
public:
    mapping() = default;
    ~mapping();
    mapping(mapping&& other) noexcept;
    mapping& operator=(mapping&& other) noexcept;
    mapping(const mapping&) = delete;
    mapping& operator=(const mapping&) = delete;

    // Creates or opens the named object of the given size and maps it for
    // reading and writing. existed tells whether a live object was there.
    // must_exist fails unless some process holds the object. An existing
    // object smaller than size fails. Gives up what was held first.
    bool open(const std::string& name, size_t size, open_mode mode, bool* existed = nullptr,
              init_function init = nullptr, void* context = nullptr);
    // An unnamed object of this process (and of children it shares it with).
    bool open_unnamed(size_t size, init_function init = nullptr, void* context = nullptr);
    // Unmaps and lets go; the last holder removes the file.
    void close();

    // Marks this holder as the object's owner for as long as it holds it (a
    // lock the kernel drops with the process), so that others can tell an
    // object whose owner is gone from one that is merely held open. The
    // owner's close removes the name even while others hold the object.
    bool mark_owner();
    // Whether some other holder marked itself owner and still holds it.
    bool owner_present() const;

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool is_open() const { return data_ != nullptr; }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    int fd_ = -1;
    bool owner_ = false;
    std::string path_;
};

// Whether a live process holds the named object. A stale file is removed.
bool object_exists(const std::string& name);
// Whether the named object has a living owner (mark_owner); a stale file is
// removed.
bool object_owned(const std::string& name);

// Removes every stale object file of the name directory.
void sweep_stale();

}  // namespace platform::named
