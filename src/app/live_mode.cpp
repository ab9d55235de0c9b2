// SPDX-License-Identifier: MIT
// --live: the receiver's fixes as NMEA, JSON or GPX on the -f file or
// standard output, and NMEA on a pseudo-terminal with --port-out.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/live_mode.hpp"
#include "app/write_output.hpp"
#include "core/output_file.hpp"
#include "core/prompt.hpp"
#include "core/text.hpp"
#include "live/gpx_track.hpp"
#include "live/json.hpp"
#include "live/nmea.hpp"
#include "live/pty_out.hpp"
#include "live/stream.hpp"
#include "numtext/read.hpp"
#include "terrakit/terrakit.hpp"

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

enum class Format { nmea, json, gpx };

Format format_of(core::Reporter& rep, const std::string& name) {
    if (name == "nmea") return Format::nmea;
    if (name == "json") return Format::json;
    if (name == "gpx") return Format::gpx;
    rep.fatal(core::MSG_TEXT, "unknown live format " + name + " (nmea, json or gpx)");
}

int interval_of(core::Reporter& rep, const std::optional<std::string>& text) {
    if (!text) return 10;
    int v = 0;
    if (numtext::read_integer(*text, v) != numtext::Status::ok || v < 1 || v > 86400)
        rep.fatal(core::MSG_TEXT, "--live-interval takes a number of seconds from 1 to 86400, not " + *text);
    return v;
}

bool is_regular_file(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file that grows line by line as fixes come, or standard output. An
// existing file is replaced as the writers replace one (the question, or
// --force and --no-clobber); a device or pipe (/dev/null, a FIFO) is
// written as it is.
class LineOutput {
public:
    LineOutput(core::Reporter& rep, const std::optional<std::string>& path, const core::AskFn& ask)
        : name_("standard output") {
        if (!path) return;
        if (is_regular_file(*path)) {
            std::string question = "<" + *path + "> exists, overwrite? ";
            const core::Answer answer = ask ? ask(question) : core::ask_yes_no(rep, question);
            if (answer == core::Answer::never) {
                rep.note(core::MSG_TEXT, *path + " exists");
                core::end_run(255);
            }
            if (answer == core::Answer::no_terminal) {
                rep.note(core::MSG_TEXT, *path + " exists, not overwritten (no terminal to ask)");
                rep.failed = true;
            }
            if (answer != core::Answer::yes) return;  // standard output, as the writers do after a no
        }
        f_ = std::fopen(path->c_str(), "we");
        if (!f_) rep.fatal(core::MSG_OPEN, *path);
        name_ = *path;
    }
    ~LineOutput() {
        if (f_ && f_ != stdout) std::fclose(f_);
    }
    LineOutput(const LineOutput&) = delete;
    LineOutput& operator=(const LineOutput&) = delete;

    void write(const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), f_);
        // Each fix is on its way at once: a reader follows the file.
        if (std::fflush(f_) != 0 || std::ferror(f_)) failed_ = true;
    }
    bool failed() const { return failed_; }
    const std::string& name() const { return name_; }

private:
    std::FILE* f_ = stdout;
    std::string name_;
    bool failed_ = false;
};

// The GPX track: a file rewritten whole at each interval through the
// atomic output file, so that it is a valid document whenever the run is
// stopped; on standard output, which cannot be rewritten, the points as
// they come and the closing tags at the end.
class GpxOutput {
public:
    GpxOutput(core::Reporter& rep, const std::optional<std::string>& path, const core::AskFn& ask, int interval_s)
        : rep_(rep), interval_(std::chrono::seconds(interval_s)) {
        // A file can be rewritten; a device or pipe, like standard output,
        // only appended to.
        if (path && (is_regular_file(*path) || !std::filesystem::exists(*path))) {
            // The first document asks before it replaces a file; later ones
            // replace the run's own.
            auto first = core::open_output(rep_, *path, ask);
            if (!first->is_stdout()) {
                path_ = *path;
                first->write(track_.document());
                first->commit();
                next_ = Clock::now() + interval_;
                return;
            }
            stream_.emplace(rep_, std::nullopt, ask);
        } else {
            stream_.emplace(rep_, path, ask);
        }
        stream_->write(live::GpxTrack::head());
    }

    void fix(const live::Fix& f, const live::SatelliteView* sats) {
        track_.add(f, sats);
        changed_ = true;
        if (stream_ && !track_.last_piece().empty()) stream_->write(track_.last_piece());
    }
    void silence() { track_.gap(); }
    void tick() {
        if (!stream_ && changed_ && Clock::now() >= next_) rewrite();
    }
    void finish() {
        if (stream_) stream_->write(live::GpxTrack::tail());
        else if (changed_) rewrite();
    }
    std::optional<std::string> failed() const {
        if (stream_ && stream_->failed()) return stream_->name();
        return std::nullopt;
    }

private:
    void rewrite() {
        // One that failed has reported it and ended the run; the end must
        // not try again.
        if (broken_) return;
        broken_ = true;
        core::OutputFile out(rep_, path_);
        out.write(track_.document());
        out.commit();
        broken_ = false;
        changed_ = false;
        next_ = Clock::now() + interval_;
    }

    core::Reporter& rep_;
    Clock::duration interval_;
    live::GpxTrack track_;
    std::string path_;                 // the file rewritten, unless...
    std::optional<LineOutput> stream_;  // ...the track is appended here
    Clock::time_point next_{};
    bool changed_ = false, broken_ = false;
};

// -d, -g and -z for the JSON output: the position in that datum and grid,
// after the WGS 84 fields that gpsd's clients read.
class DatumFields {
public:
    explicit DatumFields(Run& r) : r_(r) {
        const core::Options& o = r.options;
        datum_ = o.datum.value_or("WGS84");
        active_ = o.grid || !core::equal_nocase(datum_, "WGS84");
    }
    std::string of(const live::Fix& f) {
        if (!active_ || !f.has_fix()) return {};
        terrakit::Context& tk = r_.geodesy;
        const core::Options& o = r_.options;
        terrakit::Lbh deg, p;
        deg.L = *f.lon;
        deg.B = *f.lat;
        terrakit::tk_lbh_deg2rad(tk, &deg, &p);
        if (!core::equal_nocase(datum_, "WGS84"))
            terrakit::tk_datum_shift(tk, &p, &p, terrakit::tk_find_datum(tk, "WGS84"), terrakit::tk_find_datum(tk, datum_));
        std::string s = ",\"datum\":" + live::json_string(datum_);
        if (!o.grid) {
            return s + core::format(",\"datumLat\":%.9f,\"datumLon\":%.9f", static_cast<double>(p.B * 180 / terrakit::PI),
                                    static_cast<double>(p.L * 180 / terrakit::PI));
        }
        const terrakit::Datum* d = terrakit::tk_find_datum(tk, datum_);
        const terrakit::Grid* g = terrakit::tk_find_grid(tk, *o.grid);
        terrakit::Neh n;
        if (o.zone) terrakit::tk_lbh_to_grid_zone(tk, &p, &n, d, g, *o.zone);
        else terrakit::tk_lbh_to_grid(tk, &p, &n, d, g);
        s += ",\"grid\":" + live::json_string(n.grid.empty() ? *o.grid : n.grid);
        if (!n.zone.empty()) s += ",\"zone\":" + live::json_string(n.zone);
        return s + core::format(",\"northing\":%.3f,\"easting\":%.3f", static_cast<double>(n.N),
                                static_cast<double>(n.E));
    }

private:
    Run& r_;
    std::string datum_;
    bool active_ = false;
};

class Outputs : public live::FixSink {
public:
    Outputs(Run& r, Format format, const std::string& device) : format_(format), device_(device), datum_(r) {
        const core::Options& o = r.options;
        const std::optional<std::string> file = output_file(o);
        const core::AskFn ask = overwrite_answer(r);
        if (format == Format::gpx) gpx_.emplace(r.reporter, file, ask, interval_of(r.reporter, o.live_interval));
        else lines_.emplace(r.reporter, file, ask);
        if (o.port_out) {
            pty_.emplace(r.reporter, *o.port_out);
            std::string where = pty_->name();
            if (!o.port_out->empty()) where += " (" + *o.port_out + ")";
            r.reporter.write_line("NMEA on " + where);
        }
    }

    void fix(const live::Fix& f, const live::SatelliteView* sats) override {
        std::string nmea;
        if (format_ == Format::nmea || pty_) nmea = live::nmea_sentences(f, sats);
        if (pty_) pty_->write(nmea);
        switch (format_) {
        case Format::nmea: lines_->write(nmea); break;
        case Format::json: lines_->write(live::json_tpv(f, device_, datum_.of(f))); break;
        case Format::gpx: gpx_->fix(f, sats); break;
        }
    }
    void silence() override {
        if (gpx_) gpx_->silence();
    }
    void tick() override {
        if (gpx_) gpx_->tick();
    }
    std::optional<std::string> failed_output() const override {
        if (lines_ && lines_->failed()) return lines_->name();
        if (gpx_) return gpx_->failed();
        return std::nullopt;
    }
    void finish() override {
        if (gpx_) gpx_->finish();
    }

private:
    Format format_;
    std::string device_;
    DatumFields datum_;
    std::optional<LineOutput> lines_;
    std::optional<GpxOutput> gpx_;
    std::optional<live::PtyOut> pty_;
};

}  // namespace

void live_mode(Run& r, device::PacketLink& line, const download::RolloverSetting& rollover,
               std::optional<std::int64_t> clock_shift) {
    Format format = format_of(r.reporter, *r.options.live);
    interval_of(r.reporter, r.options.live_interval);
    // Before any output exists: a unit without the stream leaves no file.
    live::require_live(r.reporter, r.caps);
    Outputs outputs(r, format, line.name());
    live::TimeShift shift{clock_shift, [&](std::int64_t unit_time) { return time_shift(r, rollover, unit_time); }};
    live::stream_fixes(line, r.caps, r.reporter, outputs, shift);
}

}  // namespace app
