#pragma once
// The identity of this process's run as other processes can test it: its id
// and a random nonce, kept alive by a named object (the run's marker) that the
// process holds while it runs (the kernel lets go of it when the process
// dies), so a record naming a run tells whether its process is gone even when
// the id has been given to another process since.
//
// Records in shared memory that name the run (a block's holder entry, a
// model's hold record) hold the run while they exist. At unload the run ends
// as soon as nothing holds it any more, at once or when the last holder lets
// go, and its marker goes with it: a process that exits cleanly leaves no
// marker, and none is removed while another process may still have to find
// this run alive. Each copy of the library in a process has a run of its own.
#include <cstdint>

namespace Kelvo::Zuzuzerodured3::implementation {

// This process's id and nonce (a child after fork gets a run of its own).
// run_process is cheap enough for every message.
uint32_t run_process();
uint32_t run_nonce();
// Whether the run named by a process id and nonce is still there.
bool run_alive(uint32_t process, uint32_t nonce);

// One hold on this process's run, taken before a record names it; false once
// the run has ended (nothing may name it then). A hold is let go by the
// process that took it, never by a child made by fork since.
bool hold_run();
void let_go_run();
// The run ends once nothing holds it: now, or at the last let_go_run.
void end_run_when_free();

}  // namespace Kelvo::Zuzuzerodured3::implementation
