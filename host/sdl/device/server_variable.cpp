#include "host/sdl/device/server_variable.h"

#include <cstdlib>

namespace host {

void ServerVariable::claim() {
    if (claimed || std::getenv(name) != nullptr) return;
    // Adding a variable may move the environment under the feet of a
    // thread reading it; replacing the value of one already there does not.
    // So it is added now, before the sound's threads start.
    claimed = setenv(name, unset, 1) == 0;
}

void ServerVariable::set(const char* value) const {
    if (claimed) setenv(name, value, 1);
}

}  // namespace host
