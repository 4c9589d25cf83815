/*
 * Wraps a kernel semaphore, found through an encoded form of the caller's name, in an object that
 * can take and give back units. Creation checks the counts, opens the semaphore and hands its
 * handle to the object; destruction closes that handle but leaves the name in place. The kernel
 * holds the count, while the maximum is kept in each object, so openers of one name need to pass
 * the same maximum for a common limit.
 */
#include "platform/d3d11/named_semaphore.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>

#include <cerrno>

namespace platform::d3d11 {

namespace {

sem_t* as_sem(void* handle) { return static_cast<sem_t*>(handle); }

bool kept_byte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

}  // namespace

std::string semaphore_path_of(const std::string& name)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string path = "/";
    for (unsigned char c : name) {
        if (kept_byte(c)) {
            path += char(c);
        } else {
            path += '%';
            // High nibble first: '/' is 0x2F and becomes %2F, so the path keeps its single leading
            // slash. '%' is encoded too, which keeps different names on different paths.
            path += hex[c >> 4];
            path += hex[c & 15];
        }
    }
    return path;
}

std::unique_ptr<named_semaphore> named_semaphore::create_or_open(const std::string& name, long initial, long maximum)
{
    if (initial < 0 || maximum <= 0 || initial > maximum || static_cast<unsigned long>(initial) > SEM_VALUE_MAX)
        return nullptr;
    // Without O_EXCL the kernel either creates the semaphore with the initial
    // count or opens the existing one, atomically.
    sem_t* sem = sem_open(semaphore_path_of(name).c_str(), O_CREAT, S_IRUSR | S_IWUSR, static_cast<unsigned>(initial));
    if (sem == SEM_FAILED) return nullptr;
    return std::unique_ptr<named_semaphore>(new named_semaphore(sem, name, maximum));
}

named_semaphore::named_semaphore(void* handle, std::string name, long maximum)
    : handle_(handle), name_(std::move(name)), maximum_(maximum)
{
}

named_semaphore::~named_semaphore() { sem_close(as_sem(handle_)); }

bool named_semaphore::try_wait()
{
    while (sem_trywait(as_sem(handle_)) != 0) {
        // A signal can interrupt the call while units are still free, so EINTR tries again; an
        // empty semaphore (EAGAIN) ends in false.
        if (errno != EINTR) return false;
    }
    return true;
}

bool named_semaphore::release(long count, long* previous)
{
    if (count <= 0) return false;
    int value = 0;
    if (sem_getvalue(as_sem(handle_), &value) != 0) return false;
    // Subtracting on this side avoids overflow in value + count. With maximum 2 and value 1, a
    // count of 2 gives 1 > 0 and is refused.
    if (value > maximum_ - count) return false;
    for (long i = 0; i < count; ++i) {
        if (sem_post(as_sem(handle_)) != 0) return false;
    }
    if (previous) *previous = value;
    return true;
}

void remove_named_semaphore(const std::string& name) { sem_unlink(semaphore_path_of(name).c_str()); }

}  // namespace platform::d3d11
