#pragma once
// Splits a URI text into scheme, user information, host, port, path, query
// pairs and fragment, checks every component against its character class,
// percent-decodes it, lower-cases the scheme and registered names, writes IPv6
// literals in their canonical form and normalises the path.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Zurudezave::ZAV::Plugins::Lib::URL {

class parser {
public:
    // The message names the bad component and quotes the whole text.
    class parse_error : public std::runtime_error {
    public:
        explicit parse_error(const std::string& message) : std::runtime_error(message) {}
    };

    using query_pair = std::pair<std::string, std::string>;

    static constexpr uint8_t host_none = 255;  // no authority
    static constexpr uint8_t host_registered_name = 0;
    static constexpr uint8_t host_ipv4 = 4;
    static constexpr uint8_t host_ipv6 = 6;
    // An IPvFuture literal gives the value (0 to 15) of its version digit.

    std::string error;      // message of the last failed try_parse
    std::string scheme;     // lower case, without ":"
    std::string user_info;  // decoded, without "@"
    std::string host;       // decoded; names lower case; IPv6 canonical, without brackets
    std::string port;       // the digits as written
    std::string path;       // decoded and normalised
    std::vector<query_pair> query;  // decoded, "+" read as a space
    std::string fragment;   // decoded, without "#"
    std::string text;       // as given
    uint8_t parsed = 0;
    uint8_t empty = 0;      // the text was empty
    uint8_t host_kind = host_none;

    explicit parser(std::string text);
    parser(const parser&) = default;
    parser(parser&&) noexcept = default;
    // Both take the flags; the parts, host kind and query pairs only from a
    // parsed source; the text only from an unparsed source or an empty text.
    parser& operator=(const parser& other);
    parser& operator=(parser&& other) noexcept;
    ~parser();

    // Throws parse_error and leaves every field as it was on invalid input.
    void parse();
    // True at once when already parsed; otherwise parses and keeps the
    // message of a parse_error in error. Other exceptions pass through.
    bool try_parse();
    // The host after try_parse, whatever its result.
    std::string& host_of();
};

}  // namespace Zurudezave::ZAV::Plugins::Lib::URL
