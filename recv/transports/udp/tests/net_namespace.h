#pragma once
// Network namespaces made by a test for itself, so that multicast and
// multi-adapter cases never touch the machine's own interfaces. Removed on
// destruction, also when the test fails.
#include <string>

namespace zav_udp_test {

// Empty when namespaces can be made here; otherwise why not (the test skips).
std::string namespace_support();

class net_namespace {
public:
    explicit net_namespace(const std::string& base);  // the name gets the process id appended
    ~net_namespace();
    net_namespace(const net_namespace&) = delete;
    net_namespace& operator=(const net_namespace&) = delete;

    bool ok() const { return ok_; }
    const std::string& name() const { return name_; }
    // Runs "ip -n <name> <args>"; true on success.
    bool ip(const std::string& args) const;

private:
    std::string name_;
    bool ok_ = false;
};

// Moves the calling thread into a namespace until destroyed; sockets made
// meanwhile stay in it.
class inside_namespace {
public:
    explicit inside_namespace(const net_namespace& ns);
    ~inside_namespace();
    inside_namespace(const inside_namespace&) = delete;
    inside_namespace& operator=(const inside_namespace&) = delete;
    bool ok() const { return ok_; }

private:
    int original_ = -1;
    bool ok_ = false;
};

}  // namespace zav_udp_test
