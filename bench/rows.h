// The rows of the benchmark: which conversion, text, flags and modes each one times, with
// the equivalent of each peer, grouped into the sections of the tables.
#pragma once

#include "bench/converters.h"

#include <optional>
#include <string>
#include <vector>

namespace bench {

// One conversion that the benchmark times: its names with each converter, and the corpora
// it reads (NAME + source_ext).
struct conversion {
    const char *id;   // the start of its rows' ids
    const char *from; // glibc's and ICU's names of the source and the target
    const char *to;
    const char *icu_from; // where ICU's name differs, else null
    const char *icu_to;
    const char *py_from; // CPython's codecs
    const char *py_to;
    const char *source_ext;
    const char *module; // our module's file name, without ".so"
    const char *gconv;  // our gconv name for the side that is not UTF-8, or null
};

// The conversions, by the id they start their rows with.
extern const conversion FORWARD_PAIR;
extern const conversion REVERSE_PAIR;

// Which build of ours converts: the module, the engine alone (no fast path), the module
// with an engine that loads the plug-in built in this tree, or glibc's iconv(3) through our
// gconv modules.
enum class build { module, engine_alone, with_plugin, gconv };

enum mode_bit : unsigned { ONE_CALL = 1, STREAMED = 2, SMALL = 4 };
struct mode_info {
    mode_bit bit;
    const char *name;  // in the benchmark's names
    const char *shown; // in the tables
};
inline const mode_info MODES[] = {{ONE_CALL, "one_call", "one call"},
                                  {STREAMED, "streamed", "4 KiB"},
                                  {SMALL, "out64", "64 B out"}};

// One line of the tables per mode: ours and each peer that has an equivalent, on one text.
// A peer without an equivalent is nullopt; a row of our engine alone takes the peers of its
// plain row (peers_from), and a row may also be compared with our speed on another (base).
struct section {
    const char *title;
    const char *own; // what the own column compares with
};

struct row {
    const section *in;
    std::string id;
    std::string text;   // as the tables show it
    std::string corpus; // file in the corpora directory
    const conversion *pair = &FORWARD_PAIR;
    build ours = build::module;
    int flags = 0;
    std::string flag_names = "–";
    std::optional<std::string> glibc = std::nullopt; // suffix of glibc's target name
    std::optional<icu_handling> icu = std::nullopt;
    std::optional<std::string> cpython = std::nullopt; // errors= of CPython's codecs
    std::optional<std::string> base = std::nullopt;
    std::optional<std::string> peers_from = std::nullopt;
    unsigned modes = ONE_CALL | STREAMED;
    int repetitions = 10;
};

std::vector<row> make_rows();

} // namespace bench
