// A model's shared section can be written by any process on the machine, and
// a saved blob comes from a file: a section image (entry count, entries, lock
// words, hold records, the state reference) and a blob, each taken from the
// input, give refusals or repairs and never a crash, a hang or a read outside.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "kelvo/ipc/apc_threads.h"
#include "kelvo/ipc/library_identifier.h"
#include "kelvo/ipc/mapped_file.h"
#include "kelvo/ipc/model_view.h"
#include "kelvo/ipc/serialization.h"
#include "kelvo/ipc/state_block.h"

using Kelvo::Zuzuzerodured4::serialization;
using namespace Kelvo::Zuzuzerodured4::implementation;

namespace {

void section_image(const uint8_t* data, size_t size)
{
    static model_view_cross_process* m = model_view_cross_process_cache::get_cache().get_server(L"fuzz.model");
    static auto* raw = new Kelvo::Zuzuzerodured3::implementation::mapped_file(
        model_section_name(L"fuzz.model").c_str(), model_section_bytes, false, true);
    static auto* s = new state_data(8);
    if (!m || raw->error() || s->error()) std::abort();
    uint8_t* section = raw->ptr();
    // The hold records come after the table: the image reaches them when it
    // is long enough.
    std::memset(section, 0, model_section_bytes);
    std::memcpy(section, data, size < model_section_bytes ? size : model_section_bytes);
    const state_data* got = m->sync(nullptr);
    if (got) {
        if (!got->error() && got->size() > 0) (void)*got->ptr(got->size() - 1);
        got->release();
    }
    (void)m->sync_needed(nullptr);
    m->changed(s);
    apc_event e;
    e.add_callback(m, nullptr);
    e.rmv_callback(m, nullptr);
    m->changed(nullptr);
    std::memset(section, 0, model_section_bytes);
}

void blob(const uint8_t* data, size_t size)
{
    std::vector<serialization::record> records;
    if (!serialization::parse(data, size, records)) return;
    for (const auto& r : records)
        if (r.bytes < data || r.bytes + r.size > data + size) std::abort();
    // Restores publish to models; a few per input keep the run's models bounded.
    if (records.size() > 3) return;
    static serialization* set = new serialization();
    const std::vector<uint8_t> in(data, data + size);
    *set = in;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static std::string dir = "/tmp/zav_fuzz_kc4_" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    ::setenv("ZAV_NAME_DIR", dir.c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    });
    Kelvo::Zuzuzerodured3::set_library_identifier(L"fuzz4_");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    if (data[0] % 2 == 0)
        section_image(data + 1, size - 1);
    else
        blob(data + 1, size - 1);
    return 0;
}
