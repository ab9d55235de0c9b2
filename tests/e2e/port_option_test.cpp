// SPDX-License-Identifier: MIT
// --port against the receiver simulator: the port named on the command
// line replaces the configured one.
#include <gtest/gtest.h>

#include "simulators.hpp"

namespace {

using testsupport::legend_out;
using testsupport::run_velmor_in;
using testsupport::RxSim;
using testsupport::TempDir;

TEST(PortOption, ReplacesTheConfiguredPort) {
    TempDir dir;
    RxSim sim(dir, "etrex_legend.prof");
    const std::string configured = dir.read("velmor.cfg");
    dir.write("velmor.cfg", "port: \"" + dir.file("no-such-device") + "\";\n");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--port=" + sim.device()},
                                                 {"--port", sim.device()}}) {
        auto r = run_velmor_in(dir, args);
        EXPECT_EQ(r.status, 0) << args[0] << r.err;
        EXPECT_EQ(r.out, legend_out);
        EXPECT_EQ(r.err, "");
    }

    // And the other way round: the configured simulator is not used.
    dir.write("velmor.cfg", configured);
    auto r = run_velmor_in(dir, {"--port=" + dir.file("no-such-device")});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("no-such-device"), std::string::npos) << r.err;
}

}  // namespace
