#pragma once
// The identity of this process's run as other processes can test it: its id
// and a random nonce, kept alive by a named object that the process holds for
// as long as it lives (the kernel lets go of it when the process dies), so a
// record naming a run tells whether its process is gone even when the id has
// been given to another process since.
#include <cstdint>

namespace Kelvo::Zuzuzerodured3::implementation {

// This process's id and nonce (a child after fork gets a run of its own).
// run_process is cheap enough for every message.
uint32_t run_process();
uint32_t run_nonce();
// Whether the run named by a process id and nonce is still there.
bool run_alive(uint32_t process, uint32_t nonce);

}  // namespace Kelvo::Zuzuzerodured3::implementation
