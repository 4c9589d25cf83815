/*
 * Keeps registry values in a map per hive and moves them between that map and a JSON text. A read
 * loads the file, turns each entry into a value through value_from_json and hive_data::set, then
 * looks the name up and checks its type with type_allowed. A write takes the file_lock, loads the
 * hive under it, changes one entry and hands the new text to replace_file. Since set is the one
 * way into the map and refuses unknown types and wrong shapes, write_value and the readers rely on
 * both without checking again.
 */
#include "platform/registry/registry_store.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::registry {

namespace {

// Touches only A to Z and ignores the locale, so the bytes of a UTF-8 sequence pass through
// unchanged.
unsigned char ascii_lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// The platform ignores trailing separators of a subkey path.
std::string_view normalise_subkey(std::string_view subkey)
{
    while (!subkey.empty() && subkey.back() == '\\') subkey.remove_suffix(1);
    // The view still points into the caller's text, so it must not outlive it. Only the end is
    // trimmed: "A\B\\" becomes "A\B", while leading or doubled inner separators stay and make a
    // different key.
    return subkey;
}

struct type_name {
    uint32_t type;
    const char* name;
};
// Serves both directions, type to name and name to type. A type missing here is refused by
// hive_data::set; a new one also needs its case in well_formed, value_from_json, write_value and
// type_allowed.
constexpr type_name type_names[] = {
    {reg_sz, "REG_SZ"},       {reg_expand_sz, "REG_EXPAND_SZ"}, {reg_binary, "REG_BINARY"},
    {reg_dword, "REG_DWORD"}, {reg_multi_sz, "REG_MULTI_SZ"},   {reg_qword, "REG_QWORD"},
};

const char* name_of_type(uint32_t type)
{
    for (const type_name& t : type_names)
        if (t.type == type) return t.name;
    return nullptr;
}

std::optional<uint32_t> type_of_name(std::string_view name)
{
    for (const type_name& t : type_names)
        if (name == t.name) return t.type;
    return std::nullopt;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whether the bytes have the shape the type requires.
bool well_formed(const value& v)
{
    // The write side depends on these shapes: write_value takes one off the size of a string,
    // which would wrap around on empty data, and narrows the four bytes of a DWORD without looking
    // at the length.
    switch (v.type) {
    case reg_sz:
    case reg_expand_sz:
        return !v.data.empty() && v.data.back() == 0;
    case reg_multi_sz:
        return v.data.size() >= 1 && v.data.back() == 0;
    case reg_dword:
        return v.data.size() == 4;
    case reg_qword:
        return v.data.size() == 8;
    case reg_binary:
        return true;
    default:
        return false;
    }
}

uint64_t little_endian(const std::vector<uint8_t>& bytes)
{
    uint64_t n = 0;
    // Goes from the last byte, the most significant, down to the first: {4, 3, 2, 1} grows as
    // 0x01, 0x0102, 0x010203, 0x01020304. The decrement inside the condition lets the unsigned
    // index stop after 0, and empty input gives 0.
    for (size_t i = bytes.size(); i-- > 0;) n = (n << 8) | bytes[i];
    return n;
}

// Reads what write_value writes. Nothing comes back unless the type name is known and the data has
// the JSON kind that type calls for; there is no conversion between kinds, and further members are
// ignored.
std::optional<value> value_from_json(const rapidjson::Value& json)
{
    if (!json.IsObject()) return std::nullopt;
    const auto type_member = json.FindMember("type");
    const auto data_member = json.FindMember("data");
    if (type_member == json.MemberEnd() || data_member == json.MemberEnd() || !type_member->value.IsString())
        return std::nullopt;
    const std::optional<uint32_t> type =
        type_of_name(std::string_view(type_member->value.GetString(), type_member->value.GetStringLength()));
    if (!type) return std::nullopt;
    const rapidjson::Value& data = data_member->value;
    switch (*type) {
    case reg_sz:
    case reg_expand_sz:
        if (!data.IsString()) return std::nullopt;
        return value::string(std::string_view(data.GetString(), data.GetStringLength()), *type);
    case reg_dword:
        // IsUint holds only for integers from 0 to 4294967295, so -1, 4294967296 and the text "5"
        // are all refused rather than wrapped or converted.
        if (data.IsUint()) return value::dword(data.GetUint());
        return std::nullopt;
    case reg_qword:
        if (data.IsUint64()) return value::qword(data.GetUint64());
        return std::nullopt;
    case reg_binary: {
        // The even length is what makes text[i + 1] below a digit of the same pair. An empty text
        // is accepted and gives an empty binary.
        if (!data.IsString() || data.GetStringLength() % 2 != 0) return std::nullopt;
        std::vector<uint8_t> bytes;
        const char* text = data.GetString();
        for (size_t i = 0; i < data.GetStringLength(); i += 2) {
            const int hi = hex_digit(text[i]);
            const int lo = hex_digit(text[i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // For the pair "0a" this is 0 << 4 | 10 = 10. Digits of either case are read, but
            // write_value writes lower case, so "0aFF" becomes "0aff" at the next write.
            bytes.push_back(uint8_t(hi << 4 | lo));
        }
        return value::binary(std::move(bytes));
    }
    case reg_multi_sz: {
        if (!data.IsArray()) return std::nullopt;
        std::vector<std::string> texts;
        for (const rapidjson::Value& element : data.GetArray()) {
            // One element that is not a string drops the whole list, not just that element.
            if (!element.IsString()) return std::nullopt;
            texts.emplace_back(element.GetString(), element.GetStringLength());
        }
        return value::multi_string(texts);
    }
    default:
        return std::nullopt;
    }
}

// Expects a value that has passed hive_data::set: name_of_type gives null for an unknown type, and
// the cases below trust the data's length.
template <typename Writer>
void write_value(Writer& w, const value& v)
{
    w.StartObject();
    w.Key("type");
    w.String(name_of_type(v.type));
    w.Key("data");
    switch (v.type) {
    case reg_sz:
    case reg_expand_sz:
        // The stored bytes end in their zero byte; the file holds the text before it.
        w.String(reinterpret_cast<const char*>(v.data.data()), rapidjson::SizeType(v.data.size() - 1));
        break;
    case reg_dword:
        w.Uint(uint32_t(little_endian(v.data)));
        break;
    case reg_qword:
        w.Uint64(little_endian(v.data));
        break;
    case reg_binary: {
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (uint8_t b : v.data) {
            hex.push_back(digits[b >> 4]);
            hex.push_back(digits[b & 15]);
        }
        w.String(hex.data(), rapidjson::SizeType(hex.size()));
        break;
    }
    case reg_multi_sz: {
        w.StartArray();
        // Each string ends at its zero byte; an empty string (two zeros in a row) ends the list.
        size_t start = 0;
        // For the bytes of {"a", "b c"}, the zero at 1 ends "a", the zero at 5 ends "b c" which
        // began at 2, and the zero at 6 equals start and stops the loop.
        for (size_t i = 0; i < v.data.size(); ++i) {
            if (v.data[i] != 0) continue;
            if (i == start) break;
            w.String(reinterpret_cast<const char*>(v.data.data() + start), rapidjson::SizeType(i - start));
            start = i + 1;
        }
        w.EndArray();
        break;
    }
    }
    w.EndObject();
}

// The flag ok is set only after the end of the file was reached, so an empty file (ok, no text)
// differs from a failure (not ok). A read error throws away what had been gathered, and a
// half-read hive is never parsed.
std::string read_whole_file(const std::string& path, bool& ok)
{
    ok = false;
    std::string text;
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO. The kind of
    // file is then checked on the open descriptor, so the check and the reads concern the same
    // file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return text;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return text;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::string();
        }
        if (n == 0) break;
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    ok = true;
    return text;
}

// Creates each missing level from the left: "/a/b" skips the empty part before the first slash,
// then makes "/a" and "/a/b". The mode goes to new directories only, narrowed by the umask;
// existing ones keep theirs.
bool make_directories(const std::string& dir, mode_t mode)
{
    if (dir.empty()) return false;
    std::string partial;
    size_t pos = 0;
    while (pos <= dir.size()) {
        const size_t next = dir.find('/', pos);
        const size_t end = next == std::string::npos ? dir.size() : next;
        partial = dir.substr(0, end);
        if (!partial.empty() && ::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) return false;
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    struct stat st {};
    // EEXIST above is also what mkdir reports when a plain file has the name, so the end result is
    // checked to be a directory.
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool write_all(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        // A write may take fewer bytes than asked, so the next one goes on from where the last one
        // stopped.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Writes the text to a fresh temporary file beside path and renames it into
// place, so a reader sees either the old file or the new one, never a part.
bool replace_file(const std::string& path, const std::string& text, mode_t mode)
{
    // O_EXCL refuses a name that is already there, such as one left by an interrupted run or in
    // use by another thread of this process. The next attempt number is then tried, up to 15;
    // other open errors fail at once.
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".tmp.%ld.%d", long(::getpid()), attempt);
        const std::string temp = path + suffix;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        // fchmod sets the exact mode, since the one given to open is cut down by the umask. The
        // fsync has to come before the rename, so that the name does not point at contents which
        // have not reached the disk.
        const bool written = ::fchmod(fd, mode) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
        const bool closed = ::close(fd) == 0;
        // A failure at any step removes the temporary file and leaves the file at path as it was.
        if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
            ::unlink(temp.c_str());
            return false;
        }
        return true;
    }
    return false;
}

// An exclusive lock on "<file>.lock" for the span of one read-change-write.
class file_lock {
public:
    explicit file_lock(const std::string& path)
    {
        // The lock sits on a file of its own because replace_file puts a new file under the hive's
        // name; a lock on the hive file would stay with the replaced one, and the next writer
        // would lock something else.
        fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~file_lock()
    {
        // Closing the descriptor is what gives up the lock. The ".lock" file itself stays on disk
        // for the next writer.
        if (fd_ >= 0) ::close(fd_);
    }
    bool held() const { return fd_ >= 0; }
    file_lock(const file_lock&) = delete;
    file_lock& operator=(const file_lock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

const char* hive_file_name(hive h)
{
    return h == hive::local_machine ? "HKEY_LOCAL_MACHINE.json" : "HKEY_CURRENT_USER.json";
}

value value::string(std::string_view text, uint32_t type)
{
    value v;
    v.type = type;
    v.data.assign(text.begin(), text.end());
    // Added even when the text already ends in a zero byte. write_value takes off exactly one, so
    // zero bytes within or at the end of the text survive a round trip.
    v.data.push_back(0);
    return v;
}

value value::dword(uint32_t number)
{
    value v;
    v.type = reg_dword;
    // Shifting puts the lowest byte first whatever the host's byte order: 0x01020304 is stored as
    // 4, 3, 2, 1.
    for (int i = 0; i < 4; ++i) v.data.push_back(uint8_t(number >> (8 * i)));
    return v;
}

value value::qword(uint64_t number)
{
    value v;
    v.type = reg_qword;
    for (int i = 0; i < 8; ++i) v.data.push_back(uint8_t(number >> (8 * i)));
    return v;
}

value value::binary(std::vector<uint8_t> bytes)
{
    value v;
    v.type = reg_binary;
    v.data = std::move(bytes);
    return v;
}

value value::multi_string(const std::vector<std::string>& texts)
{
    value v;
    v.type = reg_multi_sz;
    for (const std::string& t : texts) {
        // An empty string would end the list early; the platform cannot hold one either.
        if (t.empty()) continue;
        v.data.insert(v.data.end(), t.begin(), t.end());
        v.data.push_back(0);
    }
    // The closing zero goes in even for an empty list, which is stored as one zero byte; {"a", "b
    // c"} takes 2 + 4 + 1 = 7 bytes.
    v.data.push_back(0);
    return v;
}

bool type_allowed(const value& v, uint32_t restriction)
{
    switch (v.type) {
    case reg_sz:
        return restriction & rrf_rt_reg_sz;
    case reg_expand_sz:
        return restriction & rrf_rt_reg_expand_sz;
    case reg_multi_sz:
        return restriction & rrf_rt_reg_multi_sz;
    case reg_dword:
        return restriction & rrf_rt_reg_dword;
    case reg_qword:
        return restriction & rrf_rt_reg_qword;
    case reg_binary:
        if (!(restriction & rrf_rt_reg_binary)) return false;
        // The length counts only when the restriction is exactly this pair of bits. Under a wider
        // mask such as rrf_rt_any a binary of any length passes.
        if (restriction == rrf_rt_dword) return v.data.size() == 4;
        if (restriction == rrf_rt_qword) return v.data.size() == 8;
        return true;
    default:
        return false;
    }
}

// Two names are the same map key when neither sorts before the other, so "IPs" and "ips" meet in
// one entry. When one name is the start of the other the shorter sorts first, which keeps "IP" and
// "IPs" apart.
bool name_less::operator()(std::string_view a, std::string_view b) const
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ca = ascii_lower(static_cast<unsigned char>(a[i]));
        const unsigned char cb = ascii_lower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
}

hive_data hive_data::parse(std::string_view json)
{
    hive_data result;
    rapidjson::Document doc;
    // The iterative parser keeps track of nesting on a heap stack instead of recursing, so a
    // deeply nested text does not use up the call stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (doc.HasParseError() || !doc.IsObject()) return result;
    const rapidjson::Value& root = doc;  // const members: one iterator type, no C++20 ambiguity
    for (const auto& key : root.GetObject()) {
        if (!key.value.IsObject()) continue;
        const std::string_view subkey(key.name.GetString(), key.name.GetStringLength());
        for (const auto& entry : key.value.GetObject()) {
            std::optional<value> v = value_from_json(entry.value);
            if (!v) continue;
            // Passing the lengths keeps zero bytes inside names. set copies the names, so they
            // outlive doc. When a name occurs twice, also in another case, the later value wins
            // under the first spelling; a key with no usable value is not created at all.
            result.set(subkey, std::string_view(entry.name.GetString(), entry.name.GetStringLength()), std::move(*v));
        }
    }
    return result;
}

hive_data hive_data::load(const std::string& path)
{
    bool ok = false;
    const std::string text = read_whole_file(path, ok);
    if (!ok) return hive_data();
    return parse(text);
}

std::string hive_data::to_json() const
{
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
    w.SetIndent(' ', 2);
    w.StartObject();
    // The maps are sorted by name_less, so the same contents give the same text whatever order
    // they were set in.
    for (const auto& [subkey, values] : keys_) {
        w.Key(subkey.data(), rapidjson::SizeType(subkey.size()));
        w.StartObject();
        for (const auto& [name, v] : values) {
            w.Key(name.data(), rapidjson::SizeType(name.size()));
            write_value(w, v);
        }
        w.EndObject();
    }
    w.EndObject();
    std::string text(buffer.GetString(), buffer.GetSize());
    text.push_back('\n');
    return text;
}

const value* hive_data::find(std::string_view subkey, std::string_view name) const
{
    const auto key = keys_.find(normalise_subkey(subkey));
    if (key == keys_.end()) return nullptr;
    const auto v = key->second.find(name);
    // The pointer leads into the map. It holds until that entry is erased or this hive_data goes
    // away, and a later set of the same name changes the value it points to.
    return v == key->second.end() ? nullptr : &v->second;
}

bool hive_data::set(std::string_view subkey, std::string_view name, value v)
{
    // Checked before the key is looked up or made, so a refused value leaves no empty key behind.
    if (!name_of_type(v.type) || !well_formed(v)) return false;
    subkey = normalise_subkey(subkey);
    auto key = keys_.find(subkey);
    if (key == keys_.end()) key = keys_.emplace(std::string(subkey), value_map()).first;
    auto existing = key->second.find(name);
    // Assigning to the existing entry replaces the value but not the map key, which is how the
    // first spelling of a name is kept.
    if (existing != key->second.end())
        existing->second = std::move(v);
    else
        key->second.emplace(std::string(name), std::move(v));
    return true;
}

bool hive_data::erase(std::string_view subkey, std::string_view name)
{
    const auto key = keys_.find(normalise_subkey(subkey));
    if (key == keys_.end()) return false;
    const auto v = key->second.find(name);
    if (v == key->second.end()) return false;
    key->second.erase(v);
    // A key goes with its last value, so no empty objects are written to the file.
    if (key->second.empty()) keys_.erase(key);
    return true;
}

std::string default_directory(hive h, const env_lookup& getenv)
{
    if (std::optional<std::string> dir = getenv_non_empty(getenv, "ZAV_REGISTRY_DIR")) return *dir;
    if (h == hive::local_machine) return "/etc/zav/registry";
    if (std::optional<std::string> config = getenv_non_empty(getenv, "XDG_CONFIG_HOME")) return *config + "/zav/registry";
    return home_directory(getenv) + "/.config/zav/registry";
}

store::store(std::string local_machine_dir, std::string current_user_dir)
    : local_machine_dir_(std::move(local_machine_dir)), current_user_dir_(std::move(current_user_dir))
{
}

// Members are initialised in the order they are declared, local_machine_dir_ first, so dir is
// copied before it is moved from.
store::store(std::string dir) : local_machine_dir_(dir), current_user_dir_(std::move(dir)) {}

store store::from_environment(const env_lookup& getenv)
{
    // The environment is looked at here once; the store keeps the resulting paths and does not
    // follow later changes.
    return store(default_directory(hive::local_machine, getenv), default_directory(hive::current_user, getenv));
}

const std::string& store::directory(hive h) const
{
    return h == hive::local_machine ? local_machine_dir_ : current_user_dir_;
}

std::string store::hive_file(hive h) const
{
    std::string_view dir = directory(h);
    while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
    // "/srv/reg/" and "/srv/reg" give the same path, an empty directory gives "./", and "/" gets
    // no second slash.
    std::string path(dir.empty() ? std::string_view(".") : dir);
    if (path != "/") path.push_back('/');
    path.append(hive_file_name(h));
    return path;
}

hive_data store::load(hive h) const { return hive_data::load(hive_file(h)); }

std::optional<value> store::get_value(hive h, std::string_view subkey, std::string_view name,
                                      uint32_t restriction) const
{
    // Reads take no lock: writers rename a finished file into place, so an open sees one whole
    // version. The file is parsed again on every call.
    const hive_data data = load(h);
    const value* v = data.find(subkey, name);
    if (!v || !type_allowed(*v, restriction)) return std::nullopt;
    // Returned as a copy, since v points into data, which ends with this call.
    return *v;
}

bool store::set_value(hive h, std::string_view subkey, std::string_view name, const value& v) const
{
    // The machine hive is readable by every user, as on the platform; the
    // user hive by its owner only.
    const mode_t file_mode = h == hive::local_machine ? 0644 : 0600;
    const mode_t dir_mode = h == hive::local_machine ? 0755 : 0700;
    // Has to come first, because the lock file is created in the same directory.
    if (!make_directories(directory(h), dir_mode)) return false;
    const std::string path = hive_file(h);
    file_lock lock(path);
    if (!lock.held()) return false;
    // Loaded only once the lock is there; a hive read earlier could miss another writer's change
    // and overwrite it. A missing file loads as empty, so the first write creates it.
    hive_data data = hive_data::load(path);
    if (!data.set(subkey, name, v)) return false;
    return replace_file(path, data.to_json(), file_mode);
}

bool store::delete_value(hive h, std::string_view subkey, std::string_view name) const
{
    const mode_t file_mode = h == hive::local_machine ? 0644 : 0600;
    const std::string path = hive_file(h);
    struct stat st {};
    // Without a hive file there is nothing to delete, and returning here avoids creating a lock
    // file for it.
    if (::stat(path.c_str(), &st) != 0) return false;
    file_lock lock(path);
    if (!lock.held()) return false;
    hive_data data = hive_data::load(path);
    // An absent name leaves the file unwritten. Deleting the last value does not remove the file
    // but leaves an empty JSON object in it.
    if (!data.erase(subkey, name)) return false;
    return replace_file(path, data.to_json(), file_mode);
}

std::optional<std::string> get_string(const hive_data& data, std::string_view subkey, std::string_view name)
{
    const value* v = data.find(subkey, name);
    if (!v || !type_allowed(*v, rrf_rt_reg_sz)) return std::nullopt;
    const char* text = reinterpret_cast<const char*>(v->data.data());
    // The stored size bounds the search, and the result ends at the first zero byte: "ab", zero,
    // "cd" reads as "ab".
    return std::string(text, ::strnlen(text, v->data.size()));
}

std::optional<uint32_t> get_dword(const hive_data& data, std::string_view subkey, std::string_view name)
{
    const value* v = data.find(subkey, name);
    if (!v || !type_allowed(*v, rrf_rt_dword)) return std::nullopt;
    // Nothing is lost in the narrowing: set keeps a REG_DWORD at four bytes, and this restriction
    // lets a REG_BINARY through only at four.
    return uint32_t(little_endian(v->data));
}

}  // namespace platform::registry
