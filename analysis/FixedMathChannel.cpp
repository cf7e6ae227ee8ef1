/*
 * Dispatches an operation id to one whole-array routine over the caller's buffers and reports
 * whether the id was known and its inputs present.
 */
#include "analysis/FixedMathChannel.h"

#include "core/DisplayReduction.h"

namespace Tessaryn {

bool ComputeFixedMathChannel(int count, float* out, const float* a, const float* b, int id)
{
    // Ids outside 10-14 ignore b, so null is accepted there; an unknown id is refused by the
    // switch.
    const bool binary = id >= 10 && id <= 14;
    if (out == nullptr || a == nullptr || (binary && b == nullptr)) {
        return false;
    }
    switch (id) {
    case 6:
    case 7:
    case 8:
    case 9:
        ArrayNegate(count, out, a);
        break;
    case 10:
        ArrayAdd(a, b, out, count);
        break;
    case 11:
        ArraySubtract(a, b, out, count);
        break;
    case 12:
        ArrayMultiply(a, b, out, count);
        break;
    case 13:
        // Quotient and power take b before a, unlike the three operations above.
        ArrayDivide(count, b, out, a);
        break;
    case 14:
        ArrayPower(count, out, b, a);
        break;
    case 15:
        ArraySqrt(count, a, out);
        break;
    case 16:
        ArrayAbs(count, out, a);
        break;
    case 17:
        ArraySin(count, a, out);
        break;
    case 18:
        ArrayCos(count, a, out);
        break;
    case 19:
        ArrayTan(count, a, out);
        break;
    default:
        return false;
    }
    return true;
}

} // namespace Tessaryn
