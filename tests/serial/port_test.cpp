// SPDX-License-Identifier: MIT
// The serial port over a pseudo-terminal: names, opening, line settings and
// their restoration, byte time-outs, and the transfer log.
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/resource.h>

#include <chrono>
#include <fstream>

#include "capture.hpp"
#include "process.hpp"
#include "pty_line.hpp"
#include "serial/port.hpp"

namespace {

using testsupport::Capture;
using testsupport::PtyLine;
using testsupport::TempDir;

// A null device in the table means the name must be refused. The expected paths count one lower
// than the names, so com1 gives ttyS0 and com4 gives ttyS3, with AUX as a second name for ttyS0.
// Names containing a slash come back unchanged, while a bare ttyUSB0 is no port.
TEST(DevicePath, PortNamesInAnyCaseAndPaths) {
    struct Case {
        const char* name;
        const char* device;  // nullptr: not a port
    } cases[] = {
        {"com1", "/dev/ttyS0"}, {"COM2", "/dev/ttyS1"}, {"Com3", "/dev/ttyS2"}, {"com4", "/dev/ttyS3"},
        {"AUX", "/dev/ttyS0"},  {"aux", "/dev/ttyS0"},  {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"./pts", "./pts"},     {"com5", nullptr},      {"", nullptr},
        {"com", nullptr},       {"ttyUSB0", nullptr},
    };
    for (const auto& c : cases) {
        auto p = serial::device_path(c.name);
        if (c.device) {
            // ASSERT rather than EXPECT, because the next line dereferences the result.
            ASSERT_TRUE(p) << c.name;
            EXPECT_EQ(*p, c.device) << c.name;
        } else {
            EXPECT_FALSE(p) << c.name;
        }
    }
}

struct OpenFailure {
    const char* name;
    const char* err;
};

TEST(PortOpen, FailuresAreFatalWithTheirMessages) {
    TempDir dir;
    // The file exists and can be opened, so its case gets past the missing-device error and fails
    // only for not being a terminal.
    dir.write("plain", "not a terminal");
    // Kept in a variable because the table below stores only its c_str() pointer, which must stay
    // valid until the loop ends.
    std::string plain = dir.file("plain");
    std::vector<std::pair<const char*, std::string>> cases = {
        {nullptr, "velmor: Fatal error\nvelmor: no com port specified\n"},
        {"com5", "velmor: Fatal error\nvelmor: no such com port\n"},
        {"", "velmor: Fatal error\nvelmor: no such com port\n"},
        {"/nonexistent/tty", "velmor: Fatal error\nvelmor: " + serial::open_failure("/nonexistent/tty", "/nonexistent/tty", ENOENT) + "\n"},
        {plain.c_str(), "velmor: Fatal error\nvelmor: cannot open " + plain + ": not a serial port\n"},
    };
    for (const auto& [name, want] : cases) {
        // A fresh capture for each case, so that the comparison covers the whole output and a
        // stray extra message fails the test too.
        Capture err;
        core::Reporter rep(err.f);
        serial::TransferLog log(false);
        EXPECT_THROW(serial::Port(rep, log, name), core::FatalExit) << (name ? name : "(none)");
        EXPECT_EQ(err.text(), want);
    }
}

// What a failed open says, by the reason the system gave; the device is
// named by its path, and by the configured name beside it.
TEST(PortOpen, FailureNamesTheDeviceTheReasonAndWhatToDo) {
    // ENOENT and ENXIO share one text. EIO has no advice of its own and falls back to the system's
    // description of the error.
    struct Case {
        int err;
        const char* text;
    } cases[] = {
        {ENOENT, "no such device; is the receiver's cable plugged in, and is the port name right?"},
        {ENXIO, "no such device; is the receiver's cable plugged in, and is the port name right?"},
        {EBUSY, "in use by another program; close it and try again"},
        {ENOTTY, "not a serial port"},
        {EIO, "Input/output error"},
    };
    for (const Case& c : cases) {
        // When the configured name and the path are the same, the path stands alone; the second
        // check uses com2 and expects it in parentheses after /dev/ttyS1.
        EXPECT_EQ(serial::open_failure("/dev/ttyUSB0", "/dev/ttyUSB0", c.err),
                  std::string("cannot open /dev/ttyUSB0: ") + c.text);
        EXPECT_EQ(serial::open_failure("com2", "/dev/ttyS1", c.err), std::string("cannot open /dev/ttyS1 (com2): ") + c.text);
    }
}

// Permission denied: the owner, group and mode, and only the advice that
// can help (the real refusal is tried as an unprivileged user in the
// end-to-end tests).
TEST(PortOpen, PermissionAdviceFitsTheDevice) {
    using core::DeviceAccess;
    // Passed in by the caller and expected only in the texts where neither the owner nor a group
    // offers a way in.
    const char* const grant = "a udev rule that gives the device to a group you are in (GROUP=\"dialout\", MODE=\"0660\")";
    // As the expected texts show, the last three flags of an access are: the user owns the device,
    // this session is in its group, the user is listed in that group. Listed but not in the
    // session means logging in again is enough. A default-constructed access knows nothing about
    // the device, so only the bare reason is left.
    struct Case {
        DeviceAccess access;
        const char* text;
    } cases[] = {
        {{true, "root", "dialout", 0660, false, false, false},
         "permission denied (owner root, group dialout, mode 0660); add your user to the dialout group "
         "(sudo usermod -aG dialout $USER), then log in again"},
        {{true, "root", "dialout", 0660, false, false, true},
         "permission denied (owner root, group dialout, mode 0660); you are in the dialout group, but this "
         "session started before that: log in again"},
        {{true, "root", "root", 0600, false, false, false},
         "permission denied (owner root, group root, mode 0600); only root may use it; a udev rule that gives "
         "the device to a group you are in (GROUP=\"dialout\", MODE=\"0660\") or the administrator can let you in"},
        // A group that may only read is no way in either.
        {{true, "root", "uucp", 0640, false, false, false},
         "permission denied (owner root, group uucp, mode 0640); only root may use it; a udev rule that gives "
         "the device to a group you are in (GROUP=\"dialout\", MODE=\"0660\") or the administrator can let you in"},
        {{true, "me", "me", 0000, true, true, true},
         "permission denied (owner me, group me, mode 0000); the owner may not read and write it: give the owner "
         "rw (chmod u+rw)"},
        {{true, "root", "dialout", 0660, false, true, true},
         "permission denied (owner root, group dialout, mode 0660); the dialout group may use it and this session "
         "is in it, yet something else (an ACL, a security module) refuses: ask the administrator"},
        {{}, "permission denied"},
    };
    for (const Case& c : cases) EXPECT_EQ(core::permission_reason(c.access, grant), c.text) << c.text;
}

TEST(PortOpen, SecondOpenOfTheSameLineIsRefused) {
    PtyLine line;
    Capture err;
    core::Reporter rep(err.f);
    serial::TransferLog log(false);
    // Has to stay alive through the second open, since it is what keeps the line in use.
    serial::Port first(rep, log, line.path().c_str());
    EXPECT_THROW(serial::Port(rep, log, line.path().c_str()), core::FatalExit);
    EXPECT_EQ(err.text(), "velmor: Fatal error\nvelmor: cannot open " + line.path() +
                              ": in use by another program; close it and try again\n");
}

TEST(PortOpen, RawNineSixHundredThenOriginalSettingsRestored) {
    PtyLine line;
    // A second descriptor on the same terminal, through which the test sets and reads the line
    // settings independently of the port.
    int fd = open(line.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios before;
    tcgetattr(fd, &before);
    // Each setting is put at odds with what the port needs (line editing, echo, flow control,
    // 38400 baud), so that both the change and the restoration can be seen.
    before.c_lflag |= ICANON | ECHO;
    before.c_iflag |= IXON;
    cfsetispeed(&before, B38400);
    cfsetospeed(&before, B38400);
    tcsetattr(fd, TCSANOW, &before);
    // Read back because the system may not store the settings exactly as requested; the final
    // comparison is with what was really in force.
    tcgetattr(fd, &before);
    {
        // The block ends the port's life before the settings are read again, as its destructor is
        // what restores them.
        Capture err;
        core::Reporter rep(err.f);
        serial::TransferLog log(false);
        serial::Port port(rep, log, line.path().c_str());
        termios t;
        tcgetattr(fd, &t);
        EXPECT_EQ(cfgetospeed(&t), B9600);
        EXPECT_EQ(cfgetispeed(&t), B9600);
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
    }
    termios after;
    tcgetattr(fd, &after);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    close(fd);
}

TEST(PortOpen, PendingInputIsDiscarded) {
    PtyLine line;
    int fd = open(line.path().c_str(), O_RDWR | O_NOCTTY);  // keeps the line up before the port opens
    line.device_sends({0x41, 0x42});
    // Gives the two bytes time to arrive in the line's input queue; otherwise they could turn up
    // after the port has done its discarding.
    usleep(20000);
    Capture err;
    core::Reporter rep(err.f);
    serial::TransferLog log(false);
    serial::Port port(rep, log, line.path().c_str());
    port.set_short_timeout();
    line.device_sends({0x43});
    // Had the old input survived, the first byte read would be 0x41.
    EXPECT_EQ(port.getc(), 0x43);
    close(fd);
}

// The order of the members matters: the port uses the reporter, the log and the line, so it is
// declared last and destroyed first, while the others still exist.
struct LoggedPort : ::testing::Test {
    TempDir dir;
    PtyLine line;
    Capture err;
    core::Reporter rep{err.f};
    serial::TransferLog log{true, dir.file("logfile.txt")};
    serial::Port port{rep, log, line.path().c_str()};
};

TEST_F(LoggedPort, BytesInOrderAndLogLines) {
    line.device_sends({0x41, 0x10, 0x20, 0x7E, 0x7F, 0xFF, 0x00, 0x21});
    std::vector<int> got;
    // Collected as int so that a received 0xFF, read as 255, stays distinct from the -1 of a
    // time-out.
    for (int i = 0; i < 8; ++i) got.push_back(port.getc());
    EXPECT_EQ(got, (std::vector<int>{0x41, 0x10, 0x20, 0x7E, 0x7F, 0xFF, 0x00, 0x21}));
    EXPECT_EQ(port.putc(0x10), 0x10);
    EXPECT_EQ(port.putc('z'), 'z');
    EXPECT_EQ(line.host_sent(), (testsupport::Bytes{0x10, 'z'}));
    // Log lines may still be buffered, so they are flushed before the file is read. The character
    // is shown only from 0x21 to 0x7e: the blank 0x20 and 0x7f appear as bare numbers.
    log.flush();
    EXPECT_EQ(dir.read("logfile.txt"),
              "<- 0x41 A\n<- 0x10\n<- 0x20\n<- 0x7e ~\n<- 0x7f\n<- 0xff\n<- 0x00\n<- 0x21 !\n"
              "-> 0x10\n-> 0x7a z\n");
}

TEST_F(LoggedPort, ValueOutsideAByteIsLoggedWarnedAndNotSent) {
    // 256 is the first value that no longer fits a byte. The refusal is a warning, not a fatal
    // error, and the log line is written even though nothing goes out.
    EXPECT_EQ(port.putc(256), -1);
    EXPECT_EQ(err.text(), "velmor: invalid output for com port\n");
    EXPECT_TRUE(line.host_sent().empty());
    log.flush();
    EXPECT_EQ(dir.read("logfile.txt"), "-> 0x100\n");
}

TEST_F(LoggedPort, SilenceTimesOutWithoutSpinningAndLogsEof) {
    port.set_short_timeout();
    rusage r0, r1;
    getrusage(RUSAGE_SELF, &r0);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(port.getc(), -1);
    auto waited = std::chrono::steady_clock::now() - t0;
    getrusage(RUSAGE_SELF, &r1);
    EXPECT_GE(waited, std::chrono::seconds(1));
    EXPECT_LT(waited, std::chrono::milliseconds(1300));
    // User and system time together, in microseconds. The limit of 20000 is 20 ms for a wait of at
    // least a second, which a loop polling without sleeping would far exceed.
    auto cpu_us = [](const rusage& r) {
        return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000L + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
    };
    EXPECT_LT(cpu_us(r1) - cpu_us(r0), 20000);
    // There is no flush() before this read, so it passes only if the EOF line has reached the file
    // by the time getc() returns.
    EXPECT_EQ(dir.read("logfile.txt"), "<- EOF\n");
}

TEST_F(LoggedPort, TextLinesEndWithLineEndOrBlank) {
    // With false the text is followed by a blank and the line stays open; with true it is ended.
    // The two calls therefore make the single line "A100 D108", and the null text returns -1 and
    // adds nothing.
    EXPECT_EQ(log.text("A100", false), 0);
    EXPECT_EQ(log.text("D108", true), 0);
    EXPECT_EQ(log.text(nullptr, true), -1);
    log.flush();
    EXPECT_EQ(dir.read("logfile.txt"), "A100 D108\n");
}

TEST(PortRead, DeviceThatVanishesIsFatal) {
    // An unplugged USB adapter: the line reports readable but has nothing.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // Copied at once, because ptsname() returns a static buffer that a later call may overwrite.
    std::string path = ptsname(master);
    Capture err;
    core::Reporter rep(err.f);
    serial::TransferLog log(false);
    serial::Port port(rep, log, path.c_str());
    // Closing the master hangs up the slave. The descriptor is handled by hand here because
    // PtyLine would close it again in its destructor.
    close(master);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_THROW(port.getc(), core::FatalExit);
    // Less than the short time-out of one second, so the loss must be noticed from the line itself
    // and not by waiting.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    EXPECT_EQ(err.text(), "velmor: Fatal error\nvelmor: receiver disconnected\n");
}

TEST(TransferLog, NothingIsCreatedWhenLoggingIsOff) {
    TempDir dir;
    PtyLine line;
    Capture err;
    core::Reporter rep(err.f);
    // A usable path is given, so only the false flag can keep the file from appearing. Sending,
    // receiving and text are each tried, and text() still reports success.
    serial::TransferLog log(false, dir.file("logfile.txt"));
    serial::Port port(rep, log, line.path().c_str());
    port.set_short_timeout();
    port.putc(1);
    line.device_sends({2});
    port.getc();
    EXPECT_EQ(log.text("Protocol information:", true), 0);
    EXPECT_FALSE(std::ifstream(dir.file("logfile.txt")).good());
}

TEST(TransferLog, TextGivesUpAfterAFailedCreation) {
    serial::TransferLog log(true, "/nonexistent/dir/logfile.txt");
    // Constructing the log does not fail on the missing folder; the error shows at the first text.
    // The second call checks that a log which failed once goes on returning -1.
    EXPECT_EQ(log.text("x", true), -1);
    EXPECT_EQ(log.text("x", true), -1);
}

}  // namespace

namespace {

// The rate a unit answers is matched to the standard rate within 5% of it;
// an answer between two rates matches none.
TEST(LineRate, NearestStandardRate) {
    // The edges are tested to the unit: 5% of 115200 is 5760, so 109440 and 120960 still match and
    // 109439 and 120961 do not. 14400, 4800 and 230400 lie outside the band of each accepted rate
    // and give 0, as do zero, a negative answer and the largest unsigned 32-bit value.
    const struct {
        long answer;
        int rate;
    } cases[] = {
        {115200, 115200}, {109440, 115200}, {109439, 0},     {120960, 115200}, {120961, 0},
        {112551, 115200}, {57600, 57600},   {54720, 57600},  {38000, 38400},   {19968, 19200},
        {9600, 9600},     {9120, 9600},     {9119, 0},       {14400, 0},       {0, 0},
        {-9600, 0},       {4800, 0},        {230400, 0},     {4294967295L, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(serial::nearest_standard_rate(c.answer), c.rate) << c.answer;
}

}  // namespace
