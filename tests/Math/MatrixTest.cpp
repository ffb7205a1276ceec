/*
 * Tests the 3x3 matrix types Con3x3f and Mat33: row-major storage, transpose, determinant, MMulM
 * products and conversions to and from quaternions. Mat33::Rotation takes its angles as y, x, z
 * and must equal, bit for bit, RotationZ(z) times RotationY(y) times RotationX(x).
 * RebuildLikeTheReaders combines single-axis matrices in that same order. SplitLikeTheSceneWriter
 * pulls x, y and z angles back out of a matrix, and the round trip through the split and the
 * rebuild must reproduce the matrix, including exactly at gimbal lock. SampleRotations and
 * SampleAngles supply the inputs shared by several tests.
 */
#include "MathTestHelpers.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace MathTest
{
namespace
{

const float Pi = TMath::Pi;

// The rotation a scene's node transform is written with: three angles about x, y and z, split
// off the matrix exactly as the scene writer does it.
struct TAngles
{
    // Angles are in radians, each about the axis its field names. Mat33::Rotation, by contrast,
    // takes them in y, x, z order.
    float x;
    float y;
    float z;
};

TAngles SplitLikeTheSceneWriter(const Con3x3f& r)
{
    const float* m = r.m;
    TAngles a{};
    // For R = Rz(z) Ry(y) Rx(x), entry m[6] is -sin y, m[7] and m[8] are cos y times sin x and cos
    // x, and m[3] and m[0] are cos y times sin z and cos z. ASin clamps, so a rounded m[6] just
    // past one still gives exactly plus or minus HalfPi and reaches the branches below.
    a.y = TMath::ASin(-m[6]);
    // Away from the poles cos y is positive, so the two-argument arctangents recover x and z with
    // their correct signs.
    if (a.y < 1.5707964f && a.y > -1.5707964f)
    {
        a.x = TMath::ATan(m[7], m[8]);
        a.z = TMath::ATan(m[3], m[0]);
    }
    else if (a.y >= 1.5707964f)
    {
        // At y = +HalfPi the first row holds sin(x - z) and cos(x - z), so only the difference is
        // determined. Here x is set to zero and z becomes z minus x, which gives the same matrix.
        a.x = 0.0f;
        a.z = -TMath::ATan(m[1], m[2]);
    }
    else
    {
        // At y = -HalfPi the first row holds -sin(x + z) and -cos(x + z), so only the sum counts.
        // Negating both entries recovers x + z, which goes into z with x at zero.
        a.x = 0.0f;
        a.z = TMath::ATan(-m[1], -m[2]);
    }
    return a;
}

// The rebuild of the scene and skeleton readers: one single-axis matrix per angle, combined
// with MMulM, left factor first.
Con3x3f RebuildLikeTheReaders(const TAngles& a)
{
    // Rotation takes the y angle first, so f1 is Rz(z), f2 is Ry(y) and f3 is Rx(x). Their product
    // applies the x turn to a column vector first.
    const Mat33 f1 = Mat33::Rotation(0, 0, a.z);
    const Mat33 f2 = Mat33::Rotation(a.y, 0, 0);
    const Mat33 f3 = Mat33::Rotation(0, a.x, 0);
    Con3x3f t;
    // Two MMulM steps through a temporary fix the rounding order as (Rz Ry) Rx, which the
    // bit-exact tests compare against.
    ETAssign::MMulM(t, f1, f2);
    Con3x3f r;
    ETAssign::MMulM(r, t, f3);
    return r;
}

bool IsExactIdentity(const Con3x3f& m)
{
    const Con3x3f identity;
    for (int i = 0; i < 9; ++i)
    {
        // The signbit check is needed because -0.0f compares equal to 0.0f and would otherwise
        // pass.
        if (m.m[i] != identity.m[i] || std::signbit(m.m[i]))
        {
            return false;
        }
    }
    return true;
}

TEST(Con3x3fTest, DefaultIsIdentityAndEntriesAreStoredRowByRow)
{
    const Con3x3f identity;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            EXPECT_EQ(identity(row, column), row == column ? 1.0f : 0.0f);
        }
    }

    Con3x3f m(0, 1, 2, 3, 4, 5, 6, 7, 8);
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            EXPECT_EQ(m(row, column), static_cast<float>(row * 3 + column));
            // The call operator returns a reference into m, with entry (row, column) at index row
            // * 3 + column.
            EXPECT_EQ(&m(row, column), &m.m[row * 3 + column]);
        }
    }

    Con3x3f copy;
    m.AssignTo(copy);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(copy.m[i], m.m[i]);
    }
}

TEST(Con3x3fTest, TransposedAndDeterminant)
{
    // The determinant by cofactors is 1(50 - 48) - 2(40 - 42) + 3(32 - 35) = 2 + 4 - 9 = -3. The
    // 10 in the corner keeps the matrix from being singular.
    const Con3x3f m(1, 2, 3, 4, 5, 6, 7, 8, 10);
    EXPECT_TRUE(MatrixNear(m.Transposed(), Con3x3f(1, 4, 7, 2, 5, 8, 3, 6, 10), 0.0f));
    EXPECT_FLOAT_EQ(m.Determinant(), -3.0f);
    EXPECT_FLOAT_EQ(Con3x3f(2, 0, 0, 0, 3, 0, 0, 0, 4).Determinant(), 24.0f);
    // Swapping two rows flips the sign.
    EXPECT_FLOAT_EQ(Con3x3f(0, 1, 0, 1, 0, 0, 0, 0, 1).Determinant(), -1.0f);
}

TEST(Con3x3fTest, MMulMComputesAThenB)
{
    const Con3x3f a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const Con3x3f b(2, 0, 1, -1, 3, 0, 0, 1, 4);
    // ab is a times b. For example, its first row is (1, 2, 3) times b, which gives (2 - 2 + 0, 0
    // + 6 + 3, 1 + 0 + 12) = (0, 9, 13).
    const Con3x3f ab(0, 9, 13, 3, 21, 28, 6, 33, 43);
    const Con3x3f ba(9, 12, 15, 11, 13, 15, 32, 37, 42);

    Con3x3f r;
    ETAssign::MMulM(r, a, b);
    EXPECT_TRUE(MatrixNear(r, ab, 0.0f));
    EXPECT_TRUE(MatrixNear(a * b, ab, 0.0f));
    ETAssign::MMulM(r, b, a);
    EXPECT_TRUE(MatrixNear(r, ba, 0.0f));

    // The destination may be one of the operands.
    Con3x3f left = a;
    ETAssign::MMulM(left, left, b);
    EXPECT_TRUE(MatrixNear(left, ab, 0.0f));
    Con3x3f right = b;
    ETAssign::MMulM(right, a, right);
    EXPECT_TRUE(MatrixNear(right, ab, 0.0f));

    // Each row times (1, 0, -1) is its first entry minus its third: 1 - 3, 4 - 6 and 7 - 9, each
    // -2.
    EXPECT_TRUE(VecNear(a * Vec3(1, 0, -1), Vec3(-2, -2, -2), 0.0f));
}

// Quaternions chosen to reach each of Shepperd's four branches, including exact and nearly
// exact half turns, where the largest candidate is not w.
std::vector<Quaternion> SampleRotations()
{
    // One of the normalized inputs has negative w, so the conversions must also cope with the sign
    // of a rotation that has w below zero.
    std::vector<Quaternion> rotations = {
        Quaternion(),
        Quaternion::FromAxisAngle(Vec3(1, 0, 0), Pi),
        Quaternion::FromAxisAngle(Vec3(0, 1, 0), Pi),
        Quaternion::FromAxisAngle(Vec3(0, 0, 1), Pi),
        Quaternion::FromAxisAngle(Vec3(1, 2, 3), Pi),
        Quaternion::FromAxisAngle(Vec3(-3, 1, 2), 3.1f),
        Quaternion::FromAxisAngle(Vec3(0.2f, -1, 0.1f), 3.0f),
        Quaternion::FromAxisAngle(Vec3(0.1f, 0.3f, -1), 2.9f),
        Quaternion::FromAxisAngle(Vec3(1, 1, 0), 0.001f),
        Quaternion::FromAxisAngle(Vec3(0, 1, 1), 1.2f),
        Normalize(Quaternion(0.3f, -0.5f, 0.2f, 0.7f)),
        Normalize(Quaternion(-0.9f, 0.1f, 0.3f, -0.2f)),
    };
    return rotations;
}

TEST(Con3x3fTest, FromQuaternionUsesTheActiveConvention)
{
    const Vec3 vectors[] = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(0.3f, -2, 1.5f)};
    for (const Quaternion& q : SampleRotations())
    {
        SCOPED_TRACE(::testing::PrintToString(q));
        const Con3x3f r = Con3x3f::FromQuaternion(q);
        // Each matrix must be a proper rotation, and r times v must equal q.Rotate(v). This ties
        // the matrix, acting on column vectors, to the same direction of turn as the quaternion.
        EXPECT_TRUE(IsProperRotation(r));
        for (const Vec3& v : vectors)
        {
            EXPECT_TRUE(VecNear(r * v, q.Rotate(v)));
        }
    }

    // Only the direction of the quaternion counts.
    EXPECT_TRUE(
        MatrixNear(Con3x3f::FromQuaternion(Quaternion(0, 0, 2, 2)), Mat33::Rotation(0, 0, Pi / 2)));
    // A zero quaternion has no direction. It must map to the exact identity, with no NaN and no
    // negative zeros.
    EXPECT_TRUE(IsExactIdentity(Con3x3f::FromQuaternion(Quaternion(0, 0, 0, 0))));
}

TEST(Con3x3fTest, ProductOfMatricesMatchesProductOfQuaternions)
{
    const std::vector<Quaternion> rotations = SampleRotations();
    // Each sample is paired with the next, so FromQuaternion must turn quaternion products into
    // matrix products in the same left-to-right order.
    for (std::size_t i = 0; i + 1 < rotations.size(); ++i)
    {
        const Quaternion& p = rotations[i];
        const Quaternion& q = rotations[i + 1];
        EXPECT_TRUE(MatrixNear(Con3x3f::FromQuaternion(p) * Con3x3f::FromQuaternion(q),
                               Con3x3f::FromQuaternion(p * q)));
    }
}

TEST(Con3x3fTest, ToQuaternionInvertsFromQuaternion)
{
    for (const Quaternion& q : SampleRotations())
    {
        SCOPED_TRACE(::testing::PrintToString(q));
        const Quaternion back = Con3x3f::FromQuaternion(q).ToQuaternion();
        EXPECT_TRUE(SameRotation(back, q));
        // ToQuaternion must return the representative with non-negative w, and it must be of unit
        // length.
        EXPECT_GE(back.w, 0.0f);
        EXPECT_NEAR(Dot(back, back), 1.0f, 1e-6f);
        EXPECT_TRUE(MatrixNear(Con3x3f::FromQuaternion(back), Con3x3f::FromQuaternion(q)));
    }

    // Near a half turn the axis must still come out accurately.
    const Vec3 axis = Normalize(Vec3(1, 2, 3));
    // w = 0 is an exact half turn, where one plus the trace is zero and w carries nothing about
    // the axis. The tighter 1e-6 tolerance checks that the axis still comes out accurately.
    const Quaternion halfTurn =
        Con3x3f::FromQuaternion(Quaternion(axis.x, axis.y, axis.z, 0)).ToQuaternion();
    EXPECT_TRUE(SameRotation(halfTurn, Quaternion(axis.x, axis.y, axis.z, 0), 1e-6f));
}

TEST(Mat33Test, EachPositionTurnsRightHandedAboutItsAxis)
{
    struct Case
    {
        std::string name;
        Mat33 rotation;
        Vec3 input;
        Vec3 expected;
    };
    const float q = Pi / 2;
    // First position: y axis; second: x axis; third: z axis.
    const Case cases[] = {
        {"y: z to x", Mat33::Rotation(q, 0, 0), Vec3(0, 0, 1), Vec3(1, 0, 0)},
        {"y: x to -z", Mat33::Rotation(q, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, -1)},
        {"y: y fixed", Mat33::Rotation(q, 0, 0), Vec3(0, 1, 0), Vec3(0, 1, 0)},
        {"x: y to z", Mat33::Rotation(0, q, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)},
        {"x: z to -y", Mat33::Rotation(0, q, 0), Vec3(0, 0, 1), Vec3(0, -1, 0)},
        {"x: x fixed", Mat33::Rotation(0, q, 0), Vec3(1, 0, 0), Vec3(1, 0, 0)},
        {"z: x to y", Mat33::Rotation(0, 0, q), Vec3(1, 0, 0), Vec3(0, 1, 0)},
        {"z: y to -x", Mat33::Rotation(0, 0, q), Vec3(0, 1, 0), Vec3(-1, 0, 0)},
        {"z: z fixed", Mat33::Rotation(0, 0, q), Vec3(0, 0, 1), Vec3(0, 0, 1)},
        {"-z: x to -y", Mat33::Rotation(0, 0, -q), Vec3(1, 0, 0), Vec3(0, -1, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(VecNear(c.rotation * c.input, c.expected));
    }
}

TEST(Mat33Test, SingleAxisRotationsHaveTheTextbookRows)
{
    const float angle = 0.3f;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // The rows are the standard right-handed single-axis matrices for column vectors. A tolerance
    // of 0 also requires the untouched entries to be exactly 0 and 1.
    EXPECT_TRUE(MatrixNear(Mat33::Rotation(0, angle, 0), Con3x3f(1, 0, 0, 0, c, -s, 0, s, c), 0));
    EXPECT_TRUE(MatrixNear(Mat33::Rotation(angle, 0, 0), Con3x3f(c, 0, s, 0, 1, 0, -s, 0, c), 0));
    EXPECT_TRUE(MatrixNear(Mat33::Rotation(0, 0, angle), Con3x3f(c, -s, 0, s, c, 0, 0, 0, 1), 0));
    // The named single-axis functions must give the same bits as Rotation with the other two
    // angles zero.
    EXPECT_TRUE(MatrixNear(Mat33::RotationX(angle), Mat33::Rotation(0, angle, 0), 0));
    EXPECT_TRUE(MatrixNear(Mat33::RotationY(angle), Mat33::Rotation(angle, 0, 0), 0));
    EXPECT_TRUE(MatrixNear(Mat33::RotationZ(angle), Mat33::Rotation(0, 0, angle), 0));
}

TEST(Mat33Test, ZeroAnglesGiveTheExactIdentity)
{
    // A negative zero would survive into written angles as "-0".
    EXPECT_TRUE(IsExactIdentity(Mat33::Rotation(0, 0, 0)));
    // sin(-0.0f) is -0.0f, so negative zero angles must not leak a negative zero into the
    // off-diagonal entries.
    EXPECT_TRUE(IsExactIdentity(Mat33::Rotation(-0.0f, -0.0f, -0.0f)));
    EXPECT_TRUE(IsExactIdentity(Mat33::RotationX(0)));
    EXPECT_TRUE(IsExactIdentity(Mat33::RotationY(0)));
    EXPECT_TRUE(IsExactIdentity(Mat33::RotationZ(0)));
    EXPECT_TRUE(IsExactIdentity(RebuildLikeTheReaders(TAngles{0, 0, 0})));
}

// The angles are written as {x, y, z}. Several have y at or near plus or minus HalfPi so the split
// reaches its gimbal-lock branches, and some lie close to plus or minus pi.
const TAngles SampleAngles[] = {
    {0.1f, 0.2f, 0.3f},         {-0.7f, 1.1f, 2.9f},    {3.0f, -1.4f, -3.0f},
    {1.0f, 0.0f, 0.0f},         {0.0f, -0.5f, 0.0f},    {0.0f, 0.0f, 2.0f},
    {2.5f, 1.5f, 0.4f},         {-3.1f, 0.05f, -0.05f}, {0.3f, 1.5707964f, 0.6f},
    {1.2f, -1.5707964f, -0.4f},
};

TEST(Mat33Test, RotationsAreProperForAnyAngles)
{
    for (const TAngles& a : SampleAngles)
    {
        SCOPED_TRACE(::testing::Message() << a.x << " " << a.y << " " << a.z);
        // Rotation takes y first, so the fields are passed in y, x, z order. The second call
        // scales the angles well beyond a full turn.
        EXPECT_TRUE(IsProperRotation(Mat33::Rotation(a.y, a.x, a.z)));
        EXPECT_TRUE(IsProperRotation(Mat33::Rotation(a.x * 7, a.y * 11, a.z * -5)));
    }
}

TEST(Mat33Test, SeveralAnglesTurnAboutXThenYThenZ)
{
    const Vec3 v(0.3f, -1.2f, 2.0f);
    for (const TAngles& a : SampleAngles)
    {
        SCOPED_TRACE(::testing::Message() << a.x << " " << a.y << " " << a.z);
        const Mat33 r = Mat33::Rotation(a.y, a.x, a.z);

        // Bit for bit what the readers build one factor at a time.
        const Con3x3f rebuilt = RebuildLikeTheReaders(a);
        for (int i = 0; i < 9; ++i)
        {
            // This demands exact equality rather than a tolerance, so Rotation must round
            // identically to the two-step MMulM product.
            EXPECT_EQ(r.m[i], rebuilt.m[i]) << "entry " << i;
        }

        const Quaternion qx = Quaternion::FromAxisAngle(Vec3(1, 0, 0), a.x);
        const Quaternion qy = Quaternion::FromAxisAngle(Vec3(0, 1, 0), a.y);
        const Quaternion qz = Quaternion::FromAxisAngle(Vec3(0, 0, 1), a.z);
        // Applying qx, then qy, then qz to v turns about x first, matching Rz Ry Rx acting on a
        // column vector.
        EXPECT_TRUE(VecNear(r * v, qz.Rotate(qy.Rotate(qx.Rotate(v)))));
        // qz * qy * qx applies its right factor first, so it names the same rotation as r. The
        // sign of the result is ignored.
        EXPECT_TRUE(SameRotation(r.ToQuaternion(), qz * qy * qx));
    }
}

TEST(Mat33Test, AnglesSplitOffByTheSceneWriterRebuildTheMatrix)
{
    std::vector<Con3x3f> matrices;
    for (const TAngles& a : SampleAngles)
    {
        matrices.push_back(Mat33::Rotation(a.y, a.x, a.z));
    }
    for (const Quaternion& q : SampleRotations())
    {
        matrices.push_back(Con3x3f::FromQuaternion(q));
    }
    // Exactly at gimbal lock, where the writer takes its special branches.
    matrices.push_back(Con3x3f(0, 0, 1, 0, 1, 0, -1, 0, 0));
    matrices.push_back(Con3x3f(0, 0, -1, 0, 1, 0, 1, 0, 0));
    // These two also have y at plus or minus HalfPi but a nonzero angle in the first row, so the
    // special branches must produce a nonzero z.
    matrices.push_back(Con3x3f(0, 0.6f, 0.8f, 0, 0.8f, -0.6f, -1, 0, 0));
    matrices.push_back(Con3x3f(0, -0.6f, -0.8f, 0, 0.8f, -0.6f, 1, 0, 0));

    for (const Con3x3f& original : matrices)
    {
        SCOPED_TRACE(::testing::PrintToString(original));
        // ASSERT_TRUE ends the whole test at the first improper input, because the split assumes a
        // rotation.
        ASSERT_TRUE(IsProperRotation(original));
        const TAngles angles = SplitLikeTheSceneWriter(original);
        // Half turns put pi into two angles at once, where float rounding is largest.
        EXPECT_TRUE(MatrixNear(RebuildLikeTheReaders(angles), original, 2e-5f));
    }
}

// Rotation from three angles gives, bit for bit, the product of the three single-axis matrices
// formed left to right, for ordinary, signed-zero, tiny, huge and non-finite angles alike.
TEST(MatrixTest, RotationFromAnglesIsTheProductOfItsFactorsToTheBit)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The list includes signed zeros, a subnormal, huge values, infinities and NaN, and the
    // results must still match the factor product in every bit.
    std::vector<float> angles = {0.0f,  -0.0f,  1e-40f, -1e-30f, Pi, -Pi / 2,
                                 1e30f, -3e38f, inf,    -inf,    nan};
    // A fixed seed keeps the 300 random angles the same on every run, so any failure can be
    // reproduced.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> any(-10.0f, 10.0f);
    for (int i = 0; i < 300; ++i)
    {
        angles.push_back(any(random));
    }
    const auto bits = [](const Con3x3f& m)
    {
        std::array<std::uint32_t, 9> result{};
        // Comparing raw bit patterns makes NaN entries, which never equal themselves, count as
        // matches, and it tells -0 apart from +0.
        std::memcpy(result.data(), m.m, sizeof m.m);
        return result;
    };
    for (std::size_t i = 0; i < angles.size(); ++i)
    {
        // Every angle of the list in each position, beside two others from it.
        const float y = angles[i];
        // Over the 311-entry list, the strides 7 and 13 with their offsets give each y angle two
        // varied partners for x and z.
        const float x = angles[(i * 7 + 3) % angles.size()];
        const float z = angles[(i * 13 + 5) % angles.size()];
        Con3x3f zy;
        ETAssign::MMulM(zy, Mat33::RotationZ(z), Mat33::RotationY(y));
        Con3x3f expected;
        ETAssign::MMulM(expected, zy, Mat33::RotationX(x));
        EXPECT_EQ(bits(Mat33::Rotation(y, x, z)), bits(expected)) << y << " " << x << " " << z;
    }
}

} // namespace
} // namespace MathTest
