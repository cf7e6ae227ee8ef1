#pragma once
// The fixed math operations on whole channel buffers, as the FFT stage derives its math
// sources: 6-9 negation, 10 sum, 11 difference, 12 product, 13 quotient, 14 power (binary,
// A with B), 15 square root, 16 absolute value, 17 sine, 18 cosine, 19 tangent (of A).
namespace Tessaryn {

// Writes count values into out. False when the id is not 6-19 or a needed input is null.
bool ComputeFixedMathChannel(int count, float* out, const float* a, const float* b, int id);

} // namespace Tessaryn
