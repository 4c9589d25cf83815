#include "runtime/config/file_trust.h"

#include <unistd.h>

namespace Zurudezave::ZAV::Config {

const char* untrusted_reason(const struct stat& st)
{
    if (st.st_mode & S_IWOTH) return "it is writable by all users";
    if (st.st_mode & S_IWGRP) return "it is writable by its group";
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) return "it belongs to another user";
    return nullptr;
}

}  // namespace Zurudezave::ZAV::Config
