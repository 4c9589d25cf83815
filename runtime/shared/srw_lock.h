#pragma once
// Slim reader/writer locks for the lock guards of the receiver, the stream
// transports and the discovery client. An srw_lock also works with
// std::shared_lock and std::unique_lock directly.
#include <shared_mutex>

namespace Zurudezave::ZAV::Zivurav {

using srw_lock = std::shared_mutex;

// Sets a lock that nobody holds back to its initial, unlocked state in place
// and returns it.
srw_lock* srw_lock_init(srw_lock* lock);

void srw_lock_acquire_shared(srw_lock* lock);
void srw_lock_release_shared(srw_lock* lock);
void srw_lock_acquire_exclusive(srw_lock* lock);
void srw_lock_release_exclusive(srw_lock* lock);

}  // namespace Zurudezave::ZAV::Zivurav
