#pragma once
// Thread names: announced as a "THREAD" log line and shown to a debugger.
namespace Zurudezave::ZAV::Zivurav {

// Logs "ID=<kernel thread id> Name=<name>" under "THREAD", then names the
// calling thread for the debugger. Always returns true.
bool set_thread_name(const char* name);

// Names the thread with the given kernel thread id when it is the calling
// thread (or otherwise addressable by this process). The kernel keeps at most
// 15 bytes of the name. Never fails loudly; always returns true.
bool name_thread_for_debugger(unsigned long thread_id, const char* name);

}  // namespace Zurudezave::ZAV::Zivurav
