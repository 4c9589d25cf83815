#include "recv/discovery/mdns/machine_mutex.h"

#include "platform/names/name_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace Zurudezave::ZAV::Zivurav {

bool machine_mutex::lock_for(unsigned milliseconds)
{
    // Each attempt uses a descriptor of its own: file locks belong to the
    // open file, so two threads of this process exclude each other as well.
    const std::string path = platform::name_directory() + "/" + platform::name_file_of("mutex-" + name_);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(fd);
    return false;
}

void machine_mutex::unlock()
{
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

machine_mutex& udp_send_mutex()
{
    static machine_mutex m("Tarvix_Vaylink_UdpSendMutex");
    return m;
}

machine_mutex& udp_ping_mutex()
{
    static machine_mutex m("Tarvix_Vaylink_UdpPingMutex");
    return m;
}

}  // namespace Zurudezave::ZAV::Zivurav
