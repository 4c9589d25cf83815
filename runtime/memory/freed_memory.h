#pragma once
// Gives the memory that the C heap keeps from freed blocks back to the
// system. Buffers a peer made us grow (message and chunk buffers, received
// buffers, packet buffers) are freed when its connection ends, but the heap
// would keep their pages resident for the next allocation; a process that
// has weathered a flood should not stay that large.
namespace Zurudezave::ZAV::Plugins::Lib::memory {

// Costs a walk over the heap's free blocks: call it when a connection ends,
// not per message.
void return_freed_memory();

}  // namespace Zurudezave::ZAV::Plugins::Lib::memory
