#include "core/transfer_log.hpp"

namespace core {

TransferLog::TransferLog(bool enabled, std::string path) : enabled_(enabled), path_(std::move(path)) {}

TransferLog::~TransferLog() {
    if (f_) std::fclose(f_);
}

bool TransferLog::ensure_open() {
    if (!enabled_) return false;
    if (!f_) f_ = std::fopen(path_.c_str(), "w");
    return f_ != nullptr;
}

void TransferLog::byte_line(const char* dir, int byte) {
    if (!ensure_open()) return;
    if (byte >= 0x21 && byte <= 0x7E)
        std::fprintf(f_, "%s0x%02x %c\n", dir, static_cast<unsigned>(byte), byte);
    else
        std::fprintf(f_, "%s0x%02x\n", dir, static_cast<unsigned>(byte));
}

void TransferLog::sent(int byte) { byte_line("-> ", byte); }
void TransferLog::received(int byte) { byte_line("<- ", byte); }

void TransferLog::eof() {
    if (!enabled_ || !f_) return;
    std::fputs("<- EOF\n", f_);
    std::fflush(f_);
}

int TransferLog::text(const char* s, bool end_line) {
    if (!s) return -1;
    if (!enabled_) return 0;
    if (text_failed_) return -1;
    if (!f_) f_ = std::fopen(path_.c_str(), "w");
    if (!f_) {
        text_failed_ = true;
        return -1;
    }
    std::fputs(s, f_);
    std::fputc(end_line ? '\n' : ' ', f_);
    return 0;
}

void TransferLog::flush() {
    if (f_) std::fflush(f_);
}

}  // namespace core
