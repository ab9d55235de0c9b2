#include "app/run.hpp"

namespace app {

// Option parsing and reconciliation arrive with the command-line work.
int run(Run& r, int, char**) {
    r.reporter.fatal(core::MSG_TEXT, "command line not available in this build");
}

}  // namespace app
