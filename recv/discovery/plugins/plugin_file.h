#pragma once
// The plugin file "zav-plugins.v1.json": which plugin modules to load and
// which sources to list beside theirs. Reading it only collects the entries;
// loading happens in the plugin set.
#include "platform/env/env_lookup.h"

#include <string>
#include <string_view>
#include <vector>

namespace Zurudezave::ZAV::plugins {

inline constexpr const char* k_plugin_file_name = "zav-plugins.v1.json";

struct plugin_file_plugin {
    std::string name;  // the member name: the plugin's name (its stream type)
    std::string dll;   // "dll_x64", UTF-8
};

struct plugin_file_source {
    std::string name;  // "Name"
    std::string ip;    // "IP", as written
};

struct plugin_file_contents {
    bool opened = false;  // a candidate opened
    bool usable = false;  // it parsed and has both versions and "Plugins"
    // Only a file that no other user can change may name modules to load.
    bool may_load_modules = false;
    // The plugin file's folder, resolved and ending in '/': relative module
    // paths start here. Empty for a text that came from no file.
    std::string folder;
    std::vector<plugin_file_plugin> plugins;  // enabled entries, in file order
    std::vector<plugin_file_source> sources;  // enabled entries, in file order
};

// Where the plugin file is looked for: the configuration file's folders, in
// the configuration's order, each with the plugin file name.
std::vector<std::string> plugin_file_candidates(const platform::env_lookup& getenv);

// The entries of a plugin file's text. Anything malformed leaves out what it
// spoils: a text that does not parse, or lacks a version or "Plugins", gives
// nothing at all; an entry of the wrong shape is skipped.
plugin_file_contents parse_plugin_file(std::string_view text);

// The first candidate that opens as a regular file, read through a 4096-byte
// buffer. may_load_modules is false when the file is writable by its group or
// by all users, or belongs to neither root nor this process's user.
plugin_file_contents read_plugin_file(const std::vector<std::string>& candidates);

}  // namespace Zurudezave::ZAV::plugins
