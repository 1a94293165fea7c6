// The message layer under ParallelManager's exchanges. The library binds no
// transport to any communicator handle, so its layouts never learn a rank;
// only ParallelManager talks to this interface.
#pragma once

#include <cstdint>

namespace velquin
{
// One process's end of a group: its rank, the group size, a buffered tagged
// send and a blocking tagged receive. A receive of another size than the
// message that arrives is a failure of the transport, never a partial copy.
class ParallelTransport
{
public:
    virtual ~ParallelTransport() = default;

    virtual int Rank() const = 0;
    virtual int Size() const = 0;

    // Returns once the bytes are taken; the buffer may be reused at once.
    virtual void Send(int dest, int tag, const void* data, int64_t bytes) = 0;
    // Waits for the next message from src with this tag.
    virtual void Recv(int src, int tag, void* data, int64_t bytes) = 0;
};
} // namespace velquin
