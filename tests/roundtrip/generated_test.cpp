// SPDX-License-Identifier: MIT
// Every writer with its reader over generated stores: records of one name,
// records without a name, every script, zeros and absent values. What a
// format holds comes back as it was; see fuzz/roundtrip.hpp for the rules.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/charset.hpp"
#include "roundtrip.hpp"
#include "store_generator.hpp"

namespace {

struct Generated : ::testing::Test {
    roundtrip::Scratch scratch;
    terrakit::Context tk;
    Generated() { roundtrip::use_source_databases(tk); }
};

TEST_F(Generated, EveryWriterGivesBackWhatItsFormatHolds) {
    const core::Charset latin1 = core::Charset::latin1();
    const core::Charset utf8 = core::Charset::utf8();
    const core::Charset cp1251 = *core::Charset::open("CP1251");
    std::mt19937 random(22);
    for (int seed = 0; seed < 150; ++seed) {
        std::vector<std::uint8_t> bytes(300);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        for (const core::Charset* cs : {&latin1, &utf8, &cp1251}) {
            core::Store store;
            roundtrip::generate_store(store, bytes.data(), bytes.size());
            ASSERT_EQ(roundtrip::check_writers(tk, store, scratch, false, cs), "")
                << "seed " << seed << " in " << cs->name();
        }
    }
}

}  // namespace
