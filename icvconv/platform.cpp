/*
 * Converts to or from UTF-8 through iconv(3) and lists the encodings that it can handle. convert()
 * runs iconv(3) until it finishes or stops; a stop at EILSEQ goes to handle_bad_input(), which
 * writes a substitute chosen by the flags, steps over the input and lets the loop resume. Other
 * stops reach the caller through errno. Output and input pointers move on only once a substitute
 * is written, so a call that ran out of room can be repeated. The listing gathers candidate names
 * from the gconv configuration and keeps those that open in both directions.
 */
#include "icvconv/platform.h"

#include "icv/icv_interface.h"
#include "icvconv/failure.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fstream>
#include <set>
#include <sstream>

namespace icvconv {
namespace {

const auto no_cd = reinterpret_cast<iconv_t>(-1);

// The cast to unsigned char matters: std::toupper is undefined for the negative values that a
// plain char may hold.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The prefix is repeated for each byte: "IL--" with the bytes D8 00 gives "IL--D8IL--00". The
// buffer holds a prefix of up to five characters, two digits and the terminating zero; snprintf
// would cut a longer one short.
std::string hex_escape(const char *prefix, const char *bytes, size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%s%02X", prefix, static_cast<unsigned char>(bytes[i]));
        text += hex;
    }
    return text;
}

// The bytes that a code unit of `encoding` takes: what one more "A" adds to its form.
size_t code_unit_size(const std::string &encoding) {
    const iconv_t cd = iconv_open(encoding.c_str(), "UTF-8");
    if (cd == no_cd)
        return 1;
    // The difference between two lengths cancels a byte order mark. Where UTF-16 starts with one,
    // "A" takes 4 bytes and "AA" takes 6, which gives a unit of 2.
    size_t sizes[2] = {};
    for (size_t i = 0; i < 2; ++i) {
        char text[] = "AA";
        char *in = text;
        size_t in_left = i + 1;
        char buffer[32];
        char *out = buffer;
        size_t out_left = sizeof buffer;
        // Back to the initial state, so that both rounds start alike and a byte order mark counts
        // in both or in neither.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1))
            out = buffer;
        sizes[i] = sizeof buffer - out_left;
    }
    iconv_close(cd);
    return sizes[1] > sizes[0] ? sizes[1] - sizes[0] : 1;
}

} // namespace

// Gathers the code point from the lead byte and its continuation bytes, then checks its range. E2
// 82 AC goes 0x2, 0x82, 0x20AC and gives 3. An empty, cut-off or malformed start gives 0.
size_t utf8_form_length(const char *data, size_t size) {
    if (size == 0)
        return 0;
    const auto lead = static_cast<unsigned char>(data[0]);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    uint32_t code = 0;
    uint32_t least = 0;
    // C0 and C1 could only start overlong forms, and leads above F4 only code points past 10FFFF,
    // so they fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (size < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if ((byte & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (byte & 0x3F);
    }
    // `least` rejects overlong forms: E0 80 80 yields 0, below 0x800. ED A0 80 yields D800, a
    // surrogate, which UTF-8 excludes.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

PlatformConversion::PlatformConversion(const std::string &to, const std::string &from,
                                       unsigned flags)
    : to_(to), cd_(iconv_open(to.c_str(), from.c_str())), to_utf8_(upper(to) == "UTF-8"),
      unit_(code_unit_size(from)), flags_(flags) {
    // Throwing here means that the destructor does not run, so it can close cd_ without a test.
    if (cd_ == no_cd)
        throw Failure(exit_trouble, "neither a conversion module nor the platform's iconv(3) "
                                    "converts \"" +
                                        from + "\" to \"" + to + "\"");
}

PlatformConversion::~PlatformConversion() {
    iconv_close(cd_);
    if (translit_ != no_cd)
        iconv_close(translit_);
}

size_t PlatformConversion::convert(char **in, size_t *in_left, char **out, size_t *out_left) {
    for (;;) {
        const size_t result = iconv(cd_, in, in_left, out, out_left);
        if (result != static_cast<size_t>(-1))
            return 0;
        // E2BIG and EINVAL pass to the caller with errno untouched. When handle_bad_input()
        // returns true the bad input has been passed over, so the loop gets further each time.
        if (errno != EILSEQ || !handle_bad_input(in, in_left, out, out_left))
            return ICV_FAILED;
    }
}

size_t PlatformConversion::flush(char **out, size_t *out_left) {
    // With no input, iconv(3) writes what returns the target to its initial shift state and resets
    // the descriptor.
    return iconv(cd_, nullptr, nullptr, out, out_left) == static_cast<size_t>(-1) ? ICV_FAILED : 0;
}

// iconv(3) stops alike at illegal input and at a character that the target lacks. From
// UTF-8, a well-formed form is such a character; to UTF-8, every stop is illegal input.
bool PlatformConversion::handle_bad_input(char **in, size_t *in_left, char **out,
                                          size_t *out_left) {
    const size_t form = to_utf8_ ? 0 : utf8_form_length(*in, *in_left);
    std::string text;
    if (form == 0) {
        // A tail shorter than a unit is taken as it is, so the step never runs past the input.
        const size_t unit = std::min(unit_, *in_left);
        if ((flags_ & ILLEGAL_DISCARD) != 0)
            text = "";
        else if ((flags_ & ILLEGAL_REPLACE_CHAR) != 0)
            text = "?";
        else if ((flags_ & ILLEGAL_REPLACE_HEX) != 0)
            text = hex_escape("IL--", *in, unit);
        else {
            errno = EILSEQ;
            return false;
        }
        // Written before the input moves: on E2BIG the same bytes are met again at the next call.
        if (!write_text(text, out, out_left))
            return false;
        *in += unit;
        *in_left -= unit;
        return true;
    }
    // In the order the modules test the flags; what cannot be transliterated is replaced.
    if ((flags_ & NON_ID_DISCARD) != 0)
        text = "";
    else if ((flags_ & NON_ID_REPLACE_HEX) != 0)
        text = hex_escape("NI--", *in, form);
    else if ((flags_ & NON_ID_TRANSLITERATE) == 0 || !transliterate(*in, form, out, out_left))
        text = "?";
    if (!write_text(text, out, out_left))
        return false;
    // Counted only after the write succeeded, so that a retry for lack of room does not count
    // twice. Discarded characters count too; a two-byte form adds 2 here and 1 to replaced_.
    unrepresentable_ += form;
    ++replaced_;
    *in += form;
    *in_left -= form;
    return true;
}

// Writes ASCII text through the conversion (into the target's form of it); false with
// E2BIG when it does not fit, the output unchanged.
bool PlatformConversion::write_text(const std::string &text, char **out, size_t *out_left) {
    if (text.empty())
        return true;
    // Here cd_ reads the source encoding, so it cannot be fed ASCII; ASCII is already valid UTF-8
    // and is copied.
    if (to_utf8_) {
        if (*out_left < text.size()) {
            errno = E2BIG;
            return false;
        }
        std::memcpy(*out, text.data(), text.size());
        *out += text.size();
        *out_left -= text.size();
        return true;
    }
    std::string copy = text;
    char *from = copy.data();
    size_t from_left = copy.size();
    char *const out_start = *out;
    const size_t room = *out_left;
    if (iconv(cd_, &from, &from_left, out, out_left) == static_cast<size_t>(-1)) {
        const int error = errno;
        *out = out_start;
        *out_left = room;
        // Any failure but lack of room is reported as a stop at the input character.
        errno = error == E2BIG ? E2BIG : EILSEQ;
        return false;
    }
    return true;
}

bool PlatformConversion::transliterate(const char *form, size_t length, char **out,
                                       size_t *out_left) {
    if (!translit_opened_) {
        // Set before the attempt, so that a platform without this conversion is asked only once.
        translit_opened_ = true;
        translit_ = iconv_open((to_ + "//TRANSLIT").c_str(), "UTF-8");
    }
    if (translit_ == no_cd)
        return false;
    std::string copy(form, length);
    char *from = copy.data();
    size_t from_left = length;
    char *const out_start = *out;
    const size_t room = *out_left;
    if (iconv(translit_, &from, &from_left, out, out_left) == static_cast<size_t>(-1) ||
        iconv(translit_, nullptr, nullptr, out, out_left) == static_cast<size_t>(-1)) {
        *out = out_start;
        *out_left = room;
        return false;
    }
    return true;
}

// Both directions must open, since an encoding may serve as source or as target.
bool platform_knows(const std::string &name) {
    const iconv_t to = iconv_open(name.c_str(), "UTF-8");
    if (to == no_cd)
        return false;
    iconv_close(to);
    const iconv_t from = iconv_open("UTF-8", name.c_str());
    if (from == no_cd)
        return false;
    iconv_close(from);
    return true;
}

namespace {

// The directories whose gconv-modules files the platform reads: those of GCONV_PATH, then
// gconv beside the C library.
std::vector<std::string> configuration_directories() {
    std::vector<std::string> dirs;
    if (const char *path = std::getenv("GCONV_PATH"); path != nullptr) {
        std::stringstream list(path);
        for (std::string dir; std::getline(list, dir, ':');)
            if (!dir.empty())
                dirs.push_back(dir);
    }
    Dl_info info{};
    // dladdr() names the library that holds iconv_open: /lib64/libc.so.6 leads to /lib64/gconv.
    if (dladdr(reinterpret_cast<void *>(&iconv_open), &info) != 0 && info.dli_fname != nullptr) {
        const std::string library = info.dli_fname;
        const size_t slash = library.rfind('/');
        if (slash != std::string::npos)
            dirs.push_back(library.substr(0, slash) + "/gconv");
    }
    return dirs;
}

std::vector<std::string> configuration_files(const std::string &dir) {
    std::vector<std::string> files{dir + "/gconv-modules"};
    const std::string extra = dir + "/gconv-modules.d";
    // A missing directory just leaves the main file. The order that readdir() gives does not
    // matter, as the names end up in a sorted set.
    if (DIR *d = opendir(extra.c_str()); d != nullptr) {
        while (const dirent *entry = readdir(d)) {
            const std::string name = entry->d_name;
            if (name.ends_with(".conf"))
                files.push_back(extra + "/" + name);
        }
        closedir(d);
    }
    return files;
}

// The names that "alias NAME TARGET" and "module FROM TO FILE [COST]" lines give.
void add_configured_names(const std::string &file, std::set<std::string> &names) {
    // A file that cannot be opened fails the first getline and adds no names.
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        // Without a '#', find() gives npos and substr() keeps the whole line.
        std::istringstream words(line.substr(0, line.find('#')));
        std::string kind;
        std::string first;
        std::string second;
        if (!(words >> kind >> first >> second))
            continue;
        // Strips the empty suffix part: "ISO-8859-2//" becomes "ISO-8859-2". Names with other
        // slashes stay as they are and are dropped in platform_encodings().
        for (std::string *name : {&first, &second}) {
            if (name->ends_with("//"))
                name->resize(name->size() - 2);
        }
        if (kind == "alias")
            names.insert(upper(first));
        else if (kind == "module")
            names.insert({upper(first), upper(second)});
    }
}

} // namespace

std::vector<std::string> platform_encodings() {
    std::set<std::string> names;
    for (const std::string &dir : configuration_directories())
        for (const std::string &file : configuration_files(dir))
            add_configured_names(file, names);
    // The Unicode forms that iconv(3) converts without a configured module.
    for (const char *builtin :
         {"UTF-7", "UTF-16", "UTF-16BE", "UTF-16LE", "UTF-32", "UTF-32BE", "UTF-32LE", "UCS-2",
          "UCS-2BE", "UCS-2LE", "UCS-4", "UCS-4BE", "UCS-4LE", "ANSI_X3.4-1968", "ISO-8859-1"})
        names.insert(builtin);
    std::vector<std::string> known;
    for (const std::string &name : names) {
        // Being listed is not enough: a configured module may fail to load, so platform_knows()
        // tries each remaining name. The set's order keeps the result sorted and without
        // duplicates.
        if (name != "INTERNAL" && name.find('/') == std::string::npos && platform_knows(name))
            known.push_back(name);
    }
    return known;
}

} // namespace icvconv
