/* Converts the UTF-8 text given as its argument to ISO-2022-KR with the icv library and
 * writes the result to the standard output:
 *
 *     convert_string '안녕하세요, world' | cat -v
 *
 * The output goes through a small buffer, as a program streaming a long text would use
 * one: each time the buffer is full (E2BIG) it is written out and the conversion goes on
 * where it stopped. A last call without input ends the text in the initial shift state. */
#include <errno.h>
#include <icv/icv.h>
#include <stdio.h>
#include <string.h>

struct output {
    char bytes[16];
    char *end;   /* the end of what the conversion has written */
    size_t room; /* the bytes still free after it */
};

/* Writes out what the buffer holds and empties it. */
static int write_out(struct output *o) {
    const size_t used = (size_t)(o->end - o->bytes);
    if (fwrite(o->bytes, 1, used, stdout) != used || fflush(stdout) != 0) {
        perror("convert_string: standard output");
        return -1;
    }
    o->end = o->bytes;
    o->room = sizeof o->bytes;
    return 0;
}

/* Converts all of the input (none, with in == NULL: then the module ends the text in its
 * initial shift state), writing out the buffer whenever it fills. 0 on success, -1 when the
 * input cannot be converted (errno tells why), -2 when the output cannot be written. */
static int convert(icv_conv *cd, char **in, size_t *inleft, struct output *o) {
    while (icv_convert(cd, in, inleft, &o->end, &o->room) == ICV_FAILED) {
        if (errno != E2BIG)
            return -1;
        if (write_out(o) != 0)
            return -2;
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: convert_string TEXT\n");
        return 2;
    }
    icv_conv *cd = icv_open("ISO-2022-KR", "UTF-8", 0);
    if (cd == NULL) {
        fprintf(stderr, "convert_string: %s\n", icv_last_error());
        return 1;
    }
    struct output o;
    o.end = o.bytes;
    o.room = sizeof o.bytes;
    char *in = argv[1];
    size_t inleft = strlen(in);
    int result = convert(cd, &in, &inleft, &o);
    if (result == 0)
        result = convert(cd, NULL, NULL, &o);
    if (result == -1)
        /* EILSEQ: the bytes at `in` are not UTF-8; EINVAL: the text ends inside a character. */
        fprintf(stderr, "convert_string: %s at byte %zu\n", strerror(errno),
                (size_t)(in - argv[1]));
    /* What was converted is written out also when the rest could not be. */
    if (result != -2 && write_out(&o) != 0)
        result = -2;
    icv_close(cd);
    return result == 0 ? 0 : 1;
}
