// Floating-point results compared up to the rounding of a few operations: equal, or within four
// representable values of each other.
#pragma once

#include <QByteArray>
#include <QTest>

#include <cmath>

template <class F>
bool AlmostEqual(F actual, F expected) {
    for (int step = 0; step < 4 && actual != expected; ++step)
        actual = std::nextafter(actual, expected);
    return actual == expected;
}

template <class F>
QByteArray AlmostEqualFailure(F actual, F expected) {
    return "Actual " + QByteArray::number(actual, 'g', 17) + ", expected " +
           QByteArray::number(expected, 'g', 17);
}

// QCOMPARE for floating-point values of one type that may differ in their last bits (QCOMPARE's own
// comparison of them allows a relative difference of 1e-5 for float and 1e-12 for double).
#define QCOMPARE_ALMOST(actual, expected)                                                                    \
    QVERIFY2(AlmostEqual(actual, expected), AlmostEqualFailure(actual, expected).constData())
