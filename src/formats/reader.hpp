// SPDX-License-Identifier: MIT
// What every file reader gets from the loader.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

#include "core/messages.hpp"
#include "core/store.hpp"
#include "core/charset.hpp"
#include "core/charset.hpp"
#include "core/limits.hpp"
#include "core/local_time.hpp"

namespace terrakit {
struct Context;
}

namespace formats {

struct ReadInput {
    core::Reporter& rep;
    core::Store& store;
    const core::NameLimits& limits;  // of the receiver, if any
    std::FILE* in;
    std::string file_name;  // for the error line
    terrakit::Context* geodesy = nullptr;  // datums named or defined by a file
    // The character set of files that do not name their own; none:
    // ISO-8859-1.
    const core::Charset* charset = nullptr;
    // The clock of the OziExplorer and WP+ times (ozi_time:).
    core::TimeBasis file_time = core::TimeBasis::standard;
};

// Why a file that a reader took for one of its format cannot be read: the
// place and the reason. The loader makes the message of it, with the file
// name.
struct ParseError {
    long line = 0;
    long column = 0;  // 0: the format's messages name no column
    std::string reason;
};

struct ReadResult {
    enum class Status {
        read,             // the whole file is in the store
        not_this_format,  // given up before the file was recognised; nothing said
        malformed,        // recognised, and `error` says why it cannot be read
    };
    Status status = Status::read;
    ParseError error;

    static ReadResult read_whole() { return {}; }
    static ReadResult not_mine() { return {Status::not_this_format, {}}; }
    static ReadResult malformed_at(long line, long column, std::string reason) {
        return {Status::malformed, {line, column, std::move(reason)}};
    }
    bool ok() const { return status == Status::read; }
};

using ReadFn = ReadResult (*)(const ReadInput& in);

}  // namespace formats
