#include "runtime/log/thread_name.h"

#include "platform/thread/thread_name.h"
#include "runtime/log/log.h"

namespace Zurudezave::ZAV::Zivurav {

bool set_thread_name(const char* name)
{
    const unsigned long id = platform::current_thread_id();
    // The log line keeps the whole name; the kernel keeps only its start.
    log_printf("THREAD", "ID=%d Name=%s", static_cast<int>(id), name ? name : "");
    return name_thread_for_debugger(id, name);
}

bool name_thread_for_debugger(unsigned long thread_id, const char* name)
{
    // A debugger reads the kernel's name of the thread; naming can be refused
    // (a thread that has ended, one of another process), which is no error.
    if (name) (void)platform::name_thread(thread_id, name);
    return true;
}

}  // namespace Zurudezave::ZAV::Zivurav
