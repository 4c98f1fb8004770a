/*
 * The token holds the process id; connecting succeeds only with a nonzero token issued by this
 * same process.
 */
#include "platform/platform_token.h"

#include <unistd.h>

namespace quillbarge::platform {

PlatformAccessToken currentAccessToken() {
    return PlatformAccessToken{static_cast<std::uint64_t>(::getpid())};
}

bool connectToPlatformServices(const PlatformAccessToken& token) {
    return token.valid() && token == currentAccessToken();
}

}  // namespace quillbarge::platform
