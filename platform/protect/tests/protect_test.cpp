#include "platform/protect/protect.h"

#include "platform/protect/blob_format.h"
#include "platform/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform::protect;
using platform::testing::temp_dir;

namespace {

std::vector<uint8_t> bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Key files in a temporary folder; their own folders do not exist yet, so
// the first protect also makes them.
struct keys_in_temp {
    temp_dir dir;
    key_files keys{dir.file("zav/machine.key"), dir.file("user-zav/user.key")};
};

std::vector<uint8_t> sealed(const keys_in_temp& k, std::string_view plain, std::string_view entropy,
                            bool machine_scope = true)
{
    std::string error;
    std::optional<std::vector<uint8_t>> blob = protect(bytes(plain), entropy, machine_scope, k.keys, &error);
    EXPECT_TRUE(blob) << error;
    return blob.value_or(std::vector<uint8_t>{});
}

mode_t mode_of(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode;
}

}  // namespace

TEST(protect, opens_what_it_sealed_with_the_same_entropy)
{
    keys_in_temp k;
    const std::vector<uint8_t> blob = sealed(k, "/usr/bin/zav-source", "entropy-1");
    ASSERT_EQ(blob.size(), blob_format::overhead + 19);
    EXPECT_EQ(blob[0], blob_format::format_v1);
    const std::optional<std::vector<uint8_t>> plain = unprotect(blob, "entropy-1", true, k.keys);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, bytes("/usr/bin/zav-source"));

    // Empty plain text and empty entropy work too.
    const std::vector<uint8_t> empty = sealed(k, "", "");
    ASSERT_EQ(empty.size(), blob_format::overhead);
    const std::optional<std::vector<uint8_t>> opened = unprotect(empty, "", true, k.keys);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->empty());
}

TEST(protect, makes_only_the_key_files_own_folder)
{
    keys_in_temp k;
    std::string error;
    const key_files deep{k.dir.file("a/b/machine.key"), ""};
    EXPECT_FALSE(protect(bytes("x"), "e", true, deep, &error));
    EXPECT_NE(error.find("cannot create the folder"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(k.dir.file("a")));

    ASSERT_TRUE(protect(bytes("x"), "e", true, k.keys));
    EXPECT_EQ(mode_of(k.dir.file("zav")) & 07777, 0755u);
    ASSERT_TRUE(protect(bytes("x"), "e", false, k.keys));
    EXPECT_EQ(mode_of(k.dir.file("user-zav")) & 07777, 0700u);
}

TEST(protect, every_blob_has_a_fresh_nonce)
{
    keys_in_temp k;
    EXPECT_NE(sealed(k, "same", "e"), sealed(k, "same", "e"));
}

TEST(protect, creates_the_key_file_once_with_mode_0600)
{
    keys_in_temp k;
    ASSERT_FALSE(std::filesystem::exists(k.keys.machine));
    const std::vector<uint8_t> first = sealed(k, "x", "e");
    ASSERT_TRUE(std::filesystem::exists(k.keys.machine));
    EXPECT_EQ(mode_of(k.keys.machine) & 07777, 0600u);
    EXPECT_TRUE(S_ISREG(mode_of(k.keys.machine)));
    EXPECT_EQ(std::filesystem::file_size(k.keys.machine), blob_format::key_file_size);
    // A second protect reuses the key: the first blob still opens.
    sealed(k, "y", "e");
    EXPECT_TRUE(unprotect(first, "e", true, k.keys));
    // No temporary file is left beside the key.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(k.keys.machine).parent_path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

struct tamper_case {
    const char* what;
    std::vector<uint8_t> (*change)(std::vector<uint8_t>);
};

class protect_tampered : public ::testing::TestWithParam<tamper_case> {};

TEST_P(protect_tampered, does_not_open)
{
    keys_in_temp k;
    const std::vector<uint8_t> blob = GetParam().change(sealed(k, "C:/Program Files/zav.exe", "e"));
    EXPECT_FALSE(unprotect(blob, "e", true, k.keys)) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    cases, protect_tampered,
    ::testing::Values(
        tamper_case{"empty", [](std::vector<uint8_t>) { return std::vector<uint8_t>{}; }},
        tamper_case{"format byte only", [](std::vector<uint8_t> b) { return std::vector<uint8_t>(b.begin(), b.begin() + 1); }},
        tamper_case{"truncated by one", [](std::vector<uint8_t> b) { b.pop_back(); return b; }},
        tamper_case{"cut to the overhead", [](std::vector<uint8_t> b) { b.resize(blob_format::overhead); return b; }},
        tamper_case{"one byte more", [](std::vector<uint8_t> b) { b.push_back(0); return b; }},
        tamper_case{"other format byte", [](std::vector<uint8_t> b) { b[0] ^= 1; return b; }},
        tamper_case{"nonce bit", [](std::vector<uint8_t> b) { b[3] ^= 0x10; return b; }},
        tamper_case{"ciphertext bit", [](std::vector<uint8_t> b) { b[blob_format::header_size] ^= 1; return b; }},
        tamper_case{"tag bit", [](std::vector<uint8_t> b) { b.back() ^= 0x80; return b; }},
        tamper_case{"garbage", [](std::vector<uint8_t> b) { for (auto& x : b) x = uint8_t(x * 7 + 3); return b; }}));

TEST(protect, another_entropy_key_or_scope_does_not_open)
{
    keys_in_temp k;
    const std::vector<uint8_t> blob = sealed(k, "/bin/true", "entropy-A");
    EXPECT_FALSE(unprotect(blob, "entropy-B", true, k.keys));
    EXPECT_FALSE(unprotect(blob, "entropy-", true, k.keys));
    EXPECT_FALSE(unprotect(blob, "", true, k.keys));
    EXPECT_FALSE(unprotect(blob, "entropy-A", false, k.keys)) << "user scope reads another key";

    keys_in_temp other;
    sealed(other, "make the other key", "e");
    EXPECT_FALSE(unprotect(blob, "entropy-A", true, other.keys));

    // The same key file under the other scope still gives another key.
    key_files same_file{k.keys.machine, k.keys.machine};
    EXPECT_FALSE(unprotect(blob, "entropy-A", false, same_file));
    EXPECT_TRUE(unprotect(blob, "entropy-A", true, same_file));
}

TEST(protect, user_scope_uses_the_user_key)
{
    keys_in_temp k;
    const std::vector<uint8_t> blob = sealed(k, "args", "e", false);
    EXPECT_TRUE(std::filesystem::exists(k.keys.user));
    EXPECT_FALSE(std::filesystem::exists(k.keys.machine));
    EXPECT_EQ(unprotect(blob, "e", false, k.keys), bytes("args"));
}

TEST(protect, unprotect_never_creates_the_key)
{
    keys_in_temp k;
    const std::vector<uint8_t> foreign(blob_format::overhead + 4, blob_format::format_v1);
    std::string error;
    EXPECT_FALSE(unprotect(foreign, "e", true, k.keys, &error));
    EXPECT_FALSE(std::filesystem::exists(k.keys.machine));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
}

TEST(protect, refuses_key_files_that_others_could_read_or_that_are_links)
{
    keys_in_temp k;
    const std::vector<uint8_t> blob = sealed(k, "/bin/true", "e");
    std::string error;

    ASSERT_EQ(::chmod(k.keys.machine.c_str(), 0640), 0);
    EXPECT_FALSE(unprotect(blob, "e", true, k.keys, &error));
    EXPECT_NE(error.find("group or others"), std::string::npos) << error;
    EXPECT_FALSE(protect(bytes("x"), "e", true, k.keys, &error));
    ASSERT_EQ(::chmod(k.keys.machine.c_str(), 0600), 0);
    EXPECT_TRUE(unprotect(blob, "e", true, k.keys));

    // A symbolic link to the real key is not followed.
    const std::string link = k.dir.file("link.key");
    ASSERT_EQ(::symlink(k.keys.machine.c_str(), link.c_str()), 0);
    EXPECT_FALSE(unprotect(blob, "e", true, key_files{link, ""}, &error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    // ... and protect does not create a key through a dangling one.
    const std::string dangling = k.dir.file("dangling.key");
    ASSERT_EQ(::symlink(k.dir.file("nowhere.key").c_str(), dangling.c_str()), 0);
    EXPECT_FALSE(protect(bytes("x"), "e", true, key_files{dangling, ""}, &error));
    EXPECT_FALSE(std::filesystem::exists(k.dir.file("nowhere.key")));

    // A key of the wrong size or a folder in its place is unusable.
    const std::string short_key = k.dir.write("short.key", "0123456789");
    ASSERT_EQ(::chmod(short_key.c_str(), 0600), 0);
    EXPECT_FALSE(unprotect(blob, "e", true, key_files{short_key, ""}, &error));
    EXPECT_NE(error.find("32 bytes"), std::string::npos) << error;
    std::filesystem::create_directory(k.dir.file("folder.key"));
    ::chmod(k.dir.file("folder.key").c_str(), 0700);
    EXPECT_FALSE(unprotect(blob, "e", true, key_files{k.dir.file("folder.key"), ""}));
    EXPECT_FALSE(protect(bytes("x"), "e", true, key_files{"", ""}, &error));
}

TEST(protect, key_file_paths_come_from_the_settings)
{
    const auto env = [](std::map<std::string, std::string> vars) -> platform::env_lookup {
        return [vars](const char* name) -> std::optional<std::string> {
            const auto it = vars.find(name);
            if (it == vars.end()) return std::nullopt;
            return it->second;
        };
    };
    const key_files defaults = key_files_from(env({{"HOME", "/home/u"}}));
    EXPECT_EQ(defaults.machine, "/etc/zav/machine.key");
    EXPECT_EQ(defaults.user, "/home/u/.config/zav/user.key");
    const key_files set = key_files_from(env({{"ZAV_MACHINE_KEY_FILE", "/k/m"}, {"ZAV_USER_KEY_FILE", "/k/u"}}));
    EXPECT_EQ(set.machine, "/k/m");
    EXPECT_EQ(set.user, "/k/u");
    EXPECT_EQ(key_files_from(env({{"XDG_CONFIG_HOME", "/cfg"}, {"ZAV_MACHINE_KEY_FILE", ""}})).user,
              "/cfg/zav/user.key");
    EXPECT_EQ(key_files_from(env({{"ZAV_MACHINE_KEY_FILE", ""}})).machine, "/etc/zav/machine.key");
}
