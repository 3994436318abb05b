// The camera's keywords, listing and save record.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "base/app.h"
#include "base/command.h"
#include "support/interp_fixture.h"
#include "support/memory_stream.h"
#include "view/camera.h"
#include "view/view_support.h"
#include "view/view_window.h"

namespace {

// Gives each test a parser on a fake device, and turns cameras and extents into plain values to
// compare: Parse feeds them words, Listed gives their listing and Record their saved bytes.
class CameraSettingsTest : public ::testing::Test {
 protected:
  // The parser is given the addresses of the device and the macro table, so both are declared
  // before it: members are built in this order and destroyed in reverse.
  FakeDevice device;
  MacroTable macros;
  CommandType interp{0, &macros, true, &device};

  // The tests of old records set the format version that restores go by. Without this reset, later
  // tests in the process would read their records in an old layout.
  void TearDown() override { ResetRestoreVersions(); }

  // The camera's saved record: a refused line leaves it as it was.
  static auto Record(const Camera& c) {
    // Comparing whole records catches a change in any saved field without asking a getter for
    // each.
    MemoryStream stream;
    c.Save(stream);
    return stream.bytes;
  }

  // Offers the words to the parser until none is left (2) or one is not its own.
  int Parse(ViewExtent& target, const char* words) {
    // One parser serves all the calls in a test, so words left by an earlier line, such as those
    // after an error, must go first.
    interp.ClearTokens();
    interp.Expand(String(words));
    int code;
    while ((code = target.ParseKeyword(interp)) == CommandType::kOk) {
    }
    // kMissing is the good end here: every word was taken. kUnrecognized means that the target
    // left a word alone, and errors in values leave Parse as exceptions.
    return code;
  }
  template <class T>
  std::string Listed(const T& target) {
    std::ostringstream os;
    target.List(os);
    return os.str();
  }
};

TEST_F(CameraSettingsTest, ExtentKeywordsAndListing) {
  ViewExtent e;
  // The typed order is left, right, bottom, top, but ExtentRect holds x0, y0, x1, y1: "0 10 0 5"
  // becomes {0, 0, 10, 5}.
  EXPECT_EQ(Parse(e, "size 0 10 0 5"), CommandType::kMissing);
  EXPECT_EQ(e.Requested(), (ExtentRect{0, 0, 10, 5}));
  EXPECT_EQ(Listed(e),
            "            Left: 0\n           Right: 10\n          Bottom: 0\n             Top: 5\n"
            "  Move Increment: 1\n");
  // Four zeros span no area and bring the automatic extent back. The increment loses its sign, -2
  // becoming 2, and stays fixed while the extent is automatic.
  EXPECT_EQ(Parse(e, "size 0 0 0 0 moveincrement -2"), CommandType::kMissing);
  EXPECT_EQ(Listed(e),
            "            Left: Auto\n           Right: Auto\n          Bottom: Auto\n             Top: Auto\n"
            "  Move Increment: 2\n");
  EXPECT_FALSE(e.AutoMoveIncrement());
  EXPECT_EQ(Parse(e, "bogus"), CommandType::kUnrecognized);
  EXPECT_EQ(interp.TokenIndex(), 0) << "a word of another parser is left";
  ViewExtent fresh;
  EXPECT_NE(Listed(fresh).find("  Move Increment: Auto\n"), std::string::npos);
}

TEST_F(CameraSettingsTest, KeywordsSetTheirValuesAndRedrawAsTheirTableSays) {
  // Each row runs on a new camera. The pairs for angle, size and magnification show that a redraw
  // follows only where the projection uses the value: angle and magnification count in
  // perspective, size in orthographic view.
  struct Case {
    const char* words;
    bool orthographic;
    bool redraw;
    std::function<void(const Camera&)> check;
  } cases[] = {
      {"distance -5", false, false,
       [](const Camera& c) {
         // The sign is dropped, as for moveincrement, magnification and rotincrement, and a typed
         // number also ends the automatic setting. Size differs: a negative one is refused, as a
         // test below shows.
         EXPECT_EQ(c.Distance(), 5);
         EXPECT_FALSE(c.AutoDistance());
       }},
      {"eyedistance a", false, true, [](const Camera& c) { EXPECT_TRUE(c.AutoDistance()); }},
      {"moveincrement -2", false, true,
       [](const Camera& c) {
         EXPECT_EQ(c.MoveIncrement(), 2);
         EXPECT_FALSE(c.AutoMoveIncrement());
       }},
      {"angle 30", true, false, [](const Camera& c) { EXPECT_NEAR(c.PerspectiveAngle(), 30 * kDegree, 1e-15); }},
      {"angle 30", false, true, [](const Camera&) {}},
      {"size 4", true, true,
       [](const Camera& c) {
         EXPECT_EQ(c.Size(), 4);
         EXPECT_FALSE(c.AutoSize());
       }},
      {"size 4", false, false, [](const Camera&) {}},
      {"size automatic", true, true, [](const Camera& c) { EXPECT_TRUE(c.AutoSize()); }},
      {"magnification -3", false, true, [](const Camera& c) { EXPECT_EQ(c.Magnification(), 3); }},
      {"magnification 3", true, false, [](const Camera&) {}},
      {"perspective off", false, true, [](const Camera& c) { EXPECT_FALSE(c.Perspective()); }},
      {"center 1 2 3", false, true,
       [](const Camera& c) {
         EXPECT_VEC_NEAR(c.Centre(), (Vec3{1, 2, 3}), 0);
         EXPECT_FALSE(c.AutoCenter());
       }},
      {"origin auto", false, true, [](const Camera& c) { EXPECT_TRUE(c.AutoCenter()); }},
      {"rotation -90 0 45", false, true,
       [](const Camera& c) {
         // Angles are typed in degrees and held in radians, hence the small tolerance. Unlike the
         // distance, a rotation keeps its sign.
         EXPECT_VEC_NEAR(c.Angles(), (Vec3{-90, 0, 45} * kDegree), 1e-15);
       }},
      {"mode plane", false, true, [](const Camera& c) { EXPECT_EQ(c.GetMode(), Camera::kPlane); }},
      {"rotincrement -20", false, true,
       [](const Camera& c) { EXPECT_NEAR(c.RotationIncrement(), 20 * kDegree, 1e-15); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.words);
    Camera c;
    RecordingView view;
    // The window holds pointers to the view and the camera, so it is declared after them and goes
    // before them.
    CameraViewWindow window(&view, &c);
    c.SetPerspective(!k.orthographic);
    ASSERT_EQ(Parse(c, k.words), CommandType::kMissing);
    k.check(c);
    // The whole text must match, so a second update, or one caused by preparing the camera, would
    // fail the row as well.
    EXPECT_EQ(view.Take(), k.redraw ? "Update 2" : "");
  }
}

TEST_F(CameraSettingsTest, PlaneAndFirstPersonKeywords) {
  Camera c;
  ASSERT_EQ(Parse(c, "mode plane dip 30 dd 90 zangle 15"), CommandType::kMissing);
  // The normal is (sin dip sin dd, sin dip cos dd, cos dip). Dip 30 and direction 90 give (0.5 *
  // 1, 0.5 * 0, 0.866), and the last is the root of 0.75.
  EXPECT_VEC_NEAR(c.Normal(), (Vec3{0.5, 0, std::sqrt(0.75)}), 1e-15);
  // A normal worked out from dip and dip direction does not count as given.
  EXPECT_FALSE(c.NormalGiven());
  EXPECT_NEAR(c.ZAngle(), 15 * kDegree, 1e-15);
  ASSERT_EQ(Parse(c, "normal 0 0 -2"), CommandType::kMissing);
  // A typed normal is scaled to length 1 and the dip follows from it: a z of -1 is the cosine of
  // 180 degrees.
  EXPECT_VEC_NEAR(c.Normal(), (Vec3{0, 0, -1}), 0);
  EXPECT_NEAR(c.Dip(), 180 * kDegree, 1e-15);
  // The mode word must come first, since position, direction and vertical are refused in the other
  // modes. Words act in the order typed, so one line can change the mode and then use it.
  ASSERT_EQ(Parse(c, "mode f position 1 2 3 direction 0 0 -4 vertical 0 3 0"), CommandType::kMissing);
  EXPECT_VEC_NEAR(c.Eye(), (Vec3{1, 2, 3}), 0);
  EXPECT_VEC_NEAR(c.Direction(), (Vec3{0, 0, -1}), 0);
  EXPECT_VEC_NEAR(c.Vertical(), (Vec3{0, 1, 0}), 0);
  ASSERT_EQ(Parse(c, "position automatic"), CommandType::kMissing);
  EXPECT_TRUE(c.AutoPosition());
}

TEST_F(CameraSettingsTest, KeywordsOfAnotherModeFailBeforeTheirValues) {
  struct Case {
    int mode;
    const char* words;
    const char* message;
  } cases[] = {
      {Camera::kModel, "position 1 2 3", "Viewport is not in first person mode"},
      {Camera::kPlane, "direction 0 1 0", "Viewport is not in first person mode"},
      {Camera::kFirstPerson, "center 1 2 3", "Viewport is in first person mode"},
      {Camera::kFirstPerson, "eyedistance 4", "Viewport is in first person mode"},
      {Camera::kFirstPerson, "rotation 1 2 3", "Viewport is not in model mode"},
      {Camera::kPlane, "rotation 1 2 3", "Viewport is not in model mode"},
      {Camera::kModel, "normal 0 0 1", "Viewport is not in plane mode"},
      {Camera::kModel, "dip 10", "Viewport is not in plane mode"},
      {Camera::kFirstPerson, "dd 10", "Viewport is not in plane mode"},
      {Camera::kModel, "zangle 10", "Viewport is not in plane mode"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.words);
    Camera c;
    c.SetMode(k.mode);
    const auto before = Record(c);
    try {
      Parse(c, k.words);
      // Reached only if Parse returns, which means the keyword was accepted. The try block stands
      // in place of EXPECT_THROW because the message is compared too.
      ADD_FAILURE() << "no error";
    } catch (const DeviceExcept& e) {
      EXPECT_STREQ(e.Text(), k.message);
    }
    // Index 0 is the keyword and index 1 its first value, so the mode is checked before any value
    // is converted.
    EXPECT_EQ(interp.TokenIndex(), 1) << "no value was read";
    EXPECT_EQ(Record(c), before) << "nothing changed";
  }
}

TEST_F(CameraSettingsTest, BadValuesAreConversionErrorsAndEarlierWordsStay) {
  // A size must be above 0, and an angle must lie strictly between 0 and 180 degrees, so both ends
  // are refused. 1e999 is beyond the range of a double.
  const char* const bad[] = {"size 0", "size -1", "angle 0", "angle 180", "angle 200", "angle -10", "size 1e999"};
  for (const char* words : bad) {
    SCOPED_TRACE(words);
    Camera c;
    EXPECT_THROW(Parse(c, words), CommandType::ConvertExcept);
    // 10 and 22.5 degrees are the values of a new camera.
    EXPECT_EQ(c.Size(), 10);
    EXPECT_NEAR(c.PerspectiveAngle(), 22.5 * kDegree, 1e-15);
  }
  Camera c;
  // A line is not undone as a whole: perspective and magnification are already set when the angle
  // fails, and they stay set.
  EXPECT_THROW(Parse(c, "perspective off magnification 2 angle x"), CommandType::ConvertExcept);
  EXPECT_FALSE(c.Perspective());
  EXPECT_EQ(c.Magnification(), 2);
  // Running out of words between keywords is a normal end, but once a keyword is taken its missing
  // value is an error. In the same way an unknown mode name throws, while an unknown keyword is
  // only reported back.
  EXPECT_THROW(Parse(c, "center 1 2"), CommandType::MissingExcept);
  EXPECT_THROW(Parse(c, "mode sideways"), CommandType::UnrecognizedExcept);
}

// A zero vector gives no way to look, no up and no plane: before, it was
// taken and the frame lost its axes, so the whole model fell on one spot.
TEST_F(CameraSettingsTest, ZeroDirectionsAreRefusedAndChangeNothing) {
  struct Case {
    int mode;
    const char* words;
  } cases[] = {
      {Camera::kFirstPerson, "direction 0 0 0"},
      {Camera::kFirstPerson, "vertical 0 0 0"},
      {Camera::kPlane, "normal 0 0 0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.words);
    Camera c;
    // The mode has to suit the keyword, or the line would be refused for its mode and the zero
    // vector never looked at.
    c.SetMode(k.mode);
    const auto before = Record(c);
    EXPECT_THROW(Parse(c, k.words), CommandType::ConvertExcept);
    EXPECT_EQ(Record(c), before);
  }
  // A direction in tiny numbers still has its way.
  Camera c;
  c.SetMode(Camera::kFirstPerson);
  // The square of 1e-300 underflows to 0 in a double, so a length taken straight from the squares
  // would make this a zero vector. The result must still be exactly 1.
  EXPECT_EQ(Parse(c, "direction 1e-300 0 0"), CommandType::kMissing);
  EXPECT_EQ(c.Direction().x, 1);
}

TEST_F(CameraSettingsTest, ListingOfEachMode) {
  Camera c;
  // With perspective on, the listing shows the viewing angle and magnification; with it off, as in
  // the next two listings, the view size takes their place.
  EXPECT_EQ(Listed(c),
            "       View Mode: Model\n"
            "    Model Center: Auto\n"
            "        Rotation: (0,0,0)\n"
            "    Eye Distance: Auto\n"
            "     Perspective: On\n"
            "   Viewing Angle: 22.5\n"
            "   Magnification: 1\n"
            "   Rotation Inc.: 10\n");
  // The mode comes last because centre, distance and rotation are refused in first person.
  ASSERT_EQ(Parse(c, "center 1 2 3 distance 4 rotation 30 0 0 perspective off mode firstperson"),
            CommandType::kMissing);
  // The rotation carries over into the eye's axes: 30 degrees about x turns the direction from
  // (0,1,0) to (0, cos 30, -sin 30) and the vertical from (0,0,1) to (0, sin 30, cos 30).
  EXPECT_EQ(Listed(c),
            "       View Mode: First Person\n"
            "   Eye Direction: (0,0.866025,-0.5)\n"
            "    Eye Vertical: (0,0.5,0.866025)\n"
            "    Eye Position: Auto\n"
            "     Perspective: Off\n"
            "       View Size: Auto\n"
            "   Rotation Inc.: 10\n");
  ASSERT_EQ(Parse(c, "mode plane size 12"), CommandType::kMissing);
  // The centre and distance typed in model mode come back as the plane's origin and eye distance.
  // The normal does not follow the turned eye: (0,-1,0) is dip 90 with dip direction 180.
  EXPECT_EQ(Listed(c),
            "       View Mode: Plane\n"
            "          Normal: (0,-1,0)\n"
            "             Dip: 90\n"
            "   Dip Direction: 180\n"
            "          Origin: (1,2,3)\n"
            "    Eye Distance: 4\n"
            "     Perspective: Off\n"
            "       View Size: 12\n"
            "   Rotation Inc.: 10\n");
}

// Every setting away from its default, in each mode.
void Unusual(Camera& c, int mode) {
  c.SetCenter({1.5, -2.25, 3});
  c.SetRotation(Vec3{10, 20, 30} * kDegree);
  c.SetDistance(17);
  // 1.7 has no exact binary form, so a restore that passed it through a float would alter it and
  // fail the byte comparison.
  c.SetMagnification(1.7);
  c.SetRotationIncrement(7 * kDegree);
  c.SetPerspectiveAngle(40 * kDegree);
  c.SetSize(3.25);
  c.SetMode(mode);
  c.SetDip(0.3);
  c.SetZAngle(0.1);
  c.SetExtent(-1, -2, 3, 4.5);
  c.SetMoveIncrement(0.125);
}

TEST_F(CameraSettingsTest, RecordSavesAndRestoresByteForByte) {
  for (int mode : {Camera::kFirstPerson, Camera::kModel, Camera::kPlane}) {
    Camera c;
    Unusual(c, mode);
    DVect2 p;
    c.Project({1, 1, 1}, p);
    MemoryStream first;
    c.Save(first);
    // The camera part is a 4-byte mode, 26 doubles (208 bytes) and 5 flag bytes, 217 in all. The
    // extent part is 5 doubles and 2 flags, 42 bytes.
    EXPECT_EQ(first.bytes.size(), 217u + 42u) << "camera record and extent record";
    Camera back;
    back.Restore(first);
    // The restore must take exactly what was saved; in a longer file, a byte too many or too few
    // would shift all that follows.
    EXPECT_EQ(first.Remaining(), 0u);
    MemoryStream second;
    back.Save(second);
    EXPECT_EQ(second.bytes, first.bytes) << mode;
    DVect2 q;
    back.Project({1, 1, 1}, q);
    // Equal bytes do not show that the restored camera projects alike, so one point must land on
    // exactly the same spot.
    EXPECT_EQ(q.x, p.x);
    EXPECT_EQ(q.y, p.y);
  }
}

// A record of format version 132: the same fields, reals as floats.
TEST_F(CameraSettingsTest, FloatRecordOfOlderFiles) {
  MemoryStream s;
  auto vec = [&](float x, float y, float z) {
    s.WriteF32(x);
    s.WriteF32(y);
    s.WriteF32(z);
  };
  // The record carries no field names, so the order of these writes is the layout itself and must
  // stay in step with Restore.
  s.WriteI32(Camera::kPlane);
  vec(1, 2, 3);                                                               // eye
  vec(0, 1, 0);                                                               // direction
  vec(0, 0, 1);                                                               // vertical
  s.WriteU8(0);                                                               // automatic position
  vec(4, 5, 6);                                                               // centre
  vec(0.5f, 0, 0);                                                            // angles
  s.WriteF32(8);                                                              // distance
  s.WriteU8(0);                                                               // automatic centre
  s.WriteU8(0);                                                               // automatic distance
  vec(0, -1, 0);                                                              // normal
  // After the dip and 3.0 come the z angle 0.25, rotation increment 0.2, magnification 2, viewing
  // angle 0.3 and size 6, as the checks below confirm.
  for (float v : {1.5f, 3.0f, 0.25f, 0.2f, 2.0f, 0.3f, 6.0f}) s.WriteF32(v);  // dip .. size
  s.WriteU8(0);                                                               // perspective
  s.WriteU8(1);                                                               // automatic size
  vec(-1, -2, 3);                                                             // extent x0 y0 x1
  s.WriteF32(4);                                                              // extent y1
  s.WriteU8(0);                                                               // extent default
  s.WriteF32(0.75f);                                                          // move increment
  s.WriteU8(0);                                                               // automatic move increment
  CurrentRestoreVersions().format = 132;
  Camera c;
  c.Restore(s);
  EXPECT_EQ(s.Remaining(), 0u);
  EXPECT_EQ(c.GetMode(), Camera::kPlane);
  EXPECT_VEC_NEAR(c.Centre(), (Vec3{4, 5, 6}), 0);
  EXPECT_EQ(c.Distance(), 8);
  EXPECT_EQ(c.ZAngle(), 0.25);
  // 0.2f widened to a double is not the double 0.2, so the expected value is widened the same way.
  // 0.25 and 0.75 are exact in both.
  EXPECT_EQ(c.RotationIncrement(), double(0.2f));
  EXPECT_EQ(c.Magnification(), 2);
  EXPECT_EQ(c.PerspectiveAngle(), double(0.3f));
  EXPECT_EQ(c.Size(), 6);
  EXPECT_FALSE(c.Perspective());
  EXPECT_TRUE(c.AutoSize());
  EXPECT_EQ(c.Visible(), (ExtentRect{-1, -2, 3, 4}));
  EXPECT_EQ(c.MoveIncrement(), 0.75);
  EXPECT_FALSE(c.AutoMoveIncrement());
}

// A record before format version 7: eye, direction, vertical, centre,
// distance, angle and size, a first-person byte and four flags; the extent
// has no automatic-increment byte. What it lacks keeps its default.
TEST_F(CameraSettingsTest, ShortRecordOfTheOldestFiles) {
  MemoryStream s;
  // Three at a time: eye (1,2,3), direction (0,1,0), vertical (0,0,1) and centre (7,8,9).
  for (float v : {1.f, 2.f, 3.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 7.f, 8.f, 9.f}) s.WriteF32(v);
  for (float v : {5.f, 0.5f, 11.f}) s.WriteF32(v);
  // The first-person byte is 7 to show that a nonzero value other than 1 is accepted here, whereas
  // a flag of 2 in the present format is refused.
  for (uint8_t b : {7, 0, 0, 1, 0}) s.WriteU8(b);  // first person, centre, position, perspective, size
  for (float v : {0.f, 0.f, 2.f, 2.f}) s.WriteF32(v);
  s.WriteU8(0);
  s.WriteF32(0.5f);
  CurrentRestoreVersions().format = 6;
  Camera c;
  c.Restore(s);
  EXPECT_EQ(s.Remaining(), 0u);
  EXPECT_EQ(c.GetMode(), Camera::kFirstPerson);
  EXPECT_VEC_NEAR(c.Eye(), (Vec3{1, 2, 3}), 0);
  EXPECT_VEC_NEAR(c.Centre(), (Vec3{7, 8, 9}), 0);
  EXPECT_EQ(c.Distance(), 5);
  EXPECT_EQ(c.PerspectiveAngle(), 0.5);
  EXPECT_EQ(c.Size(), 11);
  EXPECT_FALSE(c.AutoCenter() || c.AutoPosition() || c.AutoSize());
  EXPECT_TRUE(c.Perspective());
  EXPECT_NEAR(c.RotationIncrement(), 10 * kDegree, 1e-15);
  EXPECT_EQ(c.MoveIncrement(), 0.5);
  // The increment 0.5 is read, but this format has no flag to go with it, so the flag keeps its
  // default and stays on.
  EXPECT_TRUE(c.AutoMoveIncrement());
}

TEST_F(CameraSettingsTest, CorruptRecordIsAReadErrorAndChangesNothing) {
  Camera good;
  Unusual(good, Camera::kModel);
  MemoryStream whole;
  good.Save(whole);
  std::string badMode = whole.bytes;
  // The mode opens the record, and 3 in its first byte makes a number that the restore refuses.
  badMode[0] = 3;
  std::string badFlag = whole.bytes;
  // The offset skips the 4-byte mode and three vectors of three doubles, 72 bytes. A flag may only
  // be 0 or 1 in this format.
  badFlag[4 + 72] = 2;  // automatic position
  // Cut at 100 bytes, the record ends one byte short of the centre, which fills bytes 77 to 100.
  // Mode, eye, direction and vertical have been read by then, so Restore must not apply fields as
  // it goes.
  for (const std::string& bytes : {badMode, badFlag, whole.bytes.substr(0, 100)}) {
    MemoryStream s;
    s.bytes = bytes;
    Camera c;
    MemoryStream before, after;
    c.Save(before);
    EXPECT_THROW(c.Restore(s), KWRExcept);
    c.Save(after);
    EXPECT_EQ(after.bytes, before.bytes);
  }
}

}  // namespace
