#pragma once
// A machine-wide claim on a name: only one holder on the machine at a time,
// and the kernel gives the claim up when the holding process ends, however
// it ends. Each name is a lock on a file in the name directory (the setting
// ZAV_NAME_DIR, "/dev/shm" when unset). The holder removes the file when it
// gives the name up, so only a claim held now (or one whose process was
// killed) leaves a file there.
#include <string>

namespace platform {

enum class name_claim_status {
    created,         // this object now holds the name
    already_exists,  // another holder has it
    failed,          // the claim could not be made at all
};

class name_claim {
public:
    name_claim() = default;
    ~name_claim();
    name_claim(name_claim&& other) noexcept;
    name_claim& operator=(name_claim&& other) noexcept;
    name_claim(const name_claim&) = delete;
    name_claim& operator=(const name_claim&) = delete;

    // Gives up what this object holds first.
    name_claim_status claim(const std::string& name);
    // The same, waiting up to the given time while another holder has it.
    name_claim_status claim_within(const std::string& name, unsigned milliseconds);
    bool held() const { return fd_ >= 0; }
    // Gives the name up; nothing happens without a claim.
    void close();

private:
    int fd_ = -1;
    std::string path_;
};

// The directory the name files live in.
std::string name_directory();

// The file name for a name: "zav-name-" and the name with every byte outside
// [A-Za-z0-9._-] written as %XX, so that no name can leave the directory or
// meet another name's file.
std::string name_file_of(const std::string& name);

}  // namespace platform
