// One gconv step backed by the engine. glibc shares a step object between every descriptor
// of a chain and gives each descriptor only an 8-byte state per step, so a call rebuilds
// the engine's state on the stack from that word, converts, and packs the state back.
//
// A step that is not the last one hands its output to the next step, as glibc's own
// modules do: when the next step takes only part of it, the round is converted again into
// exactly that part, so that the input stops where the next step stopped. When that point
// falls inside what one character became (a hex escape, a transliteration), the character
// is taken whole and the rest of its output waits in this step's buffer for the next call.
#include "gconv/bridge.h"

#include "gconv/internal_source.h"
#include "gconv/names.h"
#include "gconv/packed_state.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>

namespace icv_gconv {

namespace {

constexpr char INTERNAL[] = "INTERNAL";
constexpr char UTF8[] = "ISO-10646/UTF8/";
constexpr size_t FAILED = static_cast<size_t>(-1);

// What the step object carries for us, the same for every descriptor of the chain.
struct step_record {
    uint32_t flags = 0;
    // The engine opened once for the step: encodings, wide sides, transliteration plug-in.
    generic_iconv_state opened{};
    // The next step's conversion function, once looked up.
    std::atomic<__gconv_fct> next{nullptr};
};

// glibc keeps the conversion function of a loaded module only in a mangled form; the
// loader gives the function itself.
__gconv_fct next_function(step_record &rec, const __gconv_step *next) {
    if (next->__shlib_handle == nullptr)
        return next->__fct;
    __gconv_fct f = rec.next.load(std::memory_order_acquire);
    if (f != nullptr || next->__modname == nullptr)
        return f;
    void *handle = dlopen(next->__modname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr)
        return nullptr;
    f = reinterpret_cast<__gconv_fct>(dlsym(handle, "gconv"));
    dlclose(handle);
    rec.next.store(f, std::memory_order_release);
    return f;
}

int status_of(int err) {
    switch (err) {
    case E2BIG:
        return __GCONV_FULL_OUTPUT;
    case EILSEQ:
        return __GCONV_ILLEGAL_INPUT;
    case EINVAL:
        return __GCONV_INCOMPLETE_INPUT;
    default:
        return __GCONV_INTERNAL_ERROR;
    }
}

// One call of a step, with everything its parts share.
struct step_call {
    const direction &d;
    step_record &rec;
    __gconv_step *step;
    __gconv_step_data *data;
    __gconv_fct next;
    size_t *irreversible;
    int consume_incomplete;
    uint32_t flags;

    bool last() const { return next == nullptr; }

    void prepare(packed_state p, engine_state &e) const {
        e.st = rec.opened;
        e.st.flags = flags;
        unpack(p, e);
    }

    // The engine converts [*in, inend) into [*out, outend) from the state p, which then
    // holds the state after. *non_id gets the engine's count on success.
    int run(packed_state &p, const unsigned char **in, const unsigned char *inend,
            unsigned char **out, unsigned char *outend, size_t *non_id) const {
        engine_state e{};
        prepare(p, e);
        char *ip = reinterpret_cast<char *>(const_cast<unsigned char *>(*in));
        size_t in_left = static_cast<size_t>(inend - *in);
        char *op = reinterpret_cast<char *>(*out);
        size_t out_left = static_cast<size_t>(outend - *out);
        const size_t r = d.convert(&e.st, &ip, &in_left, &op, &out_left);
        *in = reinterpret_cast<const unsigned char *>(ip);
        *out = reinterpret_cast<unsigned char *>(op);
        if (!pack(e, p))
            return __GCONV_INTERNAL_ERROR;
        if (r == FAILED)
            return status_of(e.st._errno);
        *non_id = r;
        return __GCONV_EMPTY_INPUT;
    }

    // The engine's flush: what it holds, then the return to the initial shift state.
    int flush_engine(packed_state &p, unsigned char **out, unsigned char *outend) const {
        engine_state e{};
        prepare(p, e);
        char *op = reinterpret_cast<char *>(*out);
        size_t out_left = static_cast<size_t>(outend - *out);
        const size_t r = d.convert(&e.st, nullptr, nullptr, &op, &out_left);
        *out = reinterpret_cast<unsigned char *>(op);
        const size_t pending = p.pending();
        if (r == FAILED) {
            if (!pack(e, p))
                return __GCONV_INTERNAL_ERROR;
            return status_of(e.st._errno);
        }
        p = packed_state{};
        p.set_pending(pending);
        return __GCONV_OK;
    }

    // glibc's modules count characters converted irreversibly, the engine input bytes; the
    // characters are counted again from the input when the engine reports any.
    size_t unrepresentable(packed_state start, const unsigned char *from,
                           const unsigned char *to) const {
        engine_state e{};
        prepare(start, e);
        generic_iconv_state &st = e.st;
        size_t count = 0;
        while (from < to) {
            st._errno = 0;
            uint32_t inc = NO_CHAR_INC;
            const size_t left = static_cast<size_t>(to - from);
            const int n = st.from_wchar ? d.from->read_wchar(&st, from, left, &inc)
                                        : d.from->read_char(&st, from, left, &inc);
            if (n <= 0)
                break;
            from += n;
            if (st._errno != 0 || inc == NO_CHAR_INC)
                continue;
            uint32_t ucs4[8];
            size_t ucs4_len = 0;
            uint32_t target[8];
            if (d.from->inc_to_ucs4(ucs4, &ucs4_len, inc) > 0 &&
                d.to->ucs4_to_inc(target, ucs4, ucs4_len) <= 0)
                ++count;
        }
        return count;
    }

    // Hands the output that waits in this step's buffer to the next step; what it leaves
    // stays at the start of the buffer.
    int hand_on_pending(packed_state &p) const {
        const size_t n = p.pending();
        if (n == 0)
            return __GCONV_EMPTY_INPUT;
        unsigned char *const buf = data->__outbuf;
        const unsigned char *from = buf;
        const int r =
            next(step + 1, data + 1, &from, buf + n, nullptr, irreversible, 0, consume_incomplete);
        const size_t left = static_cast<size_t>(buf + n - from);
        std::memmove(buf, from, left);
        p.set_pending(left);
        return r;
    }

    // The next step took this round's output only up to outerr: the round is converted
    // again from its start into exactly that much.
    int back_up(packed_state start, const unsigned char *round_in, const unsigned char **inptrp,
                const unsigned char *inend, const unsigned char *outerr, unsigned char *round_end,
                packed_state &p) const {
        unsigned char *const outstart = data->__outbuf;
        *inptrp = round_in;
        p = start;
        unsigned char *out = outstart;
        size_t non_id = 0;
        int r = run(p, inptrp, inend, &out, const_cast<unsigned char *>(outerr), &non_id);
        if (r == __GCONV_INTERNAL_ERROR || out == outerr)
            return r;
        // One character's output goes past outerr. Its first part is taken already, so the
        // character is taken whole: the least room it fits in is the length of its output.
        const packed_state before = p;
        const unsigned char *const at = *inptrp;
        size_t lo = 1;
        size_t hi = static_cast<size_t>(round_end - out);
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            packed_state q = before;
            const unsigned char *in = at;
            unsigned char *o = out;
            run(q, &in, inend, &o, out + mid, &non_id);
            if (o > out)
                hi = mid;
            else
                lo = mid + 1;
        }
        p = before;
        r = run(p, inptrp, inend, &out, out + lo, &non_id);
        const size_t rest = out > outerr ? static_cast<size_t>(out - outerr) : 0;
        if (r == __GCONV_INTERNAL_ERROR || rest > MAX_PENDING)
            return __GCONV_INTERNAL_ERROR;
        std::memmove(outstart, outerr, rest);
        p.set_pending(rest);
        return __GCONV_OK;
    }

    int convert_last(const unsigned char **inptrp, const unsigned char *inend) const {
        packed_state p = load(data->__statep);
        const packed_state start = p;
        const unsigned char *const in0 = *inptrp;
        unsigned char *out = data->__outbuf;
        size_t non_id = 0;
        const int status = run(p, inptrp, inend, &out, data->__outbufend, &non_id);
        store(data->__statep, p);
        ++data->__invocation_counter;
        data->__outbuf = out;
        if (non_id != 0)
            *irreversible += unrepresentable(start, in0, *inptrp);
        return status;
    }

    int convert_on(const unsigned char **inptrp, const unsigned char *inend) const {
        packed_state p = load(data->__statep);
        int status = hand_on_pending(p);
        store(data->__statep, p);
        if (status != __GCONV_EMPTY_INPUT)
            return status;
        for (;;) {
            const packed_state start = p;
            const unsigned char *const round_in = *inptrp;
            unsigned char *out = data->__outbuf;
            size_t non_id = 0;
            status = run(p, inptrp, inend, &out, data->__outbufend, &non_id);
            ++data->__invocation_counter;
            if (status != __GCONV_INTERNAL_ERROR && out > data->__outbuf) {
                const unsigned char *outerr = data->__outbuf;
                const int result = next(step + 1, data + 1, &outerr, out, nullptr, irreversible, 0,
                                        consume_incomplete);
                if (result != __GCONV_EMPTY_INPUT) {
                    if (outerr != out) {
                        const int r = back_up(start, round_in, inptrp, inend, outerr, out, p);
                        if (r == __GCONV_INTERNAL_ERROR) {
                            store(data->__statep, p);
                            return r;
                        }
                    }
                    status = result;
                } else if (status == __GCONV_FULL_OUTPUT) {
                    status = __GCONV_OK;
                }
            }
            store(data->__statep, p);
            if (status != __GCONV_OK)
                return status;
        }
    }

    int flush() const {
        packed_state p = load(data->__statep);
        if (!last()) {
            const int r = hand_on_pending(p);
            store(data->__statep, p);
            if (r != __GCONV_EMPTY_INPUT)
                return r;
        }
        unsigned char *out = data->__outbuf;
        int status = flush_engine(p, &out, data->__outbufend);
        store(data->__statep, p);
        if (status != __GCONV_OK)
            return status;
        if (last()) {
            data->__outbuf = out;
            return __GCONV_OK;
        }
        p.set_pending(static_cast<size_t>(out - data->__outbuf));
        status = hand_on_pending(p);
        store(data->__statep, p);
        if (status != __GCONV_EMPTY_INPUT)
            return status;
        return next(step + 1, data + 1, nullptr, nullptr, nullptr, irreversible, 1,
                    consume_incomplete);
    }

    int reset() const {
        store(data->__statep, packed_state{});
        if (last())
            return __GCONV_OK;
        return next(step + 1, data + 1, nullptr, nullptr, nullptr, irreversible, 2,
                    consume_incomplete);
    }

    // Called by another step's error handling to convert into its buffer: one run, nothing
    // handed on.
    int convert_into(const unsigned char **inptrp, const unsigned char *inend,
                     unsigned char **outbufstart) const {
        packed_state p = load(data->__statep);
        size_t non_id = 0;
        const int status = run(p, inptrp, inend, outbufstart, data->__outbufend, &non_id);
        store(data->__statep, p);
        return status;
    }
};

step_record *record_of(const __gconv_step *step) {
    return static_cast<step_record *>(__atomic_load_n(&step->__data, __ATOMIC_ACQUIRE));
}

uint32_t flags_of(const step_record &rec, const __gconv_step_data *data) {
    uint32_t flags = rec.flags;
    if (data->__flags & __GCONV_IGNORE_ERRORS)
        flags |= ILLEGAL_DISCARD | NON_ID_DISCARD;
    if (data->__flags & __GCONV_TRANSLIT)
        flags |= NON_ID_TRANSLITERATE;
    return flags;
}

} // namespace

int init(const direction &d, __gconv_step *step) {
    const char *ours = d.names_are_target ? step->__to_name : step->__from_name;
    const char *other = d.names_are_target ? step->__from_name : step->__to_name;
    const named_behaviour *name = find_behaviour(*d.names, ours);
    const bool wide = std::strcmp(other, INTERNAL) == 0;
    if (name == nullptr || (!wide && std::strcmp(other, UTF8) != 0))
        return __GCONV_NOCONV;
    // A restored byte is a byte of the output, which a stream of INTERNAL characters cannot
    // carry.
    const uint32_t restore = ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX;
    if (wide && !d.names_are_target && (name->flags & restore) != 0)
        return __GCONV_NOCONV;

    void *memory = std::calloc(1, sizeof(step_record));
    if (memory == nullptr)
        return __GCONV_NOMEM;
    step_record *rec = new (memory) step_record;
    rec->flags = name->flags;
    rec->opened.from_wchar = wide && d.names_are_target;
    rec->opened.to_wchar = wide && !d.names_are_target;
    // INTERNAL is read as UTF-8's wide form, with escapes of the UTF-8 bytes.
    rec->opened.from_enc = rec->opened.from_wchar ? internal_source() : d.from;
    rec->opened.to_enc = d.to;
    if (!_generic_iconv_open(&rec->opened)) {
        _generic_iconv_close(&rec->opened);
        rec->~step_record();
        std::free(memory);
        return __GCONV_NOMEM;
    }
    // glibc hands the step to other threads under a lock of its own, which a thread checker
    // does not see; the release says it to the checker too.
    __atomic_store_n(&step->__data, static_cast<void *>(rec), __ATOMIC_RELEASE);

    // Bytes of one character: UTF-8 one to six, INTERNAL four, ours one to the encoding's
    // most.
    const int unicode_min = wide ? 4 : 1;
    const int unicode_max = wide ? 4 : 6;
    const int ours_max = d.names->max_bytes;
    step->__min_needed_from = d.names_are_target ? unicode_min : 1;
    step->__max_needed_from = d.names_are_target ? unicode_max : ours_max;
    step->__min_needed_to = d.names_are_target ? 1 : unicode_min;
    step->__max_needed_to = d.names_are_target ? ours_max : unicode_max;
    // Whether our encoding has shift states, as glibc's own modules say it.
    const encoding_desc *ours_desc = d.names_are_target ? d.to : d.from;
    step->__stateful = ours_desc->reset_shift_state != nullptr;
    return __GCONV_OK;
}

void end(__gconv_step *step) {
    step_record *rec = record_of(step);
    if (rec == nullptr)
        return;
    _generic_iconv_close(&rec->opened);
    rec->~step_record();
    std::free(rec);
    step->__data = nullptr;
}

int convert(const direction &d, __gconv_step *step, __gconv_step_data *data,
            const unsigned char **inptrp, const unsigned char *inend, unsigned char **outbufstart,
            size_t *irreversible, int do_flush, int consume_incomplete) {
    step_record &rec = *record_of(step);
    __gconv_fct next = nullptr;
    if ((data->__flags & __GCONV_IS_LAST) == 0) {
        next = next_function(rec, step + 1);
        if (next == nullptr)
            return __GCONV_INTERNAL_ERROR;
    }
    // glibc's modules leave errno alone; the engine sets it.
    const int saved_errno = errno;
    const step_call call{
        d, rec, step, data, next, irreversible, consume_incomplete, flags_of(rec, data)};
    int status;
    if (do_flush == 1)
        status = call.flush();
    else if (do_flush != 0)
        status = call.reset();
    else if (outbufstart != nullptr)
        status = call.convert_into(inptrp, inend, outbufstart);
    else if (call.last())
        status = call.convert_last(inptrp, inend);
    else
        status = call.convert_on(inptrp, inend);
    errno = saved_errno;
    return status;
}

} // namespace icv_gconv
