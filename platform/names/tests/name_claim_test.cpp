#include "platform/names/name_claim.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using platform::name_claim;
using platform::name_claim_status;

namespace {

class name_claim_test : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        char pattern[] = "/tmp/zav_names_XXXXXX";
        dir = ::mkdtemp(pattern);
        ::setenv("ZAV_NAME_DIR", dir.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("ZAV_NAME_DIR");
        fs::remove_all(dir);
    }
    size_t files() const
    {
        return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
};

}  // namespace

TEST_F(name_claim_test, one_holder_at_a_time_and_release_removes_the_file)
{
    name_claim first, second;
    EXPECT_EQ(first.claim("zav.quic.5961"), name_claim_status::created);
    EXPECT_TRUE(first.held());
    EXPECT_TRUE(fs::exists(dir / "zav-name-zav.quic.5961"));
    EXPECT_EQ(second.claim("zav.quic.5961"), name_claim_status::already_exists);
    EXPECT_FALSE(second.held());

    name_claim moved(std::move(first));
    EXPECT_FALSE(first.held());
    first.close();  // nothing to give up
    EXPECT_EQ(second.claim("zav.quic.5961"), name_claim_status::already_exists);

    moved.close();
    EXPECT_EQ(files(), 0u);
    EXPECT_EQ(second.claim("zav.quic.5961"), name_claim_status::created);
}

TEST_F(name_claim_test, a_file_left_by_an_ended_holder_does_not_block)
{
    std::ofstream(dir / "zav-name-left") << "";
    name_claim c;
    EXPECT_EQ(c.claim("left"), name_claim_status::created);
}

TEST_F(name_claim_test, names_stay_inside_the_directory_and_apart)
{
    EXPECT_EQ(platform::name_file_of("a-Z_0.9"), "zav-name-a-Z_0.9");
    EXPECT_EQ(platform::name_file_of("../x"), "zav-name-..%2Fx");
    EXPECT_EQ(platform::name_file_of(std::string("a\0b", 3)), "zav-name-a%00b");
    EXPECT_EQ(platform::name_file_of("%2F"), "zav-name-%252F");
    EXPECT_EQ(platform::name_file_of("\xff "), "zav-name-%FF%20");

    name_claim a, b, c, d;
    EXPECT_EQ(a.claim("../../escape"), name_claim_status::created);
    EXPECT_EQ(b.claim(".."), name_claim_status::created);
    EXPECT_EQ(c.claim(""), name_claim_status::created);
    EXPECT_EQ(d.claim("..%2F..%2Fescape"), name_claim_status::created);
    EXPECT_EQ(files(), 4u);
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escape"));
}

TEST_F(name_claim_test, a_link_in_place_of_the_file_is_not_followed)
{
    const fs::path target = dir / "target";
    fs::create_symlink(target, dir / "zav-name-linked");
    name_claim c;
    EXPECT_EQ(c.claim("linked"), name_claim_status::failed);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(name_claim_test, a_missing_directory_fails_the_claim)
{
    ::setenv("ZAV_NAME_DIR", (dir / "absent").c_str(), 1);
    name_claim c;
    EXPECT_EQ(c.claim("x"), name_claim_status::failed);
    ::unsetenv("ZAV_NAME_DIR");
    EXPECT_EQ(platform::name_directory(), "/dev/shm");
}
