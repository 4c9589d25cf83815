// The socket layer's implementation, compiled once. Every other translation
// unit sees only asio's declarations (ASIO_SEPARATE_COMPILATION), which keeps
// the reactor, scheduler and error machinery out of each one's compile.
#include <asio/impl/src.hpp>
