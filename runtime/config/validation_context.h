#pragma once
// What the validators reach outside the value itself: the optional-entropy
// text and key files that open protected application entries, and the name
// resolver of the discovery list. By default these come from the real
// environment, the default registry store and the system resolver; the
// process-wide load puts the ones of its layer sources in place for its run,
// and tests and fuzz targets put their own in place the same way.
#include "platform/env/env_lookup.h"
#include "platform/protect/protect.h"
#include "platform/registry/registry_store.h"

#include <functional>
#include <netinet/in.h>
#include <string>

namespace Zurudezave::ZAV::Config {

// Resolves a host name to its first IPv4 address; false when it cannot.
using ipv4_resolver = std::function<bool(const std::string& host, in_addr& address)>;

// getaddrinfo with the hint family AF_INET and no service.
bool resolve_ipv4_with_system(const std::string& host, in_addr& address);

struct validation_context {
    std::string optional_entropy;
    platform::protect::key_files key_files;
    ipv4_resolver resolve_ipv4;
};

// The context of the given settings: entropy from the store's
// HKEY_LOCAL_MACHINE (or the built-in value), key files from the variables,
// the system resolver unless another is given.
validation_context make_validation_context(const platform::env_lookup& getenv,
                                           const platform::registry::store& registry,
                                           ipv4_resolver resolver = {});

// The context in force on this thread: the innermost scoped one, else the
// default of the real environment and the default registry store.
validation_context current_validation_context();

// Puts a context in force on this thread for the object's life.
class scoped_validation_context {
public:
    explicit scoped_validation_context(validation_context context);
    ~scoped_validation_context();
    scoped_validation_context(const scoped_validation_context&) = delete;
    scoped_validation_context& operator=(const scoped_validation_context&) = delete;

private:
    validation_context context_;
    const validation_context* previous_;
};

}  // namespace Zurudezave::ZAV::Config
