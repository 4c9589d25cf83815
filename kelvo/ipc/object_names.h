#pragma once
// The catalogue of named kernel objects: every name two processes must agree
// on, built from the library identifier at the time of the call.
#include <cstdint>
#include <string>

namespace Kelvo::Zuzuzerodured3::implementation {

std::wstring memory_block_name(uint32_t block_id);       // "TXKC3_mmp_%08X"
std::wstring memory_block_lock_name(uint32_t block_id);  // "TXKC3_met_%08X"
std::wstring server_block_name(const std::wstring& queue);   // "TXKC3_mmp_" + queue
std::wstring slot_freed_name(const std::wstring& queue);     // "TXKC3_evt1_" + queue
std::wstring message_posted_name(const std::wstring& queue); // "TXKC3_evt2_" + queue
std::wstring alive_name(const std::wstring& queue);          // "TXKC3_alv_" + queue
std::wstring trigger_name(uint32_t trigger_id);              // "TXKC3_tgr_%08X"
// "TXKC3_prcs__%8X": no identifier, the process id space-padded to eight.
std::wstring process_wake_name(uint32_t process_id);
// The machine-wide trigger-id counter, shared whatever the identifier.
std::wstring trigger_counter_name();

// The name as the platform's object layer takes it (UTF-8).
std::string kernel_name(const std::wstring& name);

// Orders names as sequences of UTF-16 code units, unsigned.
int compare_utf16(const std::wstring& a, const std::wstring& b);

}  // namespace Kelvo::Zuzuzerodured3::implementation
