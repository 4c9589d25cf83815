#include "runtime/config/validation_context.h"

#include "runtime/config/optional_entropy.h"

#include <cstring>
#include <netdb.h>
#include <sys/socket.h>

namespace Zurudezave::ZAV::Config {

namespace {

thread_local const validation_context* current = nullptr;

}  // namespace

bool resolve_ipv4_with_system(const std::string& host, in_addr& address)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    addrinfo* results = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &results) != 0 || !results) return false;
    bool found = false;
    if (results->ai_family == AF_INET && results->ai_addr && results->ai_addrlen >= sizeof(sockaddr_in)) {
        sockaddr_in first {};
        std::memcpy(&first, results->ai_addr, sizeof first);
        address = first.sin_addr;
        found = true;
    }
    ::freeaddrinfo(results);
    return found;
}

validation_context make_validation_context(const platform::env_lookup& getenv,
                                           const platform::registry::store& registry, ipv4_resolver resolver)
{
    validation_context context;
    context.optional_entropy = optional_entropy(registry);
    context.key_files = platform::protect::key_files_from(getenv);
    context.resolve_ipv4 = resolver ? std::move(resolver) : ipv4_resolver(resolve_ipv4_with_system);
    return context;
}

validation_context current_validation_context()
{
    if (current) return *current;
    return make_validation_context(platform::real_getenv,
                                   platform::registry::store::from_environment(platform::real_getenv));
}

scoped_validation_context::scoped_validation_context(validation_context context)
    : context_(std::move(context)), previous_(current)
{
    if (!context_.resolve_ipv4) context_.resolve_ipv4 = resolve_ipv4_with_system;
    current = &context_;
}

scoped_validation_context::~scoped_validation_context() { current = previous_; }

}  // namespace Zurudezave::ZAV::Config
