// The message of the exception of type E that a call raises.
#pragma once

#include <string>

// The message of the exception of type E that f raises, or "(no exception)".
template <typename E, typename F> std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    return "(no exception)";
}
