// The conversion module ISO-2022-KR to EUC-KR: both carry KS X 1001, so the engine takes
// each character from code to code through the direct converter, with the results, errors
// and flags of the road through UTF-8.
#include "encodings/EUC-KR.h"
#include "encodings/ISO2022-KR.h"
#include "generic_iconv/iconv_common_impl.h"
#include "modules/ksx1001_direct.h"
#include "modules/ksx1001_direct_fast.h"

extern const icv_module_def icv_module = {&iso2022kr_desc, &euckr_desc,
                                          &iso2022kr_to_euckr_fast::convert,
                                          &ksx1001_direct::iso2022kr_to_euckr};
