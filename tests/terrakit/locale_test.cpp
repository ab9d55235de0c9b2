// SPDX-License-Identifier: MIT
// terrakit inside a host program that runs under a German locale, where
// the C library reads and writes a decimal comma: the databases must read
// as they do in the C locale. Links terrakit alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "terrakit/terrakit.hpp"

namespace {

// de_DE.UTF-8 compiled into a directory of its own (LOCPATH), so that the
// test needs no locale installed on the machine.
class GermanLocale {
public:
    GermanLocale() {
        dir_ = std::filesystem::temp_directory_path() / ("velmor-locale-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        std::string cmd = "localedef -i de_DE -f UTF-8 " + (dir_ / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
        made_ = std::system(cmd.c_str()) == 0;
        setenv("LOCPATH", dir_.c_str(), 1);
    }
    ~GermanLocale() {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    bool made() const { return made_; }

private:
    std::filesystem::path dir_;
    bool made_ = false;
};

TEST(Locale, DatabasesReadTheSameUnderADecimalComma) {
    GermanLocale german;
    ASSERT_TRUE(german.made()) << "localedef (package locales) could not build de_DE.UTF-8";
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    // The host's C library now stops at the point: the check of the check.
    ASSERT_EQ(std::strtod("298.257223563", nullptr), 298.0);

    terrakit::Context tk;
    std::string dir = VELMOR_SOURCE_DIR "/data/";
    tk.ell_path = dir + "ell.cfg";
    tk.datum_path = dir + "datum.cfg";
    tk.grid_path = dir + "grid.cfg";
    const terrakit::Ellipsoid* e = terrakit::tk_find_ellipsoid(tk, "WGS84");
    EXPECT_EQ(e->a, 6378137);
    EXPECT_EQ(e->f, 1 / static_cast<terrakit::real>(298.257223563));
    const terrakit::Grid* utm = terrakit::tk_find_grid(tk, "UTM");
    EXPECT_EQ(utm->KN, static_cast<terrakit::real>(0.9996));

    // And the library's own messages write a decimal point.
    testing::internal::CaptureStderr();
    try {
        terrakit::tk_parse_ell(tk, "ELLIPSOID: X a: 6378137.5 b: 6400000.25", "ell.cfg");
    } catch (const terrakit::FatalError&) {
    }
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("semi-minor axis 6400000.25 m above the semi-major axis 6378137.5 m"), std::string::npos)
        << said;
}

}  // namespace
