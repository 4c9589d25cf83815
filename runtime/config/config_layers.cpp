// The layers of the process-wide object: the configuration file, the
// environment and the registry.
#include "runtime/config/configuration.h"

#include "runtime/config/file_trust.h"

#include "runtime/config/json_syntax.h"
#include "runtime/config/text_to_int.h"
#include "runtime/log/log.h"

#include <rapidjson/document.h>
#include <rapidjson/filereadstream.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zurudezave::ZAV::Config {

namespace {

using rapidjson::Document;
using rapidjson::StringRef;
using rapidjson::Value;

}  // namespace

layer_sources layer_sources::production()
{
    return layer_sources{platform::real_getenv, platform::registry::store::from_environment(platform::real_getenv),
                         configuration::config_file_candidates(platform::real_getenv), {}};
}

std::vector<std::string> configuration::config_file_candidates(const platform::env_lookup& getenv)
{
    std::vector<std::string> candidates;
    if (std::optional<std::string> dir = platform::getenv_non_empty(getenv, "ZAV_CONFIG_DIR")) {
        while (!dir->empty() && dir->back() == '/') dir->pop_back();
        candidates.push_back(*dir + "/" + config_file_name());
    }
    candidates.push_back("/etc/zav/" + config_file_name());
    return candidates;
}

bool configuration::load_file(const std::string& path)
{
    // O_NONBLOCK so that a FIFO in the file's place cannot hang the load; only
    // a regular file counts as opened (the platform cannot open a folder
    // as a file either).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return false;
    }
    char buffer[4096];
    rapidjson::FileReadStream stream(file, buffer, sizeof buffer);
    Document doc;
    doc.ParseStream<k_config_json_flags>(stream);
    if (!doc.HasParseError()) {
        const char* reason = untrusted_reason(st);
        const flatten_info info = flatten_json(doc, reason == nullptr);
        if (info.apps_skipped > 0)
            Zivurav::log_security_printf("CONFIG",
                                         "zav.networks.apps in %s is not used: %s; only its owner and root may "
                                         "change a file that launches programs",
                                         path.c_str(), reason);
    }
    std::fclose(file);
    return true;
}

std::unique_ptr<configuration> configuration::environment_layer(const platform::env_lookup& getenv)
{
    Document doc(rapidjson::kObjectType);
    Document::AllocatorType& alloc = doc.GetAllocator();
    for (const auto& [name, row] : config_key_table()) {
        if (row.type == e_config_array) continue;
        const std::optional<std::string> text = platform::getenv_non_empty(getenv, name.c_str());
        if (!text) continue;
        Value v;
        switch (row.type) {
        case e_config_bool:
            if (*text == "true")
                v.SetBool(true);
            else if (*text == "false")
                v.SetBool(false);
            else
                continue;
            break;
        case e_config_number: {
            const std::optional<int> n = text_to_int(*text);
            if (!n) continue;
            v.SetInt(*n);
            break;
        }
        case e_config_string:
            v.SetString(text->data(), rapidjson::SizeType(text->size()), alloc);
            break;
        default:
            continue;
        }
        doc.AddMember(StringRef(name.data(), rapidjson::SizeType(name.size())), v, alloc);
    }
    if (doc.MemberCount() == 0) return nullptr;
    std::unique_ptr<configuration> layer(new configuration(no_global_tag{}));
    layer->flatten_json(doc);
    layer->loaded_ = true;
    return layer;
}

std::unique_ptr<configuration> configuration::registry_layer(const platform::registry::store& registry)
{
    namespace reg = platform::registry;
    const reg::hive_data machine = registry.load(reg::hive::local_machine);
    Document doc(rapidjson::kObjectType);
    Document::AllocatorType& alloc = doc.GetAllocator();
    for (const config_registry_row& row : config_registry_map()) {
        const config_value* key = find_key_row(row.key);
        if (!key) continue;
        Value v;
        if (row.value_type == reg::rrf_rt_reg_sz) {
            const std::optional<std::string> text = reg::get_string(machine, row.subkey, row.value_name);
            if (!text || text->empty() || key->type != e_config_string) continue;
            v.SetString(text->data(), rapidjson::SizeType(text->size()), alloc);
        } else {
            const std::optional<uint32_t> number = reg::get_dword(machine, row.subkey, row.value_name);
            if (!number) continue;
            if (key->type == e_config_bool)
                v.SetBool(*number != 0);
            else if (key->type == e_config_number)
                v.SetInt(int32_t(*number));
            else
                continue;
        }
        doc.AddMember(StringRef(row.key), v, alloc);
    }
    if (doc.MemberCount() == 0) return nullptr;
    std::unique_ptr<configuration> layer(new configuration(no_global_tag{}));
    layer->flatten_json(doc);
    layer->loaded_ = true;
    return layer;
}

}  // namespace Zurudezave::ZAV::Config
