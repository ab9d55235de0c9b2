#include <cstdio>
#include <ctime>

#include "app/convert_store.hpp"
#include "app/run.hpp"
#include "core/prompt.hpp"
#include "core/text.hpp"
#include "download/packet_grammar.hpp"
#include "present/coord_text.hpp"
#include "protocol/link.hpp"
#include "protocol/queries.hpp"
#include "serial/port.hpp"

namespace app {

namespace {

void show_identity(const protocol::Identity& id) {
    std::printf("Device ID:     %s\n", id.description.c_str());
    for (std::size_t i = 0; i < id.info.size(); ++i) std::printf("Device Info %zu: %s\n", i + 1, id.info[i].c_str());
}

void show_time(std::int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    char text[64] = "";
    if (gmtime_r(&tt, &tm)) std::strftime(text, sizeof text, "%H:%M:%S-%Y/%m/%d", &tm);
    std::printf("Device Time:   %s\n\n", text);
}

void show_current_position(Run& r, protocol::Link& link) {
    auto pos = protocol::read_position(link);
    if (!pos) {
        // A011 receivers have no position command.
        std::fputs("Current Position: not available\n", r.style.stream());
        return;
    }
    const core::Options& o = r.options;
    if (o.grid || !core::equal_nocase(o.datum.value_or("WGS84"), "WGS84"))
        show_converted_position(r, pos->lat, pos->lon);
    else
        present::show_position(r.style, pos->lat, pos->lon);
}

}  // namespace

int receiver_mode(Run& r) {
    serial::TransferLog log(r.options.log);
    serial::Port port(r.reporter, log, r.config.port.c_str());
    protocol::Link link(port, r.caps, r.product, r.reporter);
    download::PacketGrammar grammar(link);

    auto id = protocol::identify_receiver(link);
    if (!id) {
        std::fprintf(r.reporter.stream(), "%s: cannot identify GPS", core::program_name);
        return 255;
    }
    show_identity(*id);
    show_time(protocol::read_receiver_time(link));
    std::fflush(stdout);

    if (r.options.upload || r.options.selection())
        r.reporter.fatal(core::MSG_TEXT, "receiver transfers not available in this build");
    show_current_position(r, link);

    if (r.options.power_down) {
        if (r.options.power_down_now || core::ask_yes_no("Power down GARMIN. Are you sure? ") == 1)
            protocol::switch_off(link);
    }
    return 0;
}

}  // namespace app
