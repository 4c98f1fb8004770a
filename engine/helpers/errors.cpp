/*
 * Turns a captured exception into log text by rethrowing it; exceptions not derived from
 * std::exception become "Unknown failure".
 */
#include "engine/helpers/errors.h"

namespace quillbarge {

std::string errorText(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return errorText(ex);
    } catch (...) {
        return "Unknown failure";
    }
}

}  // namespace quillbarge
