#include "app/run.hpp"

namespace app {

int receiver_mode(Run& r) {
    r.reporter.fatal(core::MSG_TEXT, "receiver support not available in this build");
}

}  // namespace app
