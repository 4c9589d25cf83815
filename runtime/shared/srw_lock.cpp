#include "runtime/shared/srw_lock.h"

#include <memory>

namespace Zurudezave::ZAV::Zivurav {

srw_lock* srw_lock_init(srw_lock* lock)
{
    std::destroy_at(lock);
    return std::construct_at(lock);
}

void srw_lock_acquire_shared(srw_lock* lock) { lock->lock_shared(); }
void srw_lock_release_shared(srw_lock* lock) { lock->unlock_shared(); }
void srw_lock_acquire_exclusive(srw_lock* lock) { lock->lock(); }
void srw_lock_release_exclusive(srw_lock* lock) { lock->unlock(); }

}  // namespace Zurudezave::ZAV::Zivurav
