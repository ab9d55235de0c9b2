#include "app/run.hpp"

namespace app {

int conversion_mode(Run& r) {
    r.reporter.fatal(core::MSG_TEXT, "conversion not available in this build");
}

}  // namespace app
