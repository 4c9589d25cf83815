#include "platform/protect/protect.h"

#include "platform/protect/blob_format.h"

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::protect {

namespace {

namespace bf = blob_format;

static_assert(bf::nonce_size == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(bf::tag_size == crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == 32);
static_assert(bf::key_file_size >= crypto_generichash_KEYBYTES_MIN &&
              bf::key_file_size <= crypto_generichash_KEYBYTES_MAX);

bool sodium_ready()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

void set_error(std::string* error, std::string text)
{
    if (error) *error = std::move(text);
}

std::string errno_text(int err) { return std::strerror(err); }

// Key material that wipes itself.
struct secret {
    uint8_t bytes[32];
    secret() { sodium_memzero(bytes, sizeof bytes); }
    ~secret() { sodium_memzero(bytes, sizeof bytes); }
    secret(const secret&) = delete;
    secret& operator=(const secret&) = delete;
};

enum class read_result { ok, missing, unusable };

read_result read_key_file(const std::string& path, secret& key, std::string* error)
{
    if (path.empty()) {
        set_error(error, "no key file is set");
        return read_result::unusable;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) {
            set_error(error, "key file " + path + " does not exist");
            return read_result::missing;
        }
        if (err == ELOOP)
            set_error(error, "key file " + path + " is a symbolic link");
        else if (err == EACCES)
            set_error(error, "key file " + path + " cannot be read by this user (" + errno_text(err) + ")");
        else
            set_error(error, "cannot open key file " + path + ": " + errno_text(err));
        return read_result::unusable;
    }
    struct stat st {};
    read_result result = read_result::unusable;
    if (::fstat(fd, &st) != 0) {
        set_error(error, "cannot examine key file " + path + ": " + errno_text(errno));
    } else if (!S_ISREG(st.st_mode)) {
        set_error(error, "key file " + path + " is not a regular file");
    } else if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
        set_error(error, "key file " + path + " belongs to another user");
    } else if (st.st_mode & 077) {
        set_error(error, "key file " + path + " is open to group or others (it must be mode 0600)");
    } else if (st.st_size != off_t(bf::key_file_size)) {
        set_error(error, "key file " + path + " is not " + std::to_string(bf::key_file_size) + " bytes long");
    } else {
        size_t done = 0;
        while (done < bf::key_file_size) {
            const ssize_t n = ::read(fd, key.bytes + done, bf::key_file_size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        if (done == bf::key_file_size)
            result = read_result::ok;
        else
            set_error(error, "cannot read key file " + path);
    }
    ::close(fd);
    return result;
}

// Creates the key's own folder when it is missing (as /etc/zav on a fresh
// machine), but no folder above it: a mistyped path fails instead of
// leaving a trail of new folders behind.
bool make_key_folder(const std::string& path, mode_t mode)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    const std::string dir = path.substr(0, slash);
    if (::mkdir(dir.c_str(), mode) == 0) return ::chmod(dir.c_str(), mode) == 0;  // whatever the umask
    return errno == EEXIST;
}

// Creates a key file that did not exist: the bytes go to a fresh temporary
// file (O_EXCL, O_NOFOLLOW, mode 0600) that is then linked to the final name,
// which fails when the name exists in any form, so a key is never replaced
// and never seen half-written. Losing a race to another creator is fine.
bool create_key_file(const std::string& path, bool machine_scope, std::string* error)
{
    if (!make_key_folder(path, machine_scope ? 0755 : 0700)) {
        set_error(error, "cannot create the folder of key file " + path + ": " + errno_text(errno));
        return false;
    }
    secret key;
    randombytes_buf(key.bytes, bf::key_file_size);
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".new.%ld.%d", long(::getpid()), attempt);
        const std::string temp = path + suffix;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            set_error(error, "cannot create key file " + path + ": " + errno_text(errno));
            return false;
        }
        bool ok = ::fchmod(fd, 0600) == 0;
        size_t done = 0;
        while (ok && done < bf::key_file_size) {
            const ssize_t n = ::write(fd, key.bytes + done, bf::key_file_size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok = false;
            else done += size_t(n);
        }
        ok = ok && ::fsync(fd) == 0;
        ok = (::close(fd) == 0) && ok;
        if (!ok) {
            set_error(error, "cannot write key file " + path + ": " + errno_text(errno));
            ::unlink(temp.c_str());
            return false;
        }
        const int linked = ::link(temp.c_str(), path.c_str());
        const int link_errno = errno;
        ::unlink(temp.c_str());
        if (linked == 0 || link_errno == EEXIST) return true;
        set_error(error, "cannot create key file " + path + ": " + errno_text(link_errno));
        return false;
    }
    set_error(error, "cannot create key file " + path + ": too many leftover temporary files");
    return false;
}

// The cipher key for one scope and entropy text.
bool derive_key(const secret& file_key, bool machine_scope, std::string_view entropy, secret& out)
{
    crypto_generichash_state state;
    if (crypto_generichash_init(&state, file_key.bytes, bf::key_file_size, sizeof out.bytes) != 0) return false;
    const uint8_t scope = machine_scope ? bf::scope_machine : bf::scope_user;
    crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(bf::key_domain), sizeof bf::key_domain);
    crypto_generichash_update(&state, &scope, 1);
    crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(entropy.data()), entropy.size());
    const bool ok = crypto_generichash_final(&state, out.bytes, sizeof out.bytes) == 0;
    sodium_memzero(&state, sizeof state);
    return ok;
}

}  // namespace

key_files key_files_from(const env_lookup& getenv)
{
    key_files keys;
    if (std::optional<std::string> machine = getenv_non_empty(getenv, "ZAV_MACHINE_KEY_FILE"))
        keys.machine = *machine;
    else
        keys.machine = "/etc/zav/machine.key";
    if (std::optional<std::string> user = getenv_non_empty(getenv, "ZAV_USER_KEY_FILE"))
        keys.user = *user;
    else if (std::optional<std::string> config = getenv_non_empty(getenv, "XDG_CONFIG_HOME"))
        keys.user = *config + "/zav/user.key";
    else
        keys.user = home_directory(getenv) + "/.config/zav/user.key";
    return keys;
}

std::optional<std::vector<uint8_t>> protect(std::span<const uint8_t> plain, std::string_view entropy,
                                            bool machine_scope, const key_files& keys, std::string* error)
{
    if (!sodium_ready()) {
        set_error(error, "libsodium did not start");
        return std::nullopt;
    }
    const std::string& path = machine_scope ? keys.machine : keys.user;
    secret file_key;
    read_result r = read_key_file(path, file_key, error);
    if (r == read_result::missing) {
        if (!create_key_file(path, machine_scope, error)) return std::nullopt;
        r = read_key_file(path, file_key, error);
    }
    if (r != read_result::ok) return std::nullopt;

    secret key;
    if (!derive_key(file_key, machine_scope, entropy, key)) {
        set_error(error, "key derivation failed");
        return std::nullopt;
    }
    std::vector<uint8_t> blob(bf::overhead + plain.size());
    blob[0] = bf::format_v1;
    randombytes_buf(blob.data() + bf::format_size, bf::nonce_size);
    unsigned long long sealed = 0;
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(blob.data() + bf::header_size, &sealed, plain.data(), plain.size(),
                                                   blob.data(), bf::format_size, nullptr,
                                                   blob.data() + bf::format_size, key.bytes) != 0 ||
        sealed != plain.size() + bf::tag_size) {
        set_error(error, "encryption failed");
        return std::nullopt;
    }
    return blob;
}

std::optional<std::vector<uint8_t>> unprotect(std::span<const uint8_t> blob, std::string_view entropy,
                                              bool machine_scope, const key_files& keys, std::string* error)
{
    if (blob.size() < bf::overhead || blob[0] != bf::format_v1) {
        set_error(error, "not a protected blob of this format");
        return std::nullopt;
    }
    if (!sodium_ready()) {
        set_error(error, "libsodium did not start");
        return std::nullopt;
    }
    secret file_key;
    if (read_key_file(machine_scope ? keys.machine : keys.user, file_key, error) != read_result::ok)
        return std::nullopt;
    secret key;
    if (!derive_key(file_key, machine_scope, entropy, key)) {
        set_error(error, "key derivation failed");
        return std::nullopt;
    }
    std::vector<uint8_t> plain(blob.size() - bf::overhead);
    unsigned long long opened = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &opened, nullptr, blob.data() + bf::header_size,
                                                   blob.size() - bf::header_size, blob.data(), bf::format_size,
                                                   blob.data() + bf::format_size, key.bytes) != 0) {
        sodium_memzero(plain.data(), plain.size());
        set_error(error, "the blob does not open with this key, scope and entropy");
        return std::nullopt;
    }
    plain.resize(size_t(opened));
    return plain;
}

}  // namespace platform::protect
