// SPDX-License-Identifier: MIT
// Peak memory of reading a 1,000,000-point OziExplorer track point file:
// writes the file as text, reads it into a store and prints the growth of
// the peak resident size per point.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_support.hpp"
#include "formats/ozi/reader.hpp"

int main(int argc, char** argv) {
    long points = argc > 1 ? std::atol(argv[1]) : 1000000;
    char path[] = "/tmp/ozi_memory_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return 1;
    std::FILE* f = fdopen(fd, "w");
    std::fputs("OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n"
               "0,2,255,ACTIVE LOG,0,0,2,8421376\r\n",
               f);
    std::fprintf(f, "%ld\r\n", points);
    for (long i = 0; i < points; ++i)
        std::fprintf(f, "% 11.6f,% 11.6f,%d,% 7.1f,% 12.7f, 14-Nov-23, 22:13:20\r\n", 46.0 + i * 1.3e-6,
                     7.0 + i * 0.7e-6, i == 0, 1640.4 + i % 1000, 45244.9258102 + i / 86400.0);
    std::fclose(f);

    long before = bench::peak_resident_kb();
    core::Store store;
    core::NameLimits limits;
    core::Reporter rep(stderr);
    std::FILE* in = std::fopen(path, "r");
    int result = formats::ozi::read_ozi({rep, store, limits, in, path}).ok() ? 0 : -1;
    std::fclose(in);
    long after = bench::peak_resident_kb();
    unlink(path);

    std::size_t read = store.track_list.empty() ? 0 : store.track_list[0]->points.size();
    std::printf("read: %d, track points: %zu\n", result, read);
    std::printf("peak resident growth: %ld kB, %.1f bytes per point\n", after - before,
                static_cast<double>(after - before) * 1024 / static_cast<double>(points));
    return result == 0 && static_cast<long>(read) == points ? 0 : 1;
}
