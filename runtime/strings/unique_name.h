#pragma once
// A name that no other holder in this process, and no other process on the
// machine, holds at the same time. Within the process the claimed names sit
// in one shared set that lives exactly as long as some unique_name refers to
// it; across processes the name is a machine-wide claim that the system
// gives up when the holding process ends.
#include "platform/names/name_claim.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace Zurudezave::ZAV::Plugins::Lib::strings {

class unique_name {
public:
    struct globals {
        std::mutex lock;
        std::set<std::string> names;  // every name claimed in the process
    };

    // Holds no claim and no reference to the set.
    unique_name() noexcept = default;
    // Tries to claim the name; holds nothing when it is empty or taken. The
    // reference to the set is kept either way.
    explicit unique_name(const std::string& name);
    unique_name(unique_name&& other) noexcept;
    // Releases this object's claim, then takes over the other's.
    unique_name& operator=(unique_name&& other) noexcept;
    unique_name(const unique_name&) = delete;
    unique_name& operator=(const unique_name&) = delete;
    ~unique_name();

    bool valid() const { return !name_.empty(); }
    const std::string& name() const { return name_; }
    // Gives the claim up; nothing happens without one.
    void release();

    const std::shared_ptr<globals>& shared_globals() const { return globals_; }

private:
    std::string name_;
    platform::name_claim event_;
    std::shared_ptr<globals> globals_;
};

}  // namespace Zurudezave::ZAV::Plugins::Lib::strings
