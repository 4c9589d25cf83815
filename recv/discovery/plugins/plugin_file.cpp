/*
 * Finds the plugin file, parses it as JSON and turns it into plain lists of modules and sources.
 * The text and file readers share contents_of, which decides what is usable and skips malformed
 * entries; they differ in how they fill may_load_modules and the folder. Nothing is loaded here:
 * the caller has to look at usable and may_load_modules before it acts on the lists.
 */
#include "recv/discovery/plugins/plugin_file.h"

#include "recv/discovery/plugins/module_trust.h"

#include "runtime/config/config_tables.h"
#include "runtime/config/file_trust.h"
#include "runtime/config/configuration.h"
#include "runtime/log/log.h"

#include <rapidjson/document.h>
#include <rapidjson/filereadstream.h>
#include <rapidjson/memorystream.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zurudezave::ZAV::plugins {

namespace {

// Iterative, so that deep nesting cannot exhaust the stack.
constexpr unsigned k_parse_flags = rapidjson::kParseIterativeFlag;

// True only for a whole number that fits in 32 bits: 2 passes, while 2.0, "2" and 3000000000 do
// not.
bool is_int32(const rapidjson::Value& v) { return v.IsInt(); }

// A missing or non-boolean "Enabled" counts as enabled.
bool enabled(const rapidjson::Value& entry)
{
    const auto it = entry.FindMember("Enabled");
    // Only a real false switches an entry off; the text "false" or the number 0 leaves it on.
    return it == entry.MemberEnd() || !it->value.IsBool() || it->value.GetBool();
}

// Built with the stored length, so a NUL inside the JSON text does not cut it short.
std::string text_of(const rapidjson::Value& v) { return std::string(v.GetString(), v.GetStringLength()); }

plugin_file_contents contents_of(const rapidjson::Document& doc)
{
    plugin_file_contents out;
    out.opened = true;
    if (doc.HasParseError() || !doc.IsObject()) return out;
    const auto major = doc.FindMember("ZAV_MAJOR_VERSION");
    const auto minor = doc.FindMember("ZAV_MINOR_VERSION");
    const auto plugins = doc.FindMember("Plugins");
    // The versions must be present and whole numbers, but their values are not compared with
    // anything.
    if (major == doc.MemberEnd() || !is_int32(major->value) || minor == doc.MemberEnd() || !is_int32(minor->value) ||
        plugins == doc.MemberEnd())
        return out;
    // Set before the lists are read: a "Plugins" member that is not an object yields no modules,
    // yet the file stays usable and its sources still count.
    out.usable = true;

    if (plugins->value.IsObject()) {
        for (const auto& member : plugins->value.GetObject()) {
            const rapidjson::Value& entry = member.value;
            if (!entry.IsObject() || !enabled(entry)) continue;
            const auto dll = entry.FindMember("dll_x64");
            if (dll == entry.MemberEnd() || !dll->value.IsString()) continue;
            out.plugins.push_back({text_of(member.name), text_of(dll->value)});
        }
    }

    const auto sources = doc.FindMember("Sources");
    if (sources != doc.MemberEnd() && sources->value.IsObject()) {
        for (const auto& member : sources->value.GetObject()) {
            const rapidjson::Value& entry = member.value;
            if (!entry.IsObject() || !enabled(entry)) continue;
            const auto name = entry.FindMember("Name");
            const auto ip = entry.FindMember("IP");
            if (name == entry.MemberEnd() || !name->value.IsString() || ip == entry.MemberEnd() ||
                !ip->value.IsString())
                continue;
            out.sources.push_back({text_of(name->value), text_of(ip->value)});
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> plugin_file_candidates(const platform::env_lookup& getenv)
{
    // The configuration file's candidates, with the plugin file's name in
    // place of the configuration file's.
    const std::string& config_name = Config::config_file_name();
    std::vector<std::string> candidates = Config::configuration::config_file_candidates(getenv);
    for (std::string& path : candidates) {
        // The size test must come first, since for a shorter path the subtraction would wrap and
        // compare would throw. With a configuration name of "c.json", "/a/c.json" is cut to "/a/"
        // and becomes "/a/zav-plugins.v1.json".
        if (path.size() >= config_name.size() &&
            path.compare(path.size() - config_name.size(), config_name.size(), config_name) == 0)
            path.resize(path.size() - config_name.size());
        path += k_plugin_file_name;
    }
    return candidates;
}

plugin_file_contents parse_plugin_file(std::string_view text)
{
    rapidjson::Document doc;
    rapidjson::MemoryStream stream(text.data(), text.size());
    doc.ParseStream<k_parse_flags>(stream);
    plugin_file_contents out = contents_of(doc);
    // A text has no owner or mode to check, so modules are allowed. The folder stays empty, which
    // makes choose_module_file refuse relative module names.
    out.may_load_modules = true;
    return out;
}

plugin_file_contents read_plugin_file(const std::vector<std::string>& candidates)
{
    for (const std::string& path : candidates) {
        // O_NONBLOCK so that a FIFO in the file's place cannot hang the load.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        // The open descriptor is examined, not the path, so the type, owner and mode belong to the
        // very file that is read even if the path is replaced meanwhile.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            continue;
        }
        std::FILE* file = ::fdopen(fd, "rb");
        if (!file) {
            ::close(fd);
            continue;
        }
        char buffer[4096];
        rapidjson::FileReadStream stream(file, buffer, sizeof buffer);
        rapidjson::Document doc;
        doc.ParseStream<k_parse_flags>(stream);
        // Closes the descriptor too, which the stream took over from fdopen. The document keeps
        // its own copies of the strings and does not need the file any more.
        std::fclose(file);
        plugin_file_contents out = contents_of(doc);
        out.folder = resolved_folder(path);
        const char* reason = Config::untrusted_reason(st);
        out.may_load_modules = reason == nullptr;
        // Logged only when the file names enabled modules; a file that just lists sources loses
        // nothing by the refusal.
        if (reason && !out.plugins.empty())
            Zivurav::log_security_printf("PLUGINS",
                                         "The plugins in %s are not loaded: %s; only its owner and root may "
                                         "change a file that names modules to load",
                                         path.c_str(), reason);
        // The first regular file that opens ends the search, even when it does not parse; later
        // candidates are not a fallback for a broken one.
        return out;
    }
    return {};
}

}  // namespace Zurudezave::ZAV::plugins
