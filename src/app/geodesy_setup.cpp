#include "app/run.hpp"

#include <filesystem>
#include <system_error>

namespace app {

namespace {

// The databases that `cmake --install` put beside this executable: the
// prefix given at install time may differ from the one compiled in.
std::string installed_data_dir() {
#ifdef VELMOR_DATA_FROM_BINDIR
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) return (exe.parent_path() / VELMOR_DATA_FROM_BINDIR).lexically_normal().string();
#endif
    return {};
}

}  // namespace

// The library reports as velmor, converges to 1e-8 in its two projection
// searches, and ends a run the way velmor does, so that destructors run.
void init_geodesy(Run& r) {
    r.geodesy.progname = core::program_name;
    r.geodesy.eps_ch = 1e-8L;
    r.geodesy.eps_tm = 1e-8L;
    r.geodesy.err = r.reporter.stream();
    r.geodesy.on_fatal = [](int status) { throw core::FatalExit{status}; };
    std::string installed = installed_data_dir();
    if (!installed.empty()) r.geodesy.data_dirs.insert(r.geodesy.data_dirs.begin(), installed);
}

}  // namespace app
