#include "runtime/strings/unique_name.h"

#include "runtime/shared/shared_instance.h"

namespace Zurudezave::ZAV::Plugins::Lib::strings {

namespace {

// Holds only a weak reference, so the set dies with its last user. Never
// torn down, so a unique_name may be made or dropped at any point of the
// process's life, static destruction included.
std::shared_ptr<unique_name::globals> obtain_globals()
{
    static auto* registry = new Zivurav::shared_instance<unique_name::globals>;
    return registry->acquire();
}

}  // namespace

unique_name::unique_name(const std::string& name) : globals_(obtain_globals())
{
    if (name.empty()) return;
    std::lock_guard guard(globals_->lock);
    if (globals_->names.count(name)) return;  // held by another object of this process
    platform::name_claim claim;
    if (claim.claim(name) != platform::name_claim_status::created) return;  // held elsewhere, or no claim possible
    globals_->names.insert(name);
    name_ = name;
    event_ = std::move(claim);
}

unique_name::unique_name(unique_name&& other) noexcept
    : name_(std::move(other.name_)), event_(std::move(other.event_)), globals_(std::move(other.globals_))
{
    other.name_.clear();
}

unique_name& unique_name::operator=(unique_name&& other) noexcept
{
    if (this != &other) {
        release();
        name_ = std::move(other.name_);
        other.name_.clear();
        event_ = std::move(other.event_);
        globals_ = std::move(other.globals_);
    }
    return *this;
}

unique_name::~unique_name()
{
    release();
}

void unique_name::release()
{
    if (name_.empty()) return;
    std::lock_guard guard(globals_->lock);
    globals_->names.erase(name_);
    event_.close();
    name_.clear();
}

}  // namespace Zurudezave::ZAV::Plugins::Lib::strings
