// The ColorCode ranges of the hardware back-ends.
#include "d3d/hw/codes.h"

#include <climits>

#include "d3d/hw/screen16.h"
#include "main/app/debuglog.h"

namespace {

// index = sign x code + base within [first, last].
struct CodeRange {
    int32_t first, last;
    HwCodeKind kind;
    int32_t sign, base;
};

// The rows do not overlap, so their order does not matter. Code -1034 falls in the last row and
// gives 1034 - 1029 = entry 5.
const CodeRange CODE_RANGES[] = {
    {0, INT32_MAX, HW_CODE_MATERIAL, 1, 0},
    {-1010, -990, HW_CODE_SKY, -1, 0},
    {-1027, -1024, HW_CODE_TRANSLUCENT, -1, -1024},
    {INT32_MIN, -1029, HW_CODE_TRANSLUCENT, -1, -1029},
};

}  // namespace

HwCode read_colour_code(int32_t code) {
    // Negated in 64 bits because INT32_MIN has no positive 32-bit counterpart. Code -1034 gives
    // 1034 & 0xFF = 10.
    int32_t flat = int32_t(uint32_t(-int64_t(code)) & 0xFF);
    for (const CodeRange& r : CODE_RANGES) {
        if (code < r.first || code > r.last) continue;
        int64_t index = int64_t(r.sign) * code + r.base;
        if (r.kind == HW_CODE_TRANSLUCENT && index >= TRANSLUCENT_COLOURS) {
            static bool reported;
            if (!reported) log_debug_errorf("Translucent colour code %d beyond the %d colours", code, TRANSLUCENT_COLOURS);
            reported = true;
            // Leaves the loop for the flat result, so a translucent index handed out always lies
            // inside the table.
            break;
        }
        if (r.kind == HW_CODE_SKY) index = flat;
        return HwCode{r.kind, int32_t(index), flat};
    }
    return HwCode{HW_CODE_FLAT, flat, flat};
}
