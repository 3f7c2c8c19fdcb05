/* Converts one Hangul syllable with the installed framework and module and prints the
 * bytes in hex. */
#include <icv/icv.h>
#include <stdio.h>

int main(void) {
    char input[] = "\xEA\xB0\x80";
    char output[16];
    char *in = input;
    size_t inleft = sizeof input - 1;
    char *out = output;
    size_t outleft = sizeof output;
    icv_conv *cd = icv_open("ISO-2022-KR", "UTF-8", 0);
    if (cd == NULL) {
        fprintf(stderr, "consumer: %s\n", icv_last_error());
        return 1;
    }
    if (icv_convert(cd, &in, &inleft, &out, &outleft) == ICV_FAILED ||
        icv_convert(cd, NULL, NULL, &out, &outleft) == ICV_FAILED) {
        perror("consumer");
        return 1;
    }
    icv_close(cd);
    for (const char *p = output; p < out; ++p)
        printf("%02X", (unsigned char)*p);
    printf("\n");
    return 0;
}
