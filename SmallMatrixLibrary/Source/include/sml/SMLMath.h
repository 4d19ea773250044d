#pragma once

// Scalar float functions of the small matrix library.

// Approximately 1 / sqrt(x) for positive normal floats: an integer estimate refined by three Newton
// steps. The result is returned in extended precision; callers round it where they store it.
long double InverseSqrt(float x);

// 0 for 0, otherwise x * InverseSqrt(x) rounded to float. Meant for x >= 0.
float SMLSqrt(float x);

float SMLAbs(float x);
float SMLSin(float x);
float SMLCos(float x);
