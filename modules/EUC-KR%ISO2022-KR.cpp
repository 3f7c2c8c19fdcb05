// The conversion module EUC-KR to ISO-2022-KR: ISO-2022-KR to EUC-KR the other way round,
// from code to code through the direct converter.
#include "encodings/EUC-KR.h"
#include "encodings/ISO2022-KR.h"
#include "generic_iconv/iconv_common_impl.h"
#include "modules/ksx1001_direct.h"
#include "modules/ksx1001_direct_fast.h"

extern const icv_module_def icv_module = {&euckr_desc, &iso2022kr_desc,
                                          &euckr_to_iso2022kr_fast::convert,
                                          &ksx1001_direct::euckr_to_iso2022kr};
