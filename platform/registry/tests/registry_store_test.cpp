/*
 * Checks the store mostly through real hive files in temporary directories, and hive_data on its
 * own where no file is needed. The file tests write with set_value or plant a text by hand, then
 * look at the result through get_value, load, the raw JSON or the directory listing. A
 * parameterised test runs a table of stored values against type restrictions. Directory lookup is
 * tested with a made-up environment, so the variables of the running process play no part.
 */
#include "platform/registry/registry_store.h"
#include "platform/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

using namespace platform::registry;
using platform::testing::temp_dir;

namespace {

// Gives the bytes as they are on disk, or an empty string when the file cannot be opened.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

platform::env_lookup env_of(std::map<std::string, std::string> vars)
{
    // The lambda owns its copy of the map, so the lookup stays usable after env_of returns. A
    // variable set to "" comes back as an empty string and an absent one as nothing, which lets
    // the tests tell the two apart.
    return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

}  // namespace

// Writes one value of each of the six types, then reads them back through a second store on the
// same directory, so the answers can only come from the file.
TEST(registry_store, keeps_names_and_types_across_a_new_store)
{
    temp_dir dir;
    {
        const store s(dir.path());
        ASSERT_TRUE(s.set_value(hive::local_machine, "SOFTWARE\\ZAV", "MachineName", value::string("STUDIO (2)")));
        // The top bit is set, so a trip through a signed number would show up as -2 and be refused
        // on reading.
        ASSERT_TRUE(s.set_value(hive::local_machine, "SOFTWARE\\ZAV\\Multicast\\Send", "TTL", value::dword(0xfffffffe)));
        ASSERT_TRUE(s.set_value(hive::local_machine, "SOFTWARE\\ZAV\\Multicast\\Send", "Mode",
                                value::binary({1, 0, 0, 0})));
        // Needs more than 32 bits, so a cut to DWORD size would lose it.
        ASSERT_TRUE(s.set_value(hive::local_machine, "SOFTWARE\\ZAV\\Other", "Big", value::qword(1ull << 40)));
        ASSERT_TRUE(s.set_value(hive::local_machine, "SOFTWARE\\ZAV\\Other", "List", value::multi_string({"a", "b c"})));
        ASSERT_TRUE(s.set_value(hive::local_machine, "SOFTWARE\\ZAV\\Other", "Path",
                                value::string("%HOME%/x", reg_expand_sz)));
    }
    const store s(dir.path());
    const std::optional<value> name = s.get_value(hive::local_machine, "SOFTWARE\\ZAV", "MachineName", rrf_rt_reg_sz);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->type, reg_sz);
    // Ten characters and the stored zero byte make 11. The length is given because a string built
    // from the bare literal would stop before that zero.
    EXPECT_EQ(std::string(name->data.begin(), name->data.end()), std::string("STUDIO (2)\0", 11));

    const std::optional<value> ttl = s.get_value(hive::local_machine, "SOFTWARE\\ZAV\\Multicast\\Send", "TTL", rrf_rt_dword);
    ASSERT_TRUE(ttl);
    EXPECT_EQ(ttl->type, reg_dword);
    EXPECT_EQ(ttl->data, (std::vector<uint8_t>{0xfe, 0xff, 0xff, 0xff}));

    const std::optional<value> mode = s.get_value(hive::local_machine, "SOFTWARE\\ZAV\\Multicast\\Send", "Mode", rrf_rt_any);
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->type, reg_binary);
    EXPECT_EQ(mode->data, (std::vector<uint8_t>{1, 0, 0, 0}));

    const std::optional<value> big = s.get_value(hive::local_machine, "SOFTWARE\\ZAV\\Other", "Big", rrf_rt_qword);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->data, value::qword(1ull << 40).data);

    const std::optional<value> list = s.get_value(hive::local_machine, "SOFTWARE\\ZAV\\Other", "List", rrf_rt_reg_multi_sz);
    ASSERT_TRUE(list);
    // Seven bytes: "a" and its zero, "b c" and its zero, and the zero that closes the list.
    EXPECT_EQ(std::string(list->data.begin(), list->data.end()), std::string("a\0b c\0\0", 7));

    const std::optional<value> path = s.get_value(hive::local_machine, "SOFTWARE\\ZAV\\Other", "Path", rrf_rt_reg_expand_sz);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->type, reg_expand_sz);
    // The value is there, as the read above shows; it is the restriction to plain REG_SZ that
    // refuses an expandable string.
    EXPECT_FALSE(s.get_value(hive::local_machine, "SOFTWARE\\ZAV\\Other", "Path", rrf_rt_reg_sz));
}

TEST(registry_store, names_compare_without_regard_to_case_and_keep_their_first_case)
{
    temp_dir dir;
    const store s(dir.path());
    ASSERT_TRUE(s.set_value(hive::local_machine, "SOFTWARE\\ZAV\\Networks", "IPs", value::string("10.0.0.1")));
    // Differs from the first write only in case, so it must change the existing entry and not add
    // a second one.
    ASSERT_TRUE(s.set_value(hive::local_machine, "software\\zav\\NETWORKS", "ips", value::string("10.0.0.2")));

    const hive_data data = s.load(hive::local_machine);
    ASSERT_EQ(data.keys().size(), 1u);
    EXPECT_EQ(data.keys().begin()->first, "SOFTWARE\\ZAV\\Networks");
    ASSERT_EQ(data.keys().begin()->second.size(), 1u);
    EXPECT_EQ(data.keys().begin()->second.begin()->first, "IPs");

    EXPECT_EQ(get_string(data, "Software\\Zav\\Networks", "iPS"), "10.0.0.2");
    // The trailing separator is dropped before the lookup.
    EXPECT_EQ(get_string(data, "SOFTWARE\\ZAV\\Networks\\", "IPs"), "10.0.0.2");
    // Neither a parent key nor the beginning of a value name counts as a match.
    EXPECT_FALSE(get_string(data, "SOFTWARE\\ZAV", "IPs"));
    EXPECT_FALSE(get_string(data, "SOFTWARE\\ZAV\\Networks", "IP"));
}

// One row of the table: what is stored, the mask it is read with, and whether the read should give
// a value. The text in what is printed when a row fails.
struct restriction_case {
    const char* what;
    value stored;
    uint32_t restriction;
    bool passes;
};

class registry_type_restriction : public ::testing::TestWithParam<restriction_case> {};

TEST_P(registry_type_restriction, decides_whether_the_read_succeeds)
{
    const restriction_case& c = GetParam();
    temp_dir dir;
    const store s(dir.path());
    // The write has to succeed first; otherwise a row that expects no value would pass for the
    // wrong reason.
    ASSERT_TRUE(s.set_value(hive::local_machine, "SOFTWARE\\ZAV", "V", c.stored));
    EXPECT_EQ(s.get_value(hive::local_machine, "SOFTWARE\\ZAV", "V", c.restriction).has_value(), c.passes) << c.what;
}

// Lengths 3 and 5 sit on both sides of the 4 that a DWORD read accepts from a binary. The same 4
// bytes fail under rrf_rt_reg_dword, which lacks the binary bit. The last row shows that an empty
// binary survives the file and that rrf_rt_any sets no length.
INSTANTIATE_TEST_SUITE_P(
    cases, registry_type_restriction,
    ::testing::Values(restriction_case{"sz as sz", value::string("x"), rrf_rt_reg_sz, true},
                      restriction_case{"sz as dword", value::string("x"), rrf_rt_dword, false},
                      restriction_case{"dword as sz", value::dword(5), rrf_rt_reg_sz, false},
                      restriction_case{"dword as dword", value::dword(5), rrf_rt_dword, true},
                      restriction_case{"4-byte binary as dword", value::binary({5, 0, 0, 0}), rrf_rt_dword, true},
                      restriction_case{"3-byte binary as dword", value::binary({5, 0, 0}), rrf_rt_dword, false},
                      restriction_case{"5-byte binary as dword", value::binary({5, 0, 0, 0, 0}), rrf_rt_dword, false},
                      restriction_case{"4-byte binary as REG_DWORD only", value::binary({5, 0, 0, 0}),
                                       rrf_rt_reg_dword, false},
                      restriction_case{"expand sz as sz", value::string("x", reg_expand_sz), rrf_rt_reg_sz, false},
                      restriction_case{"qword as dword", value::qword(5), rrf_rt_dword, false},
                      restriction_case{"8-byte binary as qword", value::binary(std::vector<uint8_t>(8, 1)),
                                       rrf_rt_qword, true},
                      restriction_case{"binary as any", value::binary({}), rrf_rt_any, true}));

TEST(registry_store, a_dword_reads_as_a_number_and_a_string_up_to_its_first_zero)
{
    hive_data data;
    ASSERT_TRUE(data.set("K", "D", value::dword(0x01020304)));
    ASSERT_TRUE(data.set("K", "B", value::binary({4, 3, 2, 1})));
    // The explicit length of 5 carries the inner zero byte into the value; without it the view
    // would end at "ab".
    ASSERT_TRUE(data.set("K", "S", value::string(std::string_view("ab\0cd", 5))));
    EXPECT_EQ(get_dword(data, "K", "D"), 0x01020304u);
    // The bytes 4, 3, 2, 1 are the little-endian form of 0x01020304, so the binary reads as the
    // same number as the DWORD above.
    EXPECT_EQ(get_dword(data, "K", "B"), 0x01020304u);
    EXPECT_FALSE(get_dword(data, "K", "S"));
    EXPECT_EQ(get_string(data, "K", "S"), "ab");
    EXPECT_FALSE(get_string(data, "K", "D"));
}

// Builds the values by hand, because the factory functions of value do not produce these shapes: a
// DWORD of two bytes, an unlisted type number and a string without its closing zero.
TEST(registry_store, refuses_values_it_cannot_keep)
{
    hive_data data;
    value bad_dword;
    bad_dword.type = reg_dword;
    bad_dword.data = {1, 2};
    EXPECT_FALSE(data.set("K", "D", bad_dword));
    value unknown;
    unknown.type = 99;
    EXPECT_FALSE(data.set("K", "U", unknown));
    value unterminated;
    unterminated.type = reg_sz;
    unterminated.data = {'a'};
    EXPECT_FALSE(data.set("K", "S", unterminated));
    // The refused values must not leave an empty "K" behind either.
    EXPECT_TRUE(data.keys().empty());
}

TEST(registry_store, a_missing_or_malformed_file_reads_as_an_empty_hive)
{
    temp_dir dir;
    const store s(dir.path());
    // No hive file has been written yet at this point.
    EXPECT_TRUE(s.load(hive::local_machine).keys().empty());
    EXPECT_FALSE(s.get_value(hive::local_machine, "SOFTWARE\\ZAV", "MachineName", rrf_rt_reg_sz));

    // In turn: no text, an object cut short, two roots that are not objects, extra text after the
    // root, bytes that are not JSON, and a trailing comma. The fifth and the last hold a
    // complete-looking "K" and "V", so a more lenient parser would find a value there and fail the
    // checks below.
    for (const char* text : {"", "{", "[1,2]", "\"text\"", "{\"K\": {\"V\": {\"type\": \"REG_SZ\", \"data\": \"x\"}}} trailing",
                             "\xff\xfe{", "{\"K\": {\"V\": {\"type\": \"REG_SZ\", \"data\": \"x\",}}}"}) {
        dir.write("HKEY_LOCAL_MACHINE.json", text);
        EXPECT_TRUE(s.load(hive::local_machine).keys().empty()) << text;
        EXPECT_FALSE(s.get_value(hive::local_machine, "K", "V", rrf_rt_any)) << text;
    }

    // A directory in place of the file is no hive either.
    temp_dir other;
    // A directory can be opened for reading, so it is the regular-file check in read_whole_file
    // that turns it away.
    std::filesystem::create_directory(other.file("HKEY_LOCAL_MACHINE.json"));
    EXPECT_TRUE(store(other.path()).load(hive::local_machine).keys().empty());
}

TEST(registry_store, a_malformed_value_is_skipped_on_its_own)
{
    // Each bad entry breaks one rule of value_from_json; 4294967296 is one more than a DWORD can
    // hold. Only "good" and "hex" should remain, and the number in place of a key is passed over.
    const hive_data data = hive_data::parse(R"({
      "K": {
        "good":      {"type": "REG_SZ", "data": "yes"},
        "no type":   {"data": "x"},
        "bad type":  {"type": "REG_LINK", "data": "x"},
        "dword text":{"type": "REG_DWORD", "data": "5"},
        "dword neg": {"type": "REG_DWORD", "data": -1},
        "dword big": {"type": "REG_DWORD", "data": 4294967296},
        "odd hex":   {"type": "REG_BINARY", "data": "abc"},
        "bad hex":   {"type": "REG_BINARY", "data": "zz"},
        "not obj":   5,
        "hex":       {"type": "REG_BINARY", "data": "0aFF"}
      },
      "not a key": 7
    })");
    ASSERT_EQ(data.keys().size(), 1u);
    const auto& values = data.keys().begin()->second;
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(get_string(data, "K", "good"), "yes");
    ASSERT_TRUE(data.find("K", "hex"));
    // Mixed-case digits are read: "0a" is 10 and "FF" is 255.
    EXPECT_EQ(data.find("K", "hex")->data, (std::vector<uint8_t>{0x0a, 0xff}));
}

TEST(registry_store, hives_live_in_files_of_their_own)
{
    temp_dir machine, user;
    const store s(machine.path(), user.path());
    ASSERT_TRUE(s.set_value(hive::local_machine, "SOFTWARE\\ZAV\\Debug", "Enabled", value::dword(1)));
    // Same key and name as in the machine hive but another number, so a mix-up of the two files
    // would show in the reads below.
    ASSERT_TRUE(s.set_value(hive::current_user, "SOFTWARE\\ZAV\\Debug", "Enabled", value::dword(0)));
    EXPECT_TRUE(std::filesystem::exists(machine.file("HKEY_LOCAL_MACHINE.json")));
    EXPECT_TRUE(std::filesystem::exists(user.file("HKEY_CURRENT_USER.json")));
    EXPECT_FALSE(std::filesystem::exists(machine.file("HKEY_CURRENT_USER.json")));
    EXPECT_EQ(get_dword(s.load(hive::local_machine), "SOFTWARE\\ZAV\\Debug", "Enabled"), 1u);
    EXPECT_EQ(get_dword(s.load(hive::current_user), "SOFTWARE\\ZAV\\Debug", "Enabled"), 0u);

    // The user hive is its owner's alone; the machine hive is readable by all.
    struct stat st {};
    ASSERT_EQ(::stat(user.file("HKEY_CURRENT_USER.json").c_str(), &st), 0);
    // The mask drops the file-type bits. The exact modes can be expected whatever the umask,
    // because replace_file sets them with fchmod.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(machine.file("HKEY_LOCAL_MACHINE.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(registry_store, writes_replace_the_file_whole_and_leave_no_temporary_behind)
{
    temp_dir dir;
    // Neither level exists yet; the first set_value has to create both.
    const store s(dir.file("nested/registry"));
    // More rounds than the 16 temporary names replace_file will try, so if the files were left
    // behind, the writes would start to fail before the loop ends.
    for (uint32_t i = 0; i < 20; ++i)
        ASSERT_TRUE(s.set_value(hive::local_machine, "SOFTWARE\\ZAV\\Codec\\KVQ", "Quality", value::dword(i)));
    ASSERT_TRUE(s.set_value(hive::local_machine, "SOFTWARE\\ZAV\\Codec\\KVQ", "Mode", value::string("auto")));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("nested/registry")))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // The lock file is meant to stay; a leftover ".tmp." name would make the lists differ.
    EXPECT_EQ(names, (std::vector<std::string>{"HKEY_LOCAL_MACHINE.json", "HKEY_LOCAL_MACHINE.json.lock"}));

    // The file is plain JSON of the documented shape.
    rapidjson::Document doc;
    // Parse copies the strings into the document, so the temporary text may go away after this
    // statement.
    doc.Parse(read_file(dir.file("nested/registry/HKEY_LOCAL_MACHINE.json")).c_str());
    ASSERT_FALSE(doc.HasParseError());
    const rapidjson::Value& quality = doc["SOFTWARE\\ZAV\\Codec\\KVQ"]["Quality"];
    EXPECT_STREQ(quality["type"].GetString(), "REG_DWORD");
    EXPECT_EQ(quality["data"].GetUint(), 19u);
    EXPECT_STREQ(doc["SOFTWARE\\ZAV\\Codec\\KVQ"]["Mode"]["data"].GetString(), "auto");

    // The lower-case name must find "Quality". The checks after it show that the other value of
    // the key stays and that a second delete reports false.
    ASSERT_TRUE(s.delete_value(hive::local_machine, "SOFTWARE\\ZAV\\Codec\\KVQ", "quality"));
    EXPECT_FALSE(s.get_value(hive::local_machine, "SOFTWARE\\ZAV\\Codec\\KVQ", "Quality", rrf_rt_any));
    EXPECT_TRUE(s.get_value(hive::local_machine, "SOFTWARE\\ZAV\\Codec\\KVQ", "Mode", rrf_rt_reg_sz));
    EXPECT_FALSE(s.delete_value(hive::local_machine, "SOFTWARE\\ZAV\\Codec\\KVQ", "Quality"));
}

TEST(registry_store, text_round_trips_through_the_file_byte_for_byte)
{
    temp_dir dir;
    const store s(dir.path());
    // The zero byte is added as a character, since a literal would be cut off at it. The quote,
    // backslash, tab and zero have to be escaped in JSON, while the two UTF-8 bytes must come back
    // unchanged.
    const std::string odd = std::string("quote \" backslash \\ tab \t utf-8 \xc3\xa9 zero ") + '\0' + "end";
    ASSERT_TRUE(s.set_value(hive::local_machine, "K", "V", value::string(odd)));
    const std::optional<value> v = s.get_value(hive::local_machine, "K", "V", rrf_rt_reg_sz);
    ASSERT_TRUE(v);
    // Compares the stored bytes without their closing zero; get_string would not do here, as it
    // stops at the zero inside the text.
    EXPECT_EQ(std::string(v->data.begin(), v->data.end() - 1), odd);
}

// Works on paths alone and creates no files, so the system directories named here need not exist.
TEST(registry_store, directories_come_from_the_settings)
{
    EXPECT_EQ(default_directory(hive::local_machine, env_of({{"ZAV_REGISTRY_DIR", "/srv/reg"}})), "/srv/reg");
    EXPECT_EQ(default_directory(hive::current_user, env_of({{"ZAV_REGISTRY_DIR", "/srv/reg"}})), "/srv/reg");
    // A variable that is set but empty counts as not set, here and for XDG_CONFIG_HOME below.
    EXPECT_EQ(default_directory(hive::local_machine, env_of({{"ZAV_REGISTRY_DIR", ""}})), "/etc/zav/registry");
    EXPECT_EQ(default_directory(hive::local_machine, env_of({})), "/etc/zav/registry");
    EXPECT_EQ(default_directory(hive::current_user, env_of({{"XDG_CONFIG_HOME", "/x/cfg"}, {"HOME", "/home/u"}})),
              "/x/cfg/zav/registry");
    EXPECT_EQ(default_directory(hive::current_user, env_of({{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}})),
              "/home/u/.config/zav/registry");

    const store s = store::from_environment(env_of({{"HOME", "/home/u"}}));
    EXPECT_EQ(s.hive_file(hive::local_machine), "/etc/zav/registry/HKEY_LOCAL_MACHINE.json");
    EXPECT_EQ(s.hive_file(hive::current_user), "/home/u/.config/zav/registry/HKEY_CURRENT_USER.json");
    // The slash at the end of the directory must not be doubled in the file path.
    EXPECT_EQ(store("/srv/reg/").hive_file(hive::current_user), "/srv/reg/HKEY_CURRENT_USER.json");
}
