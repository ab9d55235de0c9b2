// SPDX-License-Identifier: MIT
#include "app/convert_store.hpp"
#include "app/run.hpp"
#include "core/local_time.hpp"
#include "core/transfer_log.hpp"
#include "protocol/product.hpp"
#include "upload/fit.hpp"

namespace app {

namespace {

// The unit of a --fit step as the built-in protocol descriptions know it.
protocol::ProductData fit_product(const filters::Step& s) {
    protocol::ProductData product;
    product.product_id = s.product_id;
    product.software_version = s.software_version;
    return product;
}

// What an upload to that unit would change, done to the store: the one
// fitting step of the uploads. Without a product, the unit is the receiver
// on the port (in an upload or download, the one already asked).
void fit_to_unit(Run& r, const filters::Step& s) {
    if (s.product_id == 0) {
        // Nothing is written unfitted when the unit cannot be asked.
        if (r.product.product_id < 0 && !identify_port_receiver(r)) core::end_run(255);
        upload::fit_to_device(r.reporter, r.caps, r.product.product_id, r.store);
        return;
    }
    protocol::Capabilities caps;
    core::TransferLog no_log(false);
    protocol::install_fallback(r.reporter, no_log, caps, fit_product(s));
    upload::fit_to_device(r.reporter, caps, s.product_id, r.store);
}

}  // namespace

std::optional<std::string> check_filters(const filters::Plan& plan) {
    for (const filters::Step& s : plan.steps)
        if (s.kind == filters::Step::fit && s.product_id != 0 &&
            protocol::fallback_array_number(s.product_id, s.software_version) == 0)
            return core::format("%s=%d: no built-in description of product %d (software %d)", s.option.c_str(),
                                s.product_id, s.product_id, s.software_version);
    return std::nullopt;
}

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
    for (const filters::Step& s : plan.steps) {
        if (s.kind == filters::Step::fit)
            fit_to_unit(r, s);
        else
            filters::apply_step(s, plan, r.store, r.reporter, clock, to_stdout);
    }
}

}  // namespace app
