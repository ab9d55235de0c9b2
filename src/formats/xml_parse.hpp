// SPDX-License-Identifier: MIT
// The expat set-up the XML readers share: external entities never loaded,
// entity expansion bounded, the input parsed in chunks of any size, and a
// reader's refusal kept out of expat's C frames and turned into the parse
// error of the line and column where it happened.
#pragma once

#include <expat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "formats/reader.hpp"

namespace formats {

namespace detail {

// The parser's user data: the reader, and where a handler stopped the parse.
// Handlers never let the reader's refusal cross expat's C frames.
template <class R>
struct XmlSession {
    using Stop = std::remove_reference_t<decltype(*std::declval<R&>().stop)>;

    R& reader;
    XML_Parser parser;
    unsigned long line = 0, column = 0;  // where a handler stopped the parse

    template <typename F>
    void guarded(F&& f) {
        if (reader.stop) return;
        try {
            f();
        } catch (Stop& s) {
            line = XML_GetCurrentLineNumber(parser);
            column = XML_GetCurrentColumnNumber(parser) + 1;
            reader.stop = std::move(s);
            XML_StopParser(parser, XML_FALSE);
        }
    }
    static void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attrs) {
        auto* s = static_cast<XmlSession*>(data);
        s->guarded([&] { s->reader.start(name, attrs); });
    }
    static void XMLCALL on_end(void* data, const XML_Char*) {
        auto* s = static_cast<XmlSession*>(data);
        s->guarded([&] { s->reader.end(); });
    }
    static void XMLCALL on_text(void* data, const XML_Char* text, int len) {
        static_cast<XmlSession*>(data)->reader.text(text, len);
    }
    // A file that names an external entity is refused, never loaded.
    static int XMLCALL on_external_entity(XML_Parser p, const XML_Char*, const XML_Char*, const XML_Char*,
                                          const XML_Char*) {
        static_cast<XmlSession*>(XML_GetUserData(p))->reader.external_entity = true;
        return XML_STATUS_ERROR;
    }
};

}  // namespace detail

// `R` is a reader with start(name, attrs), end(), text(s, len) and
// finish(), an optional `stop` whose value (with a `reason`) it throws to
// refuse the file, and a flag `external_entity`; a member `parser`, when it
// has one, is given the parser (for the line numbers of its messages).
// `what` names the parser in the out-of-memory message ("the GPX parser").
template <class R>
ReadResult parse_xml(const ReadInput& in, R& reader, const char* what, XML_Char ns_separator) {
    struct ParserFree {
        void operator()(XML_Parser p) const { XML_ParserFree(p); }
    };

    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS(nullptr, ns_separator));
    if (!parser) in.rep.fatal(core::MSG_MEMORY, what);
    XML_Parser p = parser.get();
    if constexpr (requires { reader.parser = p; }) reader.parser = p;
    using Session = detail::XmlSession<R>;
    Session s{reader, p};
    XML_SetUserData(p, &s);
    XML_SetElementHandler(p, Session::on_start, Session::on_end);
    XML_SetCharacterDataHandler(p, Session::on_text);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetExternalEntityRefHandler(p, Session::on_external_entity);
    // Bounded entity expansion ("billion laughs"): the library's limits, set
    // here so that they hold whatever its build defaults are.
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(p, 100.0f);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(p, 8u << 20);

    constexpr int chunk = 1 << 16;
    for (bool last = false; !last;) {
        void* buf = XML_GetBuffer(p, chunk);
        if (!buf) in.rep.fatal(core::MSG_MEMORY, what);
        std::size_t n = std::fread(buf, 1, chunk, in.in);
        if (std::ferror(in.in)) in.rep.fatal(core::MSG_READ, in.file_name);
        last = n < static_cast<std::size_t>(chunk);
        if (XML_ParseBuffer(p, static_cast<int>(n), last) == XML_STATUS_OK) continue;
        if (reader.stop)
            return ReadResult::malformed_at(static_cast<long>(s.line), static_cast<long>(s.column),
                                            reader.stop->reason);
        XML_Error code = XML_GetErrorCode(p);
        std::string reason = reader.external_entity || code == XML_ERROR_EXTERNAL_ENTITY_HANDLING
                                 ? "external entities are not loaded"
                             : code == XML_ERROR_AMPLIFICATION_LIMIT_BREACH ? "entity expansion beyond the limit"
                                                                            : XML_ErrorString(code);
        return ReadResult::malformed_at(static_cast<long>(XML_GetCurrentLineNumber(p)),
                                        static_cast<long>(XML_GetCurrentColumnNumber(p) + 1), reason);
    }
    reader.finish();
    return ReadResult::read_whole();
}

}  // namespace formats
