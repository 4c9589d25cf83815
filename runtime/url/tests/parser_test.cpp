#include "runtime/url/parser.h"

#include <gtest/gtest.h>

#include <exception>

using Zurudezave::ZAV::Plugins::Lib::URL::parser;

namespace {

using pairs = std::vector<parser::query_pair>;

struct good {
    const char* text;
    const char* scheme;
    const char* user_info;
    const char* host;
    int host_kind;
    const char* port;
    const char* path;
    pairs query;
    const char* fragment;
};

struct bad {
    const char* text;
    const char* message;
};

}  // namespace

TEST(url_parser, splits_decodes_and_normalises_the_components)
{
    const good rows[] = {
        {"zav://Host.Example:5961/a/../b?x=1&y#frag", "zav", "", "host.example", 0, "5961", "/b", {{"x", "1"}, {"y", ""}}, "frag"},
        {"hostname/path", "", "", "", 255, "", "hostname/path", {}, ""},
        {"mailto:Some.One", "mailto", "", "", 255, "", "Some.One", {}, ""},
        {"ZAV+X.1-y://h", "zav+x.1-y", "", "h", 0, "", "", {}, ""},
        {"zav://", "zav", "", "", 0, "", "", {}, ""},
        {"zav:?k", "zav", "", "", 255, "", "", {{"k", ""}}, ""},
        {"//h/p", "", "", "h", 0, "", "/p", {}, ""},
        {"zav://user@h/", "zav", "user", "h", 0, "", "/", {}, ""},
        {"zav://u%3Ax:pw@h", "zav", "u:x:pw", "h", 0, "", "", {}, ""},
        {"zav://h:0/", "zav", "", "h", 0, "0", "/", {}, ""},
        {"zav://h:65535/", "zav", "", "h", 0, "65535", "/", {}, ""},
        {"zav://192.168.0.10:5961/", "zav", "", "192.168.0.10", 4, "5961", "/", {}, ""},
        {"zav://0.0.0.0", "zav", "", "0.0.0.0", 4, "", "", {}, ""},
        {"zav://1.2.3/", "zav", "", "1.2.3", 0, "", "/", {}, ""},
        // IPv6 literals in canonical form
        {"zav://[2001:DB8:0:0:0:0:0:1]:80/", "zav", "", "2001:db8::1", 6, "80", "/", {}, ""},
        {"zav://[0:0:0:0:0:0:0:0]/", "zav", "", "::", 6, "", "/", {}, ""},
        {"zav://[::]/", "zav", "", "::", 6, "", "/", {}, ""},
        {"zav://[1:0:2:3:4:5:6:7]/", "zav", "", "1:0:2:3:4:5:6:7", 6, "", "/", {}, ""},
        {"zav://[1:0:0:2:0:0:0:3]", "zav", "", "1:0:0:2::3", 6, "", "", {}, ""},
        {"zav://[1:0:0:2:2:0:0:3]", "zav", "", "1::2:2:0:0:3", 6, "", "", {}, ""},
        {"zav://[0001:00A0::]", "zav", "", "1:a0::", 6, "", "", {}, ""},
        {"zav://[::1]", "zav", "", "::1", 6, "", "", {}, ""},
        {"zav://[::FFFF:192.0.2.1]", "zav", "", "::ffff:192.0.2.1", 6, "", "", {}, ""},
        {"zav://[::192.0.2.1]", "zav", "", "::192.0.2.1", 6, "", "", {}, ""},
        {"zav://[1:2:3:4:5:6:192.0.2.1]", "zav", "", "1:2:3:4:5:6:192.0.2.1", 6, "", "", {}, ""},
        // IPvFuture keeps its text; the kind is its version digit
        {"zav://[v7.Ab:c]:1/", "zav", "", "v7.Ab:c", 7, "1", "/", {}, ""},
        {"zav://[vF.]", "zav", "", "vF.", 15, "", "", {}, ""},
        // path normalisation after decoding
        {"zav://h/a/./b/../c", "zav", "", "h", 0, "", "/a/c", {}, ""},
        {"zav://h/a//b", "zav", "", "h", 0, "", "/a/b", {}, ""},
        {"a/b/", "", "", "", 255, "", "a/b/", {}, ""},
        {"zav://h/a/b/..", "zav", "", "h", 0, "", "/a", {}, ""},
        {"zav://h/a/b/.", "zav", "", "h", 0, "", "/a/b/", {}, ""},
        {"zav://h/../..", "zav", "", "h", 0, "", "/", {}, ""},
        {"zav://h/%2e%2E/x", "zav", "", "h", 0, "", "/x", {}, ""},
        {"zav://h/%41%4a%4B+", "zav", "", "h", 0, "", "/AJK+", {}, ""},
        // query pairs and fragment
        {"?a+b=c%20d", "", "", "", 255, "", "", {{"a b", "c d"}}, ""},
        {"zav://h?", "zav", "", "h", 0, "", "", {}, ""},
        {"zav://h?&;", "zav", "", "h", 0, "", "", {{"", ""}, {"", ""}, {"", ""}}, ""},
        {"zav://h?k=a=b;%2B=/?@:", "zav", "", "h", 0, "", "", {{"k", "a=b"}, {"+", "/?@:"}}, ""},
        {"zav://h/p?q#a%23/?", "zav", "", "h", 0, "", "/p", {{"q", ""}}, "a#/?"},
        {"zav://h#f?x=1", "zav", "", "h", 0, "", "", {}, "f?x=1"},
    };
    for (const good& r : rows) {
        SCOPED_TRACE(r.text);
        parser p(r.text);
        ASSERT_NO_THROW(p.parse());
        EXPECT_EQ(p.scheme, r.scheme);
        EXPECT_EQ(p.user_info, r.user_info);
        EXPECT_EQ(p.host, r.host);
        EXPECT_EQ(p.host_kind, r.host_kind);
        EXPECT_EQ(p.port, r.port);
        EXPECT_EQ(p.path, r.path);
        EXPECT_EQ(p.query, r.query);
        EXPECT_EQ(p.fragment, r.fragment);
        EXPECT_EQ(p.text, r.text);
        EXPECT_EQ(p.parsed, 1);
        EXPECT_EQ(p.empty, 0);
    }
}

TEST(url_parser, rejects_invalid_components_with_their_message)
{
    const bad rows[] = {
        {"192.168.0.10:5961", "Scheme in '192.168.0.10:5961' is invalid"},
        {":x", "Scheme in ':x' is invalid"},
        {"z_v://h", "Scheme in 'z_v://h' is invalid"},
        {"zav://u ser@h/", "User info in 'zav://u ser@h/' is invalid"},
        {"zav://a@b@h/", "Host address in 'zav://a@b@h/' is invalid"},
        {"zav://h%41/", "Host address in 'zav://h%41/' is invalid"},
        {"zav://[::1/x]", "Missing ] in 'zav://[::1/x]'"},
        {"zav://[1]/", "Host address in 'zav://[1]/' is invalid"},
        {"zav://[::g]/", "Host address in 'zav://[::g]/' is invalid"},
        {"zav://[::1]x/", "Host address in 'zav://[::1]x/' is invalid"},
        {"zav://[v.x]/", "Host address in 'zav://[v.x]/' is invalid"},
        {"zav://[v12.x]/", "Host address in 'zav://[v12.x]/' is invalid"},
        {"zav://[v1.%41]/", "Host address in 'zav://[v1.%41]/' is invalid"},
        {"zav://h:080/", "Port '080' in 'zav://h:080/' is invalid"},
        {"zav://h:65536/", "Port '65536' in 'zav://h:65536/' is invalid"},
        {"zav://h:/", "Port '' in 'zav://h:/' is invalid"},
        {"zav://h:8a", "Port '8a' in 'zav://h:8a' is invalid"},
        {"zav://h:1:2", "Port '1:2' in 'zav://h:1:2' is invalid"},
        {"zav://[::1]:123456/", "Port '123456' in 'zav://[::1]:123456/' is invalid"},
        {"a b", "Path 'a b' in 'a b' is invalid"},
        {"zav://h/a\"b?x", "Path '/a\"b' in 'zav://h/a\"b?x' is invalid"},
        {"zav:a b", "Path 'a b' in 'zav:a b' is invalid"},
        {"zav://h/#a#b", "Fragment 'a#b' in 'zav://h/#a#b' is invalid"},
        {"zav://h/?a b=c", "Query key 'a b' in 'zav://h/?a b=c' is invalid"},
        {"zav://h/?a=b c", "Query value 'b c' in 'zav://h/?a=b c' is invalid"},
        {"zav://h/a%2", "Invalid percent encoding"},
        {"zav://h/a%zz", "Invalid percent encoding"},
        {"zav://h/?a=%", "Invalid percent encoding"},
        {"zav://u%g0@h", "Invalid percent encoding"},
        {"zav://h#%", "Invalid percent encoding"},
        {"zav://[1:2]/", "IPv6 [1:2] is invalid"},
        {"zav://[1:2:3:4:5:6:7:8:9]/", "IPv6 [1:2:3:4:5:6:7:8:9] is invalid"},
        {"zav://[1:2:3:4:5:6:7::8:9:0]/", "IPv6 [1:2:3:4:5:6:7::8:9:0] is invalid"},
        {"zav://[1.2.3.4]/", "IPv6 [1.2.3.4] is invalid"},
        {"zav://[1:2:3:4:5:6:7:192.0.2.1]/", "IPv6 [1:2:3:4:5:6:7:192.0.2.1] is invalid"},
        {"zav://[::1.2.3]/", "IPv6 [::1.2.3] is invalid"},
    };
    for (const bad& r : rows) {
        SCOPED_TRACE(r.text);
        parser p(r.text);
        try {
            p.parse();
            ADD_FAILURE() << "parsed";
        } catch (const std::exception& e) {
            EXPECT_NE(dynamic_cast<const parser::parse_error*>(&e), nullptr);
            EXPECT_STREQ(e.what(), r.message);
        }
        EXPECT_EQ(p.parsed, 0);
    }
}

TEST(url_parser, rejects_hosts_that_only_look_like_addresses)
{
    const bad rows[] = {
        {"zav://999.1.1.1/", "Host address in 'zav://999.1.1.1/' is invalid"},
        {"zav://256.0.0.1/", "Host address in 'zav://256.0.0.1/' is invalid"},
        {"zav://01.2.3.4/", "Host address in 'zav://01.2.3.4/' is invalid"},
        {"zav://1.2.3.4.5/", "Host address in 'zav://1.2.3.4.5/' is invalid"},
        {"zav://1..2.3.4/", "Host address in 'zav://1..2.3.4/' is invalid"},
        {"zav://1.2.3.4./", "Host address in 'zav://1.2.3.4./' is invalid"},
        {"zav://1234567/", "Host address in 'zav://1234567/' is invalid"},
        {"zav://[1::2::3]/", "IPv6 [1::2::3] is invalid"},
        {"zav://[::1::]/", "IPv6 [::1::] is invalid"},
        {"zav://[:::]/", "IPv6 [:::] is invalid"},
        {"zav://[12345::]/", "IPv6 [12345::] is invalid"},
        {"zav://[::10001]/", "IPv6 [::10001] is invalid"},
        {"zav://[::abcdef]/", "IPv6 [::abcdef] is invalid"},
        {"zav://[::ffff:999.1.1.1]/", "IPv6 [::ffff:999.1.1.1] is invalid"},
    };
    for (const bad& r : rows) {
        SCOPED_TRACE(r.text);
        parser p(r.text);
        EXPECT_FALSE(p.try_parse());
        EXPECT_EQ(p.error, r.message);
    }
}

TEST(url_parser, rejects_escapes_that_change_the_path_or_carry_nul)
{
    const bad rows[] = {
        {"zav://h/a%2Fb", "Path '/a%2Fb' in 'zav://h/a%2Fb' is invalid"},
        {"zav://h/a%2fb", "Path '/a%2fb' in 'zav://h/a%2fb' is invalid"},
        {"zav://h/a%00b", "Path '/a%00b' in 'zav://h/a%00b' is invalid"},
        {"x%2F", "Path 'x%2F' in 'x%2F' is invalid"},
        {"zav:%00", "Path '%00' in 'zav:%00' is invalid"},
        {"zav://u%00@h/", "User info in 'zav://u%00@h/' is invalid"},
        {"zav://h/?a%00=b", "Query key 'a%00' in 'zav://h/?a%00=b' is invalid"},
        {"zav://h/?a=b%00", "Query value 'b%00' in 'zav://h/?a=b%00' is invalid"},
        {"zav://h/#%00", "Fragment '%00' in 'zav://h/#%00' is invalid"},
    };
    for (const bad& r : rows) {
        SCOPED_TRACE(r.text);
        parser p(r.text);
        EXPECT_FALSE(p.try_parse());
        EXPECT_EQ(p.error, r.message);
    }
    // Elsewhere an escaped "/" is only data.
    parser q("zav://u%2F@h/?k=%2F#%2f");
    ASSERT_TRUE(q.try_parse());
    EXPECT_EQ(q.user_info, "u/");
    EXPECT_EQ(q.query, (pairs{{"k", "/"}}));
    EXPECT_EQ(q.fragment, "/");
}

TEST(url_parser, limits_the_text_to_8000_characters_before_any_other_check)
{
    std::string longest = "zav://h/" + std::string(8000 - 8, 'a');
    parser ok(longest);
    ASSERT_TRUE(ok.try_parse()) << ok.error;
    EXPECT_EQ(ok.path.size(), 8000u - 7);

    parser too_long(std::string(8001, ' '));
    EXPECT_FALSE(too_long.try_parse());
    EXPECT_EQ(too_long.error, "URI is longer than 8000 characters");
}

TEST(url_parser, empty_text_parses_to_nothing)
{
    parser p("");
    p.scheme = "old";
    p.host_kind = 0;
    ASSERT_TRUE(p.try_parse());
    EXPECT_EQ(p.scheme, "");
    EXPECT_EQ(p.parsed, 1);
    EXPECT_EQ(p.empty, 1);
    EXPECT_EQ(p.host_kind, 255);
}

TEST(url_parser, a_failed_parse_leaves_the_fields_and_keeps_the_message)
{
    parser p("zav://h:99999/");
    p.scheme = "kept";
    p.host_kind = 3;
    EXPECT_FALSE(p.try_parse());
    EXPECT_EQ(p.error, "Port '99999' in 'zav://h:99999/' is invalid");
    EXPECT_EQ(p.scheme, "kept");
    EXPECT_EQ(p.host_kind, 3);
    EXPECT_EQ(p.parsed, 0);
    EXPECT_EQ(p.host_of(), "");  // the host whatever the result

    p.text = "zav://H";
    EXPECT_EQ(p.host_of(), "h");
    EXPECT_EQ(p.error, "");

    // Once parsed, nothing is parsed again.
    p.text = "bad text";
    EXPECT_TRUE(p.try_parse());
    EXPECT_EQ(p.host, "h");
    EXPECT_THROW(p.parse(), parser::parse_error);
    EXPECT_EQ(p.host, "h");
}

TEST(url_parser, assignment_takes_parts_only_from_a_parsed_source_and_text_only_from_an_unparsed_one)
{
    parser parsed("zav://a:1/p?k=v#f");
    ASSERT_TRUE(parsed.try_parse());

    for (bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        parser source = parsed;
        parser target("zav://other/");
        target.error = "mine";
        if (move)
            target = std::move(source);
        else
            target = source;
        EXPECT_EQ(target.text, "zav://other/");
        EXPECT_EQ(target.parsed, 1);
        EXPECT_EQ(target.host, "a");
        EXPECT_EQ(target.port, "1");
        EXPECT_EQ(target.path, "/p");
        EXPECT_EQ(target.query, (pairs{{"k", "v"}}));
        EXPECT_EQ(target.fragment, "f");
        EXPECT_EQ(target.host_kind, 0);
        EXPECT_EQ(target.error, "mine");

        parser unparsed("zav://new/");
        if (move)
            target = std::move(unparsed);
        else
            target = unparsed;
        EXPECT_EQ(target.text, "zav://new/");
        EXPECT_EQ(target.parsed, 0);
        EXPECT_EQ(target.host, "a");  // the old parts stay until parsed again
        ASSERT_TRUE(target.try_parse());
        EXPECT_EQ(target.host, "new");

        parser empty("");
        ASSERT_TRUE(empty.try_parse());
        if (move)
            target = std::move(empty);
        else
            target = empty;
        EXPECT_EQ(target.text, "");
        EXPECT_EQ(target.empty, 1);
        EXPECT_EQ(target.host_kind, 255);
        EXPECT_EQ(target.host, "");
    }
}
