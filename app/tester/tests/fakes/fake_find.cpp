/*
 * Serves one process-wide source list through the find library's C functions. A test sets the
 * list, which signals the eventfds of the live finders; code waiting on one then asks for the
 * sources and gets a heap copy that it must hand back to be freed. One mutex guards the list, the
 * live finders and the counts, so tests and finder threads may work at once. The counts let a test
 * check that finders were destroyed and lists returned.
 */
#include "app/tester/tests/fakes/fake_find.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

struct ZAV_find_instance_type {
    ZAV_find_update_event event{-1};
};

namespace zav_fakes {
namespace {

struct find_state {
    std::mutex mutex;
    std::vector<fake_source> sources;
    std::vector<ZAV_find_instance_type*> alive;
    int created = 0;
    int lists_out = 0;
};

find_state& state() {
    static find_state s;
    return s;
}

// The eventfd counter adds up, so two changes before a read give one wake-up that reads 2. A write
// refused because the counter is full still leaves the descriptor readable, so the result can be
// dropped.
void signal(const ZAV_find_instance_type& finder) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(finder.event.fd, &one, sizeof one);
}

}  // namespace

void set_sources(std::vector<fake_source> sources) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sources = std::move(sources);
    // An empty list is signalled too: the waiting side wakes, asks, and gets null with a count of
    // 0.
    for (auto* finder : s.alive) signal(*finder);
}

int finders_created() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().created;
}

int finders_alive() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return static_cast<int>(state().alive.size());
}

int source_lists_outstanding() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().lists_out;
}

void reset_find_fakes() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().sources.clear();
    state().created = 0;
    state().lists_out = 0;
}

}  // namespace zav_fakes

using zav_fakes::state;

extern "C" {

bool ZAV_find_is_supported_CPU(void) { return true; }

ZAV_find_instance ZAV_find_create(const ZAV_find_create_settings*) {
    auto* finder = new (std::nothrow) ZAV_find_instance_type;
    if (!finder) return nullptr;
    finder->event.fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (finder->event.fd < 0) {
        delete finder;
        return nullptr;
    }
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.created;
    s.alive.push_back(finder);
    // set_sources reaches only finders already alive, so one made after the list was set needs its
    // first signal here.
    if (!s.sources.empty()) zav_fakes::signal(*finder);
    return finder;
}

void ZAV_find_destroy(ZAV_find_instance finder) {
    if (!finder) return;
    {
        // Unlisting under the lock comes before the close, otherwise set_sources could write to a
        // closed or reused descriptor.
        auto& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.alive.erase(std::remove(s.alive.begin(), s.alive.end(), finder), s.alive.end());
    }
    close(finder->event.fd);
    delete finder;
}

ZAV_find_update_event* ZAV_find_get_update_HANDLE(ZAV_find_instance finder) {
    return finder ? &finder->event : nullptr;
}

// One block: the records, then their texts.
const ZAV_source* ZAV_find_get_sources(ZAV_find_instance finder, uint32_t* count) {
    if (!count) return nullptr;
    *count = 0;
    if (!finder) return nullptr;
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.sources.empty()) return nullptr;
    // The 2 is for the two terminators: a name of 1 character and an address of 3 add 6 bytes to
    // the record's own size. The records come first because the start of the block is suitably
    // aligned for them, while the texts can begin at any byte.
    size_t bytes = s.sources.size() * sizeof(ZAV_source);
    for (const auto& src : s.sources) bytes += src.name.size() + src.address.size() + 2;
    char* block = new (std::nothrow) char[bytes];
    if (!block) return nullptr;
    auto* records = reinterpret_cast<ZAV_source*>(block);
    char* text = block + s.sources.size() * sizeof(ZAV_source);
    for (size_t i = 0; i < s.sources.size(); ++i) {
        const auto& src = s.sources[i];
        records[i] = ZAV_source{};
        std::memcpy(text, src.name.c_str(), src.name.size() + 1);
        records[i].name = text;
        text += src.name.size() + 1;
        std::memcpy(text, src.address.c_str(), src.address.size() + 1);
        records[i].address = text;
        text += src.address.size() + 1;
        records[i].kind = src.kind;
    }
    *count = static_cast<uint32_t>(s.sources.size());
    ++s.lists_out;
    return records;
}

// The records' text pointers lead into the same block, so this one delete frees the texts as well
// and none of them may be used afterwards.
void ZAV_find_free_sources(ZAV_find_instance, const ZAV_source* sources) {
    if (!sources) return;
    delete[] reinterpret_cast<const char*>(sources);
    std::lock_guard<std::mutex> lock(state().mutex);
    --state().lists_out;
}

}  // extern "C"
