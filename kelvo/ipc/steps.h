#pragma once
// Named points inside the changes a process makes to a block's shared words
// under its lock, and on the way to them. A test program can end its
// process at one of them, to show that whatever instant a process dies at,
// the next one finishes or undoes what it left; without a hook they cost
// one load.
namespace Kelvo::ipc_steps {

using hook = void (*)(const char* step);

// The hook every step calls from now on (null for none).
void set_hook(hook h);
void at(const char* step);

}  // namespace Kelvo::ipc_steps
