#pragma once
// The three validators of the key table. Each runs on a value a
// layer is about to store and may rewrite it; false keeps it out of the layer.
#include "runtime/config/config_value.h"

#include <string>

namespace Zurudezave::ZAV::Config {

// zav.networks.apps: keeps the entries that are enabled, named, and whose
// protected "path" opens (with the optional-entropy setting, machine scope) to
// something that exists; opens "args" where it can. False when none is left.
bool validate_apps(std::string& text, config_entry_list* entries);

// zav.networks.discovery: the list rebuilt as dotted IPv4 addresses with their
// ports; host names are resolved (IPv4 only). Always true.
bool validate_discovery_servers(std::string& text, config_entry_list* entries);

// zav.log.level: one of trace, debug, info, warning, error, critical.
bool validate_log_level(std::string& text, config_entry_list* entries);

}  // namespace Zurudezave::ZAV::Config
