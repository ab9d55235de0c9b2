#include <cstdio>

#include "core/messages.hpp"

int main() {
    try {
        return 0;
    } catch (const core::FatalExit& e) {
        return e.status;
    }
}
