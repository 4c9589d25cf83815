// The encoder's settings text: which element and value texts select what.
#include "codec/codecs/vantrel/compress_settings.h"

#include "codec/codecs/interface/frame_info.h"

#include <gtest/gtest.h>

#include <string>

namespace Zurudezave::ZAV::Codecs::details::video_codec_impl::vantrel {
namespace {

constexpr std::uint32_t unresolved = unresolved_fourcc;
constexpr std::uint32_t automatic = automatic_fourcc;
constexpr std::int32_t auto_q = automatic_quality;

// The inner text is inserted as markup without escaping, so callers can pass child elements.
std::string compress_element(const std::string& inner)
{
    return "<compress>" + inner + "</compress>";
}

// Each row holds a compress element at the top level, so settings must come back even when its
// values are unusable; a bad value changes a field and does not discard the whole result.
TEST(compress_settings, reads_fourcc_variant_and_quality_from_the_element_texts)
{
    struct row {
        std::string text;
        std::uint32_t fourcc;
        bool v4;
        std::int32_t quality;
    };
    // An absent, empty or bare "KVQ" FourCC is automatic, while any other text that names no intra
    // FourCC is unresolved. The two fields differ in strictness: a leading space spoils a FourCC,
    // but a quality may have blanks and a plus sign before its digits and other text behind them,
    // so " \t+60x" reads as 60. Digits too many for an integer fall back to automatic.
    const row rows[] = {
        {compress_element("<FourCC>KVQ2</FourCC>"), fourcc("KVQ2"), false, auto_q},
        {compress_element("<FourCC>kvq7</FourCC><zav>V4</zav><Q>75</Q>"), fourcc("KVQ7"), true, 75},
        {compress_element("<Q>60</Q><FourCC>Kvq9</FourCC>"), fourcc("KVQ9"), false, 60},
        {compress_element("<FourCC>KVQ</FourCC>"), automatic, false, auto_q},
        {"<compress/>", automatic, false, auto_q},
        {compress_element("<FourCC></FourCC><zav></zav><Q></Q>"), automatic, false, auto_q},
        {compress_element("<FourCC>KVQ5</FourCC>"), unresolved, false, auto_q},
        {compress_element("<FourCC>H264</FourCC>"), unresolved, false, auto_q},
        {compress_element("<FourCC> KVQ2</FourCC>"), unresolved, false, auto_q},
        // Element names are exact.
        {compress_element("<fourcc>KVQ2</fourcc><ZAV>v4</ZAV><q>70</q>"), automatic, false, auto_q},
        // The variant's names.
        {compress_element("<zav>zav4</zav>"), automatic, true, auto_q},
        {compress_element("<zav>ZAVV4</zav>"), automatic, true, auto_q},
        {compress_element("<zav>zav_v4</zav>"), automatic, true, auto_q},
        {compress_element("<zav>4</zav>"), automatic, false, auto_q},
        {compress_element("<zav>v5</zav>"), automatic, false, auto_q},
        // Qualities: 50 to 99 are taken, everything else is automatic.
        {compress_element("<Q>50</Q>"), automatic, false, 50},
        {compress_element("<Q>99</Q>"), automatic, false, 99},
        {compress_element("<Q>49</Q>"), automatic, false, auto_q},
        {compress_element("<Q>100</Q>"), automatic, false, auto_q},
        {compress_element("<Q> \t+60x</Q>"), automatic, false, 60},
        {compress_element("<Q>-60</Q>"), automatic, false, auto_q},
        {compress_element("<Q>auto</Q>"), automatic, false, auto_q},
        {compress_element("<Q>AU</Q>"), automatic, false, auto_q},
        {compress_element("<Q>high</Q>"), automatic, false, auto_q},
        {compress_element("<Q>99999999999999999999999</Q>"), automatic, false, auto_q},
        // A later top-level element counts too.
        {"<?xml version=\"1.0\"?><other/><compress><Q>70</Q></compress>", automatic, false, 70},
    };
    for (const row& r : rows) {
        const auto settings = read_compress_settings(r.text.c_str());
        // Must be an assertion that ends the test, because the lines below dereference the result.
        ASSERT_TRUE(settings) << r.text;
        EXPECT_EQ(settings->fourcc, r.fourcc) << r.text;
        EXPECT_EQ(settings->v4, r.v4) << r.text;
        EXPECT_EQ(settings->quality, r.quality) << r.text;
    }
}

// Covers the ways to get nothing: blank text, a wrong name or case, an element below the top
// level, and markup that is never completed.
TEST(compress_settings, finds_no_element_in_other_or_broken_text)
{
    // Two very long inputs: 200,000 opening brackets in a row, and 100,000 nested elements that
    // are never closed. The reader must return nothing for both, however deep the nesting goes.
    const std::string nested = "<compress>" + std::string(200000, '<');
    std::string deep = "<compress>";
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    // The failure message is cut to 40 characters, since the deep text alone runs to 300,010.
    for (const std::string& text :
         {std::string(), std::string("   "), std::string("<other/>"), std::string("<Compress/>"),
          std::string("<a><compress/></a>"), std::string("<compress><FourCC>KVQ2</FourCC>"),
          std::string("compress"), nested, deep})
        EXPECT_FALSE(read_compress_settings(text.c_str())) << text.substr(0, 40);
    // Tested apart from the loop, because a std::string cannot hold a null pointer.
    EXPECT_FALSE(read_compress_settings(nullptr));
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs::details::video_codec_impl::vantrel
