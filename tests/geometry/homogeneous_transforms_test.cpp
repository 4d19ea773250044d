#include "geometry/HomogeneousTransforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

std::string Printed(void (*print)(const double*, std::FILE*), const double* m) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    print(m, out);
    std::fclose(out);
    std::string result(text, size);
    std::free(text);
    return result;
}

} // namespace

TEST(HomogeneousTransforms, ArrayAndNewmatFormsAgree) {
    struct Case {
        const char* name;
        NEWMAT::Matrix matrix;
        double array[16];
    };
    Case cases[] = {
        {"rotation", MatRotation(0.7, 1.0, -2.0, 0.5), {}},
        {"translation", MatTranslation(1.0, -2.0, 3.0), {}},
        {"scale", MatScale(2.0, 3.0, 0.5), {}},
        {"axis exchange", MatAxisExchange(), {}},
    };
    M4x4Rotation(0.7, 1.0, -2.0, 0.5, cases[0].array);
    M4x4Translation(1.0, -2.0, 3.0, cases[1].array);
    M4x4Scale(2.0, 3.0, 0.5, cases[2].array);
    M4x4AxisExchange(cases[3].array);
    for (const Case& c : cases) {
        ASSERT_EQ(c.matrix.Nrows(), 4);
        ASSERT_EQ(c.matrix.Ncols(), 4);
        double copied[16];
        MatToM4x4(c.matrix, copied);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(copied[i], c.array[i]) << c.name << " element " << i;
        }
        const NEWMAT::Matrix back = M4x4ToMat(c.array);
        EXPECT_EQ((back - c.matrix).MaximumAbsoluteValue(), 0.0) << c.name;
        double gl[16], roundTrip[16];
        M4x4ToOpenGL(c.array, gl);
        EXPECT_EQ(gl[12], c.array[3]) << c.name; // translation x sits at gl[12]
        OpenGLToM4x4(gl, roundTrip);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(roundTrip[i], c.array[i]) << c.name;
        }
    }
}

TEST(HomogeneousTransforms, TransformsActOnPoints) {
    struct Case {
        const char* name;
        NEWMAT::Matrix matrix;
        double point[3];
        double expected[3];
    };
    const Case cases[] = {
        {"quarter turn about z", MatRotation(M_PI / 2, 0, 0, 3), {1, 0, 5}, {0, 1, 5}},
        {"rotation keeps its axis", MatRotation(1.3, 1, 1, 1), {2, 2, 2}, {2, 2, 2}},
        {"translation", MatTranslation(1, -2, 3), {1, 1, 1}, {2, -1, 4}},
        {"scale", MatScale(2, 3, 0.5), {1, 1, 4}, {2, 3, 2}},
        {"axis exchange", MatAxisExchange(), {1, 2, 3}, {1.5, 3.5, 2.5}},
    };
    for (const Case& c : cases) {
        double out[3];
        MatTransformPoint(c.matrix, c.point, out);
        double array[16];
        MatToM4x4(c.matrix, array);
        double viaArray[3] = {c.point[0], c.point[1], c.point[2]};
        M4x4TransformPoint(array, viaArray, viaArray);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(out[i], c.expected[i], 1e-12) << c.name;
            EXPECT_EQ(viaArray[i], out[i]) << c.name;
        }
    }
    // Division by w only when w is neither 0 nor 1.
    double projective[16];
    M4x4Identity(projective);
    projective[15] = 2.0;
    const double p[3] = {2, 4, 6};
    double out[3];
    M4x4TransformPoint(projective, p, out);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[2], 3.0);
    projective[15] = 0.0;
    M4x4TransformPoint(projective, p, out);
    EXPECT_EQ(out[1], 4.0);
}

TEST(HomogeneousTransforms, ProductsMatchNewmat) {
    const NEWMAT::Matrix a = MatRotation(0.4, 0, 1, 1) * MatTranslation(1, 2, 3);
    const NEWMAT::Matrix b = MatScale(2, 1, 3) * MatAxisExchange();
    double aa[16], bb[16], product[16];
    MatToM4x4(a, aa);
    MatToM4x4(b, bb);
    M4x4Multiply(aa, bb, product);
    const NEWMAT::Matrix expected = a * b;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(product[4 * r + c], expected(r + 1, c + 1), 1e-12);
        }
    }
    M4x4Multiply(aa, bb, aa); // into an operand
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(aa[i], product[i]);
    }
    double v[4] = {1, 2, 3, 1};
    NEWMAT::ColumnVector column(4);
    column << 1 << 2 << 3 << 1;
    const NEWMAT::ColumnVector expectedV = b * column;
    M4x4TimesVector(bb, v, v);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(v[i], expectedV(i + 1), 1e-12);
    }
}

TEST(HomogeneousTransforms, PrintersNameTheirForm) {
    double m[16];
    M4x4Translation(7, 8, 9, m);
    const std::string array = Printed(PrintM4x4, m);
    EXPECT_EQ(array.rfind("M4x4 matrix:\n", 0), 0u);
    EXPECT_NE(array.find("7.000000"), std::string::npos);
    EXPECT_EQ(Printed(PrintOpenGL, m).rfind("OpenGL matrix:\n", 0), 0u);
    // The OpenGL printer shows the same matrix, read column-major.
    double gl[16];
    M4x4ToOpenGL(m, gl);
    EXPECT_EQ(Printed(PrintOpenGL, gl).substr(15), array.substr(13));

    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    PrintMatrix(M4x4ToMat(m), out);
    std::fclose(out);
    const std::string matrix(text, size);
    std::free(text);
    EXPECT_EQ(matrix.substr(0, 15), "Matrix matrix:\n");
    EXPECT_EQ(matrix.substr(15), array.substr(13));
}

TEST(HomogeneousTransforms, RowVectorFunctions) {
    NEWMAT::RowVector v3(3);
    v3 << 3 << 0 << 4;
    EXPECT_EQ(rvLength(v3), 5.0);
    rvUnitize(v3);
    EXPECT_DOUBLE_EQ(v3(1), 0.6);
    EXPECT_DOUBLE_EQ(v3(3), 0.8);

    NEWMAT::RowVector v4(4);
    v4 << 0 << 6 << 8 << 2;
    EXPECT_EQ(rvLength(v4), 10.0);
    rvNormalize(v4);
    EXPECT_EQ(v4(2), 3.0);
    EXPECT_EQ(v4(4), 1.0);
    rvUnitize(v4);
    EXPECT_DOUBLE_EQ(v4(2), 0.6);
    EXPECT_EQ(v4(4), 1.0);

    NEWMAT::RowVector v2(2);
    v2 << 1 << 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(rvLength(v2), 0.0);
    rvNormalize(v2);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("rvLength: the row vector does not have\n"), std::string::npos);
    EXPECT_NE(printed.find("rvNormalize: the row vector does not have\n"), std::string::npos);
    EXPECT_EQ(v2(1), 1.0);
}
