#pragma once
// Counts live objects of a type and the data bytes they hold. Every time the
// balance of creations and destructions moves by 64 it writes a "MEM" line to
// the debug channel; objects still alive when it goes are reported to the
// debugger output.
#include <atomic>
#include <cstdint>
#include <string>

namespace Kelvo::Zuzuzerodured3::implementation {

class object_counter {
public:
    explicit object_counter(const wchar_t* type_name);
    // Writes the leak report when objects are still alive.
    ~object_counter();

    void add(int64_t bytes);
    void remove(int64_t bytes);

    int current_objects() const { return m_objects; }
    // The "MEM" line's content and the leak report's text (empty with no leak).
    std::wstring report_text() const;
    std::string leak_text() const;

private:
    void report();

    std::atomic<int32_t> m_objects{0};
    std::atomic<int32_t> m_max_objects{0};
    std::atomic<int64_t> m_bytes{0};
    std::atomic<int64_t> m_max_bytes{0};
    std::atomic<int32_t> m_balance{0};
    std::string m_process;
    const wchar_t* m_type;
};

// The counters of the typed messages, made at load.
object_counter& audio_message_counter();
object_counter& video_message_counter();
object_counter& xml_message_counter();

// The executable's name without folder and extension: "player.beta" for
// ".../player.beta.exe".
std::string process_name_of(const std::string& path);
std::string current_process_name();

}  // namespace Kelvo::Zuzuzerodured3::implementation
