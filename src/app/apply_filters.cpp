#include "app/convert_store.hpp"
#include "app/run.hpp"
#include "core/local_time.hpp"

namespace app {

void apply_filters(Run& r) {
    const filters::Plan& plan = r.filters;
    if (plan.steps.empty()) return;
    bool measures = false;
    for (const filters::Step& s : plan.steps) measures = measures || filters::measures_positions(s);
    // Distances are taken on WGS 84; records in another datum or in grid
    // coordinates only are converted once here.
    if (measures) convert_store(r, true, true, true, "WGS84", std::nullopt, std::nullopt);
    core::LocalClock clock;
    const bool to_stdout = reports_only(r) && !r.options.upload;
    for (const filters::Step& s : plan.steps) filters::apply_step(s, plan, r.store, r.reporter, clock, to_stdout);
}

}  // namespace app
