// Shared helpers of the matrix library tests: failure reports turned into exceptions, matrix builders.
#pragma once

#include "sml/SMLXMatrix.h"
#include "sml/SMLXReport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

struct SMLXFailure {
    std::string expression;
};

inline void ThrowOnFailure(const char* expression, const char*, int) {
    throw SMLXFailure{expression};
}

// Every test starts with no shape temporaries counted and with failures thrown as SMLXFailure.
class SMLXTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SMLXSetAssertHandler(&ThrowOnFailure);
        subExpressionsCount = 0;
    }
    void TearDown() override {
        SMLXSetAssertHandler(previous_);
        subExpressionsCount = 0;
    }

private:
    SMLXAssertHandler previous_ = nullptr;
};

// The expression text of the failure that the statement reports, or "" when it reports none.
template <class F>
std::string FailureOf(F&& statement) {
    try {
        statement();
    } catch (const SMLXFailure& failure) {
        return failure.expression;
    }
    return "";
}

inline void SetRows(SMLXMatrix& M, int rows, int cols, std::initializer_list<float> values) {
    M.Resize(static_cast<int16_t>(rows), static_cast<int16_t>(cols));
    int i = 0;
    for (float v : values) {
        M.data[i++] = v;
    }
}

inline std::vector<float> Elements(const SMLXMatrix& M) {
    return std::vector<float>(M.data, M.data + M.nr * M.nc);
}

inline uint32_t Bits(float x) {
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

inline float FromBits(uint32_t u) {
    float x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}
