#include "app/run.hpp"

namespace app {

// The geodesy library's program name and iteration limits are set here once
// the library is part of the build.
void init_geodesy(Run&) {}

}  // namespace app
