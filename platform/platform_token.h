#pragma once

// The handle a worker is given so that it may reach the platform's services from its
// own thread. On this platform the standard folders and programs are reachable from
// any thread and the user-interface jobs travel through ports, so the token only
// identifies the process that issued it and is kept by the worker that receives it.

#include <cstdint>

namespace quillbarge::platform {

struct PlatformAccessToken {
    std::uint64_t id = 0;

    bool valid() const { return id != 0; }
    bool operator==(const PlatformAccessToken&) const = default;
};

// The token of this process, taken on the user-interface thread when a run starts.
PlatformAccessToken currentAccessToken();

// Ties the calling worker to the platform services; false for a token of no process.
bool connectToPlatformServices(const PlatformAccessToken& token);

}  // namespace quillbarge::platform
