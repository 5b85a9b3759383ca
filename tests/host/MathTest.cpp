/*
 * Pins down the conventions of the math helpers against results worked out by hand, then the rules
 * by which the preference store and data files are read. The math tests compare within small
 * tolerances, because rotations and square roots are not exact in float. The preference tests
 * write the file directly or through Save and then call Reopen, so that the values come from disk.
 * A LogCapture has to exist before the call whose message it is meant to catch.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include "host/core/Files.h"
#include "host/math/Math.h"
#include "host/prefs/Preferences.h"
#include "support/HeadlessHost.h"

using namespace host;

namespace {

// The tolerance applies to each component separately. Callers widen it where angles are read back
// from a rotation, which loses more precision.
void ExpectVec(Vector3 a, Vector3 b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(Math, EulerAnglesApplyZThenXThenYAndReadBackInRange) {
    // Turning about X by +90 takes forward to down and up to forward.
    ExpectVec(math::Euler(90, 0, 0) * math::Forward(), {0, -1, 0});
    // Forward turns to right about Y, and right turns to up about Z. With the X case above, this
    // fixes the direction of a positive turn about each axis.
    ExpectVec(math::Euler(0, 90, 0) * math::Forward(), {1, 0, 0});
    ExpectVec(math::Euler(0, 0, 90) * math::Right(), {0, 1, 0});
    // Z first, then X: right -> up (Z 90) -> forward (X 90).
    ExpectVec(math::Euler(90, 0, 90) * math::Right(), {0, 0, 1});
    struct Case { Vector3 in, out; };
    // Negative and large angles come back between 0 and 360: -10 reads as 350 and 370 as 10. The X
    // values stay within 90 degrees of zero, because beyond that a different triple can describe
    // the same rotation.
    for (auto c : {Case{{10, 20, 30}, {10, 20, 30}}, Case{{-10, -20, -30}, {350, 340, 330}},
                   Case{{0, 370, 0}, {0, 10, 0}}, Case{{45, 135, 270}, {45, 135, 270}}}) {
        ExpectVec(math::EulerAngles(math::Euler(c.in)), c.out, 1e-3f);
    }
    // With X at 90 the Y and Z turns share one axis, so many triples give the same rotation. The
    // check therefore compares a rotated vector and not the Y and Z angles.
    const Vector3 lock = math::EulerAngles(math::Euler(90, 30, 0));
    EXPECT_NEAR(lock.x, 90, 1e-2);
    ExpectVec(math::Euler(lock) * math::Right(), math::Euler(90, 30, 0) * math::Right(), 1e-4f);
}

TEST(Math, SlerpOfRotationsAndVectors) {
    const Quaternion a = math::Identity(), b = math::Euler(0, 90, 0);
    EXPECT_NEAR(math::Angle(math::Slerp(a, b, 0.5f), math::Euler(0, 45, 0)), 0, 1e-3);
    EXPECT_NEAR(math::Angle(math::Slerp(a, b, 2.0f), b), 0, 1e-3) << "t is clamped";
    // Shorter arc even when the second quaternion is negated.
    EXPECT_NEAR(math::Angle(math::Slerp(a, -b, 0.5f), math::Euler(0, 45, 0)), 0, 1e-3);
    // Vectors: direction turns, length interpolates.
    ExpectVec(math::Slerp(Vector3(1, 0, 0), Vector3(0, 0, 3), 0.5f), Vector3(std::sqrt(0.5f), 0, std::sqrt(0.5f)) * 2.0f);
    // Opposite vectors have no single shortest arc. Only what holds for every choice is checked:
    // halfway, the length is 1 and the x component is 0.
    const Vector3 opposite = math::Slerp(Vector3(1, 0, 0), Vector3(-1, 0, 0), 0.5f);
    EXPECT_NEAR(glm::length(opposite), 1, 1e-5);
    EXPECT_NEAR(opposite.x, 0, 1e-5);
}

TEST(Math, SmoothDampIsCriticallyDampedAndNeverOvershoots) {
    // The velocity is carried from call to call through this variable, so the loop below continues
    // the motion that the first step began.
    float v = 0;
    // One step of 0.1 s with smooth time 1: omega 2, x 0.2, so 1 - 1.2 / (1 + x + 0.48x^2 + 0.235x^3).
    const float first = math::SmoothDamp(0, 1, v, 1, 0.1f);
    // The sum is 1.22108, so e is about 0.81895 and the first position about 1 - 0.98274 =
    // 0.01726. The factor 1.2 is the distance 1 plus omega times the time step, 2 * 0.1.
    const float x = 0.2f, e = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    EXPECT_NEAR(first, 1 - 1.2f * e, 1e-6);
    float pos = first;
    for (int i = 0; i < 1000; ++i) {
        pos = math::SmoothDamp(pos, 1, v, 1, 0.1f);
        ASSERT_LE(pos, 1.0f);
    }
    EXPECT_NEAR(pos, 1, 1e-4);
    Vector3 vel(0);
    const Vector3 p = math::SmoothDamp(Vector3(0), Vector3(10, 0, 0), vel, 0.5f, 0.02f, 1.0f);
    EXPECT_LE(glm::length(p), 1.0f * 0.02f + 1e-4f) << "max speed limits the step";
}

TEST(Math, BoundsTransformAndLossyRounding) {
    Bounds b(Vector3(0), Vector3(2, 2, 2));
    Bounds t = b.Transformed(math::TRS({1, 0, 0}, math::Euler(0, 45, 0), {1, 1, 1}));
    ExpectVec(t.center, {1, 0, 0});
    // The box has half size 1. Turned by 45 degrees about Y, its corners reach cos 45 + sin 45 =
    // 1.414 along x, and the new axis-aligned box must enclose them.
    EXPECT_NEAR(t.extents.x, std::sqrt(2.0f), 1e-5);
    // Halves go to the even neighbour, so 2.5 gives 2 while 3.5 gives 4.
    EXPECT_EQ(math::RoundToInt(2.5f), 2);
    EXPECT_EQ(math::RoundToInt(3.5f), 4);
    EXPECT_GT(math::SmallestFloat, 0.0f);
    // min() is the smallest normal float, so a positive value below it has to be subnormal.
    EXPECT_LT(math::SmallestFloat, std::numeric_limits<float>::min());
}

class Prefs : public tuvo::test::HeadlessHost {};

TEST_F(Prefs, ValuesSurviveASaveAndADamagedFileStartsEmpty) {
    auto& p = Preferences::Instance();
    EXPECT_FALSE(p.HasKey("k"));
    p.SetInt("k", 3);
    p.SetString("s", "二维码");
    ASSERT_TRUE(p.Save());
    Preferences::Reopen(Preferences::DefaultFile());
    auto& q = Preferences::Instance();
    EXPECT_EQ(q.GetInt("k"), 3);
    EXPECT_EQ(q.GetString("s"), "二维码");
    EXPECT_EQ(q.GetInt("s", -1), -1) << "a string is not read as an integer";

    // The temporary stream closes at the end of this statement, so the text is on disk before
    // Reopen reads it.
    std::ofstream(Preferences::DefaultFile()) << "{ not json";
    tuvo::test::LogCapture log;
    Preferences::Reopen(Preferences::DefaultFile());
    EXPECT_FALSE(Preferences::Instance().HasKey("k"));
    EXPECT_TRUE(log.Contains("preference file"));
}

TEST_F(Prefs, AStoredIntegerOutsideIntIsRefusedAndTheDefaultStands) {
    // Cut to 32 bits, 4294967297 would become 1 and look like a valid setting. The value of "low"
    // is one below the smallest int, while "max" and "min" are the limits themselves and must be
    // accepted.
    std::ofstream(Preferences::DefaultFile()) << R"({"wrap": 4294967297, "big": 18446744073709551615,
        "low": -2147483649, "max": 2147483647, "min": -2147483648, "on": 1})";
    tuvo::test::LogCapture log;
    Preferences::Reopen(Preferences::DefaultFile());
    auto& p = Preferences::Instance();
    for (const char* key : {"wrap", "big", "low"}) {
        EXPECT_FALSE(p.HasKey(key)) << key;
        EXPECT_EQ(p.GetInt(key, 0), 0) << key << ": the default stands";
        EXPECT_TRUE(log.Contains(std::string("\"") + key + "\"")) << key;
    }
    EXPECT_EQ(p.GetInt("max"), 2147483647);
    // Written as a subtraction because 2147483648 does not fit in an int, so its negation would
    // have a wider type.
    EXPECT_EQ(p.GetInt("min"), -2147483647 - 1);
    EXPECT_EQ(p.GetInt("on"), 1);
}

TEST_F(Prefs, OnlyARegularFileIsReadAsTheStore) {
    const auto file = Preferences::DefaultFile();
    // mkfifo fails when the path already exists, so a store file left there has to go first.
    std::filesystem::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    tuvo::test::LogCapture log;
    Preferences::Reopen(file); // must not block on the FIFO
    EXPECT_FALSE(Preferences::Instance().HasKey("k"));
    EXPECT_TRUE(log.Contains("not a regular file"));
}

// Files of the data directory are read only when they are regular files,
// reached without a symbolic link, within their cap.
TEST_F(Prefs, DataFilesAreReadOnlyWhenRegularUnlinkedAndWithinTheirCap) {
    const auto dir = dataDir();
    std::ofstream(dir / "plain") << "12345";
    std::filesystem::create_symlink(dir / "plain", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    // The plain file has 5 bytes: a cap of 5 reads it, and a cap of 4 gives nothing at all rather
    // than the first 4 bytes. A missing file also gives nothing, but without a message.
    const struct {
        const char* name;
        std::uintmax_t cap;
        std::optional<std::string> expected;
        const char* logged;
    } cases[] = {
        {"plain", 5, "12345", nullptr},
        {"plain", 4, std::nullopt, "more than the 4 allowed"},
        {"link", 100, std::nullopt, "symbolic link"},
        {"fifo", 100, std::nullopt, "not a regular file"},
        {"folder", 100, std::nullopt, "not a regular file"},
        {"missing", 100, std::nullopt, nullptr},
    };
    for (auto& c : cases) {
        // A new capture for each case keeps a message from an earlier case from satisfying a later
        // one.
        tuvo::test::LogCapture log;
        EXPECT_EQ(ReadDataFile(dir / c.name, c.cap), c.expected) << c.name;
        if (c.logged) EXPECT_TRUE(log.Contains(c.logged)) << c.name;
        else EXPECT_TRUE(log.lines().empty()) << c.name;
    }
}

} // namespace
