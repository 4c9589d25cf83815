/*
 * Feeds small hand-written engine data strings to the text engine parser and checks the tree, the
 * lookups and the extracted text settings. The syntax tests look at root() alone, because a
 * well-formed tree still counts as an error when it has no style sheets. The extraction tests
 * build a complete input with document() and sheet(), then read info(). Blanks in the inputs
 * matter: a number swallows the byte after it, so list items and closing brackets are kept apart
 * by spaces.
 */
#include "kelvo/bitmaps/layered/text_engine.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cmath>
#include <string>

namespace Kelvo::Bitmaps::io {
namespace {

using parser = text_engine_parser;
using namespace std::string_literals;

// The parser keeps pointers into its data: both live together.
struct parsed {
    // Declared before p so that it is initialised first. The parser is given the address of the
    // stored string, not of the argument that was moved from.
    std::string data;
    parser p;
    explicit parsed(std::string s) : data(std::move(s)), p(data.data(), data.size()) {}
    const parser* operator->() const { return &p; }
};

TEST(TextEngine, Syntax)
{
    struct row {
        const char* what;
        std::string data;
        bool error;
    };
    // Several rows hinge on delimiters being consumed. In "/A<<" the name takes the first <,
    // leaving a single one that is refused; in "[1 2]" the number takes the bracket, so the array
    // meets >> instead of its end.
    const row rows[] = {
        {"opener, name and string", "<< /A (x)", false},
        {"opener and blanks", "<<   ", true},
        {"number ending the data", "<< /A 5", true},
        {"name right before <<", "<< /A<< /B 1 >> >>", true},
        {"name, blank, <<", "<< /A << /B 1 >> >>", false},
        {"empty string", "<< /A () >>", true},
        {"escaped parenthesis", "<< /A (a\\)b) >>", false},
        {"number and carriage return", "<< /A 5\r>>", true},
        {"number and line feed", "<< /A 5\n>>", false},
        {"FALSE and True", "<< /A FALSE /B True >>", false},
        {"true at the end", "<< /A true", true},
        {"number eating ]", "<< /A [1 2] >>", true},
        {"blank before ]", "<< /A [1 2 ] >>", false},
        {"single <", "<< /A < >>", true},
        {"other letter", "<< /A x >>", true},
        {"root not a dictionary", "(abc)", true},
        {"a name as a value", "<< /A /B >>", true},
        {"unterminated string", "<< /A (abc", true},
        {"empty", "", true},
    };
    for (const row& r : rows) {
        const parsed p(r.data);
        // Without style sheets the extraction fails too: syntax alone is
        // judged by the root.
        const bool read = p->root() != nullptr && p->root()->kind == parser::type_dictionary;
        EXPECT_EQ(!read, r.error) << r.what;
    }
    // The string keeps its backslash, since the parser stores the raw bytes. Of the two N entries
    // the later one wins, and empty path parts are skipped, so "..N." finds the same value as "N".
    const parsed p("<< /A (a\\)b) /N 1 /N 2 >>");
    const auto* a = parser::find(p->root(), "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a->string), std::size_t(a->length)), "a\\)b");
    EXPECT_EQ(parser::find(p->root(), "N")->integer, 2);
    EXPECT_EQ(parser::find(p->root(), "..N."), parser::find(p->root(), "N"));
    EXPECT_EQ(parser::find(p->root(), ""), nullptr);
}

TEST(TextEngine, NestingIsBounded)
{
    std::string deep;
    // Each bracket costs one level of recursion, so without the depth limit this input could
    // exhaust the stack.
    for (int i = 0; i < 100000; ++i) deep += "[ ";
    EXPECT_EQ(parsed(deep)->root(), nullptr);
    std::string dicts = "<< /A ";
    for (int i = 0; i < 100000; ++i) dicts += "<< /A ";
    EXPECT_EQ(parsed(dicts)->root(), nullptr);
    std::string fine = "<< /A ";
    // The thirtieth array sits at depth 30 and its closing bracket is read at depth 31, so the
    // limit has to be at least 31 for this to pass.
    for (int i = 0; i < 30; ++i) fine += "[ ";
    for (int i = 0; i < 30; ++i) fine += "] ";
    EXPECT_NE(parsed(fine + ">>")->root(), nullptr);
}

TEST(TextEngine, DecodeText)
{
    struct row {
        std::string bytes;
        std::u16string text;
    };
    // The lengths are spelled out because the bytes contain zeros. In the second row the backslash
    // shifts the pairs by one byte: 28 00 and 41 00 are then read low byte first, and the last 0d
    // is dropped. The odd byte in the fourth row is dropped too.
    const row rows[] = {
        {std::string("\xfe\xff\x00\x48\x00\x69", 6), u"Hi"},
        {std::string("\xfe\xff\x00\x5c\x28\x00\x41\x00\x0d", 9), u"(A"},
        {std::string("\xff\xfe\x48\x00\x69\x00", 6), u"Hi"},
        {std::string("\xff\xfe\x48\x00\x69", 5), u"H"},
        {std::string("\xfe\xff\x00", 3), u""},
        {"A", u"Default Text"},
    };
    for (const row& r : rows) {
        parser::value v;
        v.kind = parser::type_string;
        v.string = reinterpret_cast<const std::uint8_t*>(r.bytes.data());
        v.length = static_cast<std::int64_t>(r.bytes.size());
        EXPECT_EQ(parser::decode_text(&v), r.text) << r.bytes.size();
    }
    EXPECT_EQ(parser::decode_text(nullptr), u"");
}

TEST(TextEngine, DecodeColorClamps)
{
    struct row {
        const char* values;
        int type;
        std::array<int, 4> bgra;
    };
    // Four values are alpha, red, green, blue, while the result is stored blue first: "1.0 0.0 0.5
    // 1.0" gives blue 255, green 127 (127.5 cut off), red 0, alpha 255. Three values imply an
    // alpha of 255. Another type or count leaves zeros.
    for (const row& r : {
             row{"1.0 0.0 0.5 1.0", 1, {255, 127, 0, 255}},
             row{"1.0 0.0 0.0", 1, {0, 0, 255, 255}},
             row{"1.0 0.0 0.0", 2, {0, 0, 0, 0}},
             row{"1.0 1.01 -0.5 99999999999.0", 1, {255, 0, 255, 255}},
             row{"1 0 1 0", 1, {0, 255, 0, 255}},
             row{"1.0 0.0", 1, {0, 0, 0, 0}},
         }) {
        const std::string data = std::string("<< /C << /Type ") + std::to_string(r.type) + " /Values [ " + r.values +
                                 " ] >> >>";
        const parsed p(data);
        ASSERT_NE(p->root(), nullptr) << data;
        std::uint8_t c[4];
        parser::decode_color(parser::find(p->root(), "C"), c);
        EXPECT_EQ((std::array<int, 4>{c[0], c[1], c[2], c[3]}), r.bgra) << r.values;
    }
    // Built by hand because the number syntax, made of digits, minus signs and points, cannot
    // spell a NaN.
    parser::value nan_colour;
    nan_colour.kind = parser::type_dictionary;
    auto type = std::make_unique<parser::value>();
    type->kind = parser::type_integer;
    type->integer = 1;
    auto values = std::make_unique<parser::value>();
    values->kind = parser::type_array;
    for (int i = 0; i < 3; ++i) {
        auto v = std::make_unique<parser::value>();
        v->kind = parser::type_real;
        v->real = std::nan("");
        values->array.push_back(std::move(v));
    }
    nan_colour.dictionary["Type"] = std::move(type);
    nan_colour.dictionary["Values"] = std::move(values);
    std::uint8_t c[4];
    parser::decode_color(&nan_colour, c);
    EXPECT_EQ((std::array<int, 4>{c[0], c[1], c[2], c[3]}), (std::array<int, 4>{0, 0, 0, 255}));
}

std::string document(const std::string& lengths, const std::string& run_sheets, const std::string& extra = "")
{
    // The s suffix keeps the zero bytes inside the literals, which a plain C string would end at.
    // The split before "A", "B" and "C" stops the hex escape from taking these letters as further
    // digits.
    return "<< /EngineDict << /Editor << /Text (\xfe\xff\x00H\x00i) >> /StyleRun"s + " << /DefaultRunData << "
           "/StyleSheet << /StyleSheetData << /FontSize 9.0 >> >> >> /RunArray [ " +
           run_sheets + " ] /RunLengthArray [ " + lengths + " ] >> /ParagraphRun << /RunArray [ << /ParagraphSheet "
           "<< /Properties << /Justification 2 >> >> >> ] /RunLengthArray [ 0 ] >> " + extra +
           ">> /ResourceDict << /FontSet [ << /Name (\xfe\xff\x00""A) >> << /Name (\xfe\xff\x00""B\x00""C) >> ] >> >>"s;
}

std::string sheet(const std::string& data) { return "<< /StyleSheet << /StyleSheetData << " + data + " >> >> >> "; }

TEST(TextEngine, ExtractionFromTheLongestRun)
{
    const std::string runs = sheet("/FontSize 12 /Font 1") + sheet("/FontSize 12.0 /FauxBold true /Font 1 ") +
                             sheet("/FontSize 30.0");
    // Two runs share the length 9 and the earlier one is kept, so the size is 12.0 and not 30.0.
    // Its Font 1 picks the second font of the set, "BC".
    const parsed p(document("5 9 9 ", runs));
    ASSERT_FALSE(p->error());
    const auto& t = p->info();
    EXPECT_EQ(t.text, u"Hi");
    EXPECT_EQ(t.font_size, 12.0);
    EXPECT_TRUE(t.faux_bold);
    EXPECT_EQ(t.font_name, u"BC");
    EXPECT_EQ(t.justification, 2);
    EXPECT_EQ(t.horizontal_scale, 1.0);

    // Lengths of 0 take the first run, whose integer font size is refused.
    const parsed first(document("0 0 ", runs));
    ASSERT_FALSE(first->error());
    // The run's integer 12 hides the 9.0 of the default sheet and is then skipped for its kind, so
    // the initial 72.0 remains.
    EXPECT_EQ(first->info().font_size, 72.0);

    const parsed none("<< /EngineDict << /Editor << /Text (x) >> >> >>");
    EXPECT_TRUE(none->error());
}

TEST(TextEngine, ShapesAndNumbers)
{
    const std::string runs = sheet("/Tracking 99999999999 /Kerning -99999999999 /Leading 0.5");
    // Shape type 1 reads the four box bounds. Type 2 is neither point nor box, so it is reported
    // as 0 and the bounds stay zero.
    for (const auto& [shape, type, bounds] : {
             std::tuple{"1", 1, std::array<float, 4>{0, 0, 200, 50}},
             std::tuple{"2", 0, std::array<float, 4>{0, 0, 0, 0}},
         }) {
        const std::string extra = std::string("/Rendered << /Shapes << /Children [ << /Cookie << /Photoshop << "
                                              "/ShapeType ") + shape +
                                  " /BoxBounds [ 0.0 0.0 200.0 50.0 ] >> >> >> ] >> >> ";
        const parsed q(document("3 ", runs, extra));
        const parser& p = q.p;
        ASSERT_FALSE(p.error());
        EXPECT_EQ(p.info().shape_type, type);
        EXPECT_EQ((std::array<float, 4>{p.info().shape_bounds[0], p.info().shape_bounds[1], p.info().shape_bounds[2],
                                        p.info().shape_bounds[3]}),
                  bounds);
        EXPECT_EQ(p.info().tracking, INT32_MAX);
        EXPECT_EQ(p.info().kerning, INT32_MIN);
    }
    // A locale whose decimal mark is a comma reads numbers the same way.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
        const parsed p(document("3 ", runs));
        EXPECT_EQ(p->info().leading, 0.5);
        // The locale belongs to the whole process, so it is put back for the tests that run
        // afterwards.
        std::setlocale(LC_NUMERIC, "C");
    }
}

}  // namespace
}  // namespace Kelvo::Bitmaps::io
