// zav-protect: protects a value for a zav.networks.apps entry ("path" or
// "args") and prints the base64 text of the protected blob, as the
// configuration expects it.
#include "platform/protect/protect.h"
#include "platform/registry/registry_store.h"
#include "runtime/config/base64.h"
#include "runtime/config/optional_entropy.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

void print_usage(std::FILE* out)
{
    std::fprintf(out,
                 "Usage: zav-protect [options] [TEXT]\n"
                 "\n"
                 "Protects TEXT with the machine key and prints the base64 text of the protected\n"
                 "blob, for the \"path\" or \"args\" member of a zav.networks.apps entry. Without\n"
                 "TEXT, or with TEXT \"-\", the text is read from standard input and one line break\n"
                 "at its end is removed. Reading from standard input keeps the text out of the\n"
                 "process list.\n"
                 "\n"
                 "Options:\n"
                 "  -e, --entropy TEXT    the optional-entropy text (default: the system's setting,\n"
                 "                        registry HKEY_LOCAL_MACHINE \"SOFTWARE\\ZAV\\Protect\" \"Entropy\",\n"
                 "                        else the built-in value)\n"
                 "  -k, --key-file PATH   the machine key file (default: $ZAV_MACHINE_KEY_FILE, else\n"
                 "                        /etc/zav/machine.key); created, 32 random bytes with mode\n"
                 "                        0600, when it does not exist\n"
                 "  -h, --help            show this text\n"
                 "\n"
                 "Exit status: 0 when the blob was printed, 1 when protecting failed, 2 for wrong usage.\n");
}

int usage_error(const char* message, const char* detail = nullptr)
{
    if (detail)
        std::fprintf(stderr, "zav-protect: %s %s\n", message, detail);
    else
        std::fprintf(stderr, "zav-protect: %s\n", message);
    std::fprintf(stderr, "Try 'zav-protect --help'.\n");
    return exit_usage;
}

std::string read_stdin(bool& ok)
{
    std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    ok = !std::cin.bad();
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        if (!text.empty() && text.back() == '\r') text.pop_back();
    }
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    std::optional<std::string> entropy;
    std::optional<std::string> key_file;
    std::optional<std::string> text;
    bool options_done = false;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!options_done && (arg == "-h" || arg == "--help")) {
            print_usage(stdout);
            return exit_ok;
        }
        if (!options_done && (arg == "-e" || arg == "--entropy" || arg == "-k" || arg == "--key-file")) {
            if (i + 1 >= argc) return usage_error("missing value for", arg.c_str());
            (arg == "-e" || arg == "--entropy" ? entropy : key_file) = argv[++i];
            continue;
        }
        if (!options_done && arg.rfind("--entropy=", 0) == 0) {
            entropy = arg.substr(10);
            continue;
        }
        if (!options_done && arg.rfind("--key-file=", 0) == 0) {
            key_file = arg.substr(11);
            continue;
        }
        if (!options_done && arg == "--") {
            options_done = true;
            continue;
        }
        if (!options_done && arg.size() > 1 && arg[0] == '-') return usage_error("unknown option", arg.c_str());
        if (text) return usage_error("more than one TEXT given");
        text = arg;
    }

    if (!text || *text == "-") {
        bool ok = false;
        text = read_stdin(ok);
        if (!ok) {
            std::fprintf(stderr, "zav-protect: cannot read standard input\n");
            return exit_failure;
        }
    }
    if (text->empty()) {
        std::fprintf(stderr, "zav-protect: nothing to protect: the text is empty\n");
        return exit_failure;
    }
    if (key_file && key_file->empty()) return usage_error("the key file path is empty");

    platform::protect::key_files keys = platform::protect::key_files_from(platform::real_getenv);
    if (key_file) keys.machine = *key_file;
    if (!entropy)
        entropy = Zurudezave::ZAV::Config::optional_entropy(
            platform::registry::store::from_environment(platform::real_getenv));

    std::string error;
    const std::optional<std::vector<uint8_t>> blob = platform::protect::protect(
        std::vector<uint8_t>(text->begin(), text->end()), *entropy, true, keys, &error);
    if (!blob) {
        std::fprintf(stderr, "zav-protect: %s\n", error.c_str());
        return exit_failure;
    }
    std::printf("%s\n", Zurudezave::ZAV::Zivurav::base64_encode(*blob).c_str());
    return std::fflush(stdout) == 0 ? exit_ok : exit_failure;
}
