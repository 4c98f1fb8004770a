#pragma once

#include <string>

namespace quillbarge {

// The part of a path or entry name after its last "/" (all of it without one). Paths
// written with backslashes only are kept whole, as the messages show them.
inline std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace quillbarge
