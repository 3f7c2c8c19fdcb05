// A conversion module over the engine tests' toy encodings, built from the same entry
// points and engine as the real modules, whose opening can be made to fail: the private
// state of either encoding then cannot be created.
#include "engine/toy_encoding.h"
#include "generic_iconv/iconv_common_impl.h"

extern const icv_module_def icv_module = {&toy_source_desc, &toy_target_desc, nullptr, nullptr};

// Nonzero: the source's or the target's init_udata fails from the next open on.
extern "C" GI_EXPORT void toy_module_fail_init(int source, int target) {
    toy_source_counters.fail_init = source;
    toy_target_counters.fail_init = target;
}
