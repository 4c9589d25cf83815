#pragma once
// The stand-in for DPAPI's protected values: authenticated encryption
// (libsodium) under a key file, mixed with an optional-entropy text.
//
// Machine scope uses the machine key file, readable by root only (setting
// ZAV_MACHINE_KEY_FILE, default /etc/zav/machine.key); user scope uses the
// user's key file (ZAV_USER_KEY_FILE, default
// ${XDG_CONFIG_HOME:-$HOME/.config}/zav/user.key). A key file is used only
// when it is a regular file (not a symbolic link) of exactly 32 bytes, owned
// by root or by the calling user, with no access for group or others.
#include "platform/env/env_lookup.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::protect {

struct key_files {
    std::string machine;
    std::string user;
};

// The key file paths from the settings.
key_files key_files_from(const env_lookup& getenv = real_getenv);

// Seals plain under the scope's key and the entropy text. Creates the key file
// (32 random bytes, mode 0600) when it is missing, and its own folder when
// only that is missing (mode 0755 for the machine key, 0700 for a user's).
// Nothing on failure; *error, when given, then says why.
std::optional<std::vector<uint8_t>> protect(std::span<const uint8_t> plain, std::string_view entropy,
                                            bool machine_scope, const key_files& keys,
                                            std::string* error = nullptr);

// Opens a blob made by protect with the same scope, key and entropy text.
// Nothing when it does not open (wrong key, entropy or scope, truncated,
// altered or foreign bytes, a missing or unusable key file). Never creates the
// key file.
std::optional<std::vector<uint8_t>> unprotect(std::span<const uint8_t> blob, std::string_view entropy,
                                              bool machine_scope, const key_files& keys,
                                              std::string* error = nullptr);

}  // namespace platform::protect
