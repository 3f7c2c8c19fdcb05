// The converters the benchmark times side by side: a module of ours through the entry
// points a framework uses, glibc's iconv(3), and ICU's ucnv_convertEx, each behind one
// interface.
#pragma once

#include "support/module_under_test.h"

#include <unicode/ucnv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace bench {

enum class step { done, output_full, input_incomplete, failed };

// One open conversion.
class converter {
  public:
    virtual ~converter() = default;
    // Converts from in to out, moving both; done when all input is consumed.
    virtual step convert(const char *&in, size_t &in_left, char *&out, size_t &out_left) = 0;
    // Returns the output to the initial shift state (the input is over).
    virtual step finish(char *&out, size_t &out_left) = 0;
    // Back to the state after open, for the next text.
    virtual void reset() = 0;
};

inline step step_of_errno() {
    return errno == E2BIG    ? step::output_full
           : errno == EINVAL ? step::input_incomplete
                             : step::failed;
}

// A module, through the entry points a framework uses, opened with a flag word.
class module_converter : public converter {
  public:
    module_converter(const std::string &path, int flags) : module_(load(path)) {
        cd_ = module_->open_attr(flags, nullptr);
        if (cd_ == reinterpret_cast<void *>(-1)) {
            std::perror(("icv_bench: _icv_open_attr of " + path).c_str());
            std::exit(2);
        }
    }
    ~module_converter() override { module_->close(cd_); }

    step convert(const char *&in, size_t &in_left, char *&out, size_t &out_left) override {
        char *p = const_cast<char *>(in);
        const size_t r = module_->iconv(cd_, &p, &in_left, &out, &out_left);
        in = p;
        return r == static_cast<size_t>(-1) ? step_of_errno() : step::done;
    }
    step finish(char *&out, size_t &out_left) override {
        return module_->iconv(cd_, nullptr, nullptr, &out, &out_left) == static_cast<size_t>(-1)
                   ? step_of_errno()
                   : step::done;
    }
    void reset() override { module_->iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

  private:
    static std::unique_ptr<module_under_test> load(const std::string &path) {
        try {
            return std::make_unique<module_under_test>(path.c_str());
        } catch (const std::runtime_error &e) {
            std::fprintf(stderr, "icv_bench: %s\n", e.what());
            std::exit(2);
        }
    }

    std::unique_ptr<module_under_test> module_;
    void *cd_;
};

// glibc's iconv; the target name may carry //IGNORE or //TRANSLIT.
class glibc_converter : public converter {
  public:
    glibc_converter(const std::string &to, const std::string &from)
        : cd_(iconv_open(to.c_str(), from.c_str())),
          skips_(to.find("//IGNORE") != std::string::npos) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            std::perror(("icv_bench: iconv_open(" + to + ", " + from + ")").c_str());
            std::exit(2);
        }
    }
    ~glibc_converter() override { iconv_close(cd_); }

    step convert(const char *&in, size_t &in_left, char *&out, size_t &out_left) override {
        for (;;) {
            char *p = const_cast<char *>(in);
            const size_t offered = in_left;
            const size_t r = iconv(cd_, &p, &in_left, &out, &out_left);
            in = p;
            if (r != static_cast<size_t>(-1))
                return step::done;
            // With //IGNORE, iconv goes on past what it skips but then reports EILSEQ, at
            // the latest where its internal buffer ends; only a call that took nothing has
            // really stopped.
            if (!(skips_ && errno == EILSEQ && in_left < offered))
                return step_of_errno();
        }
    }
    step finish(char *&out, size_t &out_left) override {
        return iconv(cd_, nullptr, nullptr, &out, &out_left) == static_cast<size_t>(-1)
                   ? step_of_errno()
                   : step::done;
    }
    void reset() override { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

  private:
    iconv_t cd_;
    bool skips_;
};

// What ICU's callbacks do with invalid input (converting to Unicode) and with characters the
// target cannot represent (converting from Unicode). keep is ICU's default: substitution.
enum class icu_action { keep, skip, substitute, escape };
struct icu_handling {
    icu_action illegal = icu_action::keep;
    icu_action unrepresentable = icu_action::keep;
};

// ICU: the source to UTF-16 to the target through a pivot buffer kept across calls.
class icu_converter : public converter {
  public:
    icu_converter(const char *from, const char *to, icu_handling handling) {
        UErrorCode err = U_ZERO_ERROR;
        from_ = ucnv_open(from, &err);
        to_ = ucnv_open(to, &err);
        set_to_unicode_action(handling.illegal, err);
        set_from_unicode_action(handling.unrepresentable, err);
        if (U_FAILURE(err)) {
            std::fprintf(stderr, "icv_bench: ucnv_open: %s\n", u_errorName(err));
            std::exit(2);
        }
        reset();
    }
    ~icu_converter() override {
        ucnv_close(from_);
        ucnv_close(to_);
    }

    step convert(const char *&in, size_t &in_left, char *&out, size_t &out_left) override {
        return run(in, in_left, out, out_left, false);
    }
    step finish(char *&out, size_t &out_left) override {
        // ICU takes no null source, even an empty one.
        static const char nothing = 0;
        const char *in = &nothing;
        size_t in_left = 0;
        return run(in, in_left, out, out_left, true);
    }
    void reset() override {
        ucnv_reset(from_);
        ucnv_reset(to_);
        pivot_source_ = pivot_target_ = pivot_;
        first_ = true;
    }

  private:
    // The escapes are ICU's default ones (%XFF, %U00E9): ASCII, which every target has.
    void set_to_unicode_action(icu_action a, UErrorCode &err) {
        UConverterToUCallback cb = a == icu_action::skip         ? UCNV_TO_U_CALLBACK_SKIP
                                   : a == icu_action::substitute ? UCNV_TO_U_CALLBACK_SUBSTITUTE
                                   : a == icu_action::escape     ? UCNV_TO_U_CALLBACK_ESCAPE
                                                                 : nullptr;
        if (cb != nullptr)
            ucnv_setToUCallBack(from_, cb, nullptr, nullptr, nullptr, &err);
    }
    void set_from_unicode_action(icu_action a, UErrorCode &err) {
        UConverterFromUCallback cb = a == icu_action::skip         ? UCNV_FROM_U_CALLBACK_SKIP
                                     : a == icu_action::substitute ? UCNV_FROM_U_CALLBACK_SUBSTITUTE
                                     : a == icu_action::escape     ? UCNV_FROM_U_CALLBACK_ESCAPE
                                                                   : nullptr;
        if (cb != nullptr)
            ucnv_setFromUCallBack(to_, cb, nullptr, nullptr, nullptr, &err);
        // The same replacement as ours and CPython's.
        if (a == icu_action::substitute)
            ucnv_setSubstChars(to_, "?", 1, &err);
    }

    step run(const char *&in, size_t &in_left, char *&out, size_t &out_left, bool flush) {
        UErrorCode err = U_ZERO_ERROR;
        const char *in_end = in + in_left;
        char *out_end = out + out_left;
        ucnv_convertEx(to_, from_, &out, out_end, &in, in_end, pivot_, &pivot_source_,
                       &pivot_target_, pivot_ + PIVOT_SIZE, first_, flush, &err);
        first_ = false;
        in_left = static_cast<size_t>(in_end - in);
        out_left = static_cast<size_t>(out_end - out);
        if (err == U_BUFFER_OVERFLOW_ERROR)
            return step::output_full;
        return U_FAILURE(err) ? step::failed : step::done;
    }

    static constexpr size_t PIVOT_SIZE = 2048;
    UConverter *from_;
    UConverter *to_;
    UChar pivot_[PIVOT_SIZE];
    UChar *pivot_source_;
    UChar *pivot_target_;
    bool first_;
};

} // namespace bench
