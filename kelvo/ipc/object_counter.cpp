/*
 * Keeps running totals and peaks of objects and bytes in atomics, so add and remove need no lock.
 * A separate balance decides when a report is written, and the destructor writes the leak text if
 * the object count isn't zero. The process name is read once, at construction, and appears in both
 * texts.
 */
#include "kelvo/ipc/object_counter.h"

#include "kelvo/ipc/debug_channel.h"

#include "platform/debug/debugger_output.h"

#include <unistd.h>

#include <cstdio>
#include <cwchar>
#include <vector>

namespace Kelvo::Zuzuzerodured3::implementation {

namespace {

constexpr int32_t report_step = 64;

float mib(int64_t bytes)
{
    return float(bytes) * (1.0f / 1048576.0f);
}

}  // namespace

std::string process_name_of(const std::string& path)
{
    // The folder is cut off first so that a dot in it isn't taken for the extension:
    // "/opt/v1.2/player" gives "player". A name without a dot stays whole.
    const size_t slash = path.find_last_of("/\\");
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.find_last_of('.');
    if (dot != std::string::npos) file.resize(dot);
    return file;
}

std::string current_process_name()
{
    // Read again with more room for as long as the path fills the buffer.
    std::vector<char> buffer(260);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::string();
        // readlink cuts a long path silently and adds no terminator. A result that fills the
        // buffer may be cut, so only a shorter one is accepted; the room grows from 260 to 520 and
        // so on.
        if (size_t(n) < buffer.size()) return process_name_of(std::string(buffer.data(), size_t(n)));
        buffer.resize(buffer.size() + 260);
    }
}

// Only the pointer to type_name is kept, so the text must outlive the counter.
object_counter::object_counter(const wchar_t* type_name) : m_process(current_process_name()), m_type(type_name) {}

object_counter::~object_counter()
{
    const std::string text = leak_text();
    if (!text.empty()) platform::debugger_output(text.c_str());
}

namespace {

// Messages are built and released on any thread: the peaks move by exchange.
template <typename T>
void raise_to(std::atomic<T>& peak, T v)
{
    T seen = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends as soon as v is stored or another thread
    // has set a peak at least as high.
    while (seen < v && !peak.compare_exchange_weak(seen, v, std::memory_order_relaxed)) {
    }
}

}  // namespace

void object_counter::add(int64_t bytes)
{
    // The peak is offered the total this very addition produced, not a later reading that a
    // removal may already have lowered.
    raise_to(m_max_bytes, m_bytes += bytes);
    raise_to(m_max_objects, ++m_objects);
    // fetch_add returns the old value, so 63 means this is the 64th net creation. After 70
    // creations the balance is 6, and it then takes 70 removals to reach -64 and report again.
    if (m_balance.fetch_add(1) == report_step - 1) {
        report();
        m_balance = 0;
    }
}

void object_counter::remove(int64_t bytes)
{
    // bytes must equal what add was given for the object, or the total drifts.
    m_bytes -= bytes;
    --m_objects;
    if (m_balance.fetch_sub(1) == -(report_step - 1)) {
        report();
        m_balance = 0;
    }
}

std::wstring object_counter::report_text() const
{
    wchar_t text[512];
    std::swprintf(text, 512, L"Process=%s, Type=%ls, Curr: %d Objects, %1.2fMB. Max: %d Objects, %1.2fMB.",
                  m_process.c_str(), m_type, int(m_objects), double(mib(m_bytes)), int(m_max_objects.load()),
                  double(mib(m_max_bytes.load())));
    return text;
}

void object_counter::report()
{
    debug_output(L"MEM", L"%ls", report_text().c_str());
}

std::string object_counter::leak_text() const
{
    // The object count alone decides; bytes without objects aren't reported.
    if (m_objects == 0) return std::string();
    char text[512];
    std::snprintf(text, sizeof text, "### RUNTIME LEAKS ### Process=%s, Type=%ls, %d objects allocated, %1.2f MB taken.",
                  m_process.c_str(), m_type, int(m_objects), double(mib(m_bytes)));
    return text;
}

}  // namespace Kelvo::Zuzuzerodured3::implementation
