// The geometric range elements: axis interval, sphere, cylinder, plane side
// and annulus.
#include "base/range_geometric.h"

#include <cmath>
#include <utility>

#include "base/app.h"
#include "base/command.h"
#include "base/message.h"
#include "base/savestream.h"

namespace {
// The element text followed by the words "not" and "any" of its flags.
String WithFlags(const String& text, const RangeElement& e) { return text + " " + e.RangeElement::CommandText(); }

// The three components go out in index order without a count, so ReadVector must take exactly
// three doubles in the same order.
void WriteVector(SaveStream& stream, const double v[3]) {
  for (int i = 0; i < 3; ++i) stream.WriteF64(v[i]);
}

void ReadVector(SaveStream& stream, double v[3]) {
  for (int i = 0; i < 3; ++i) v[i] = stream.ReadF64();
}

// The length of the vector whose components are twice h, taken apart from
// its largest component so that no square overflows.
double ScaledLength2(const double h[3]) {
  // For h = (3, 4, 0), m is 4, sum is 0.5625 + 1 = 1.5625 and the result is 2 * 4 * 1.25 = 10, the
  // length of (6, 8, 0).
  double m = std::fmax(std::fabs(h[0]), std::fmax(std::fabs(h[1]), std::fabs(h[2])));
  // Zero or infinity would turn the divisions below into 0/0 or inf/inf; 2 * m is already the
  // answer for both.
  if (m == 0 || std::isinf(m)) return 2 * m;
  double sum = 0;
  for (int i = 0; i < 3; ++i) sum += (h[i] / m) * (h[i] / m);
  return 2 * m * std::sqrt(sum);
}

double Distance(const double a[3], const double b[3]) {
  double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  // A difference of 1e200 is a valid double but its square is not, so an infinite sum sends the
  // work to the scaled path. A sum that is not a number passes through the square root, and the
  // callers' comparisons with it are then false.
  double squares = dx * dx + dy * dy + dz * dz;
  if (!std::isinf(squares)) return std::sqrt(squares);
  // Coordinates so large that the squares overflow: halves of the
  // differences, which cannot overflow, taken apart from the largest.
  const double h[3] = {0.5 * a[0] - 0.5 * b[0], 0.5 * a[1] - 0.5 * b[1], 0.5 * a[2] - 0.5 * b[2]};
  return ScaledLength2(h);
}

// "  Center = (x,y,z)" and the like, on a line of its own.
void PrintVectorLine(CommandType& interp, const char* label, const double v[3]) {
  interp << label;
  PrintPair(interp, v[0], v[1], v[2]);
  interp << "\n";
}

// Matches the kind's keyword at the token index.
bool MatchesKeyword(CommandType& interp, int* index, const char* keyword) {
  // The call needs a variable for the matched value; with a single keyword only the return code
  // matters, so k is dropped.
  int k = 0;
  return interp.MatchKeyword(keyword, k, index) == CommandType::kOk;
}

// The words of the kinds and of their arguments.
const KeywordTable<int> kAxisWords{{"x", 0}, {"y", 1}, {"z", 2}};
// Shared by the sphere and the annulus, which take the same two words but read a different count
// of numbers after "radius".
enum class CenterRadius { kCenter, kRadius };
const KeywordTable<CenterRadius> kCenterRadiusWords{{"center", CenterRadius::kCenter},
                                                    {"radius", CenterRadius::kRadius}};
enum class CylinderWord { kEnd1, kEnd2, kRadius };
const KeywordTable<CylinderWord> kCylinderWords{
    {"end1", CylinderWord::kEnd1}, {"end2", CylinderWord::kEnd2}, {"radius", CylinderWord::kRadius}};
// A side, or the distance from the plane.
const KeywordTable<PlaneRangeElement::Side> kSideWords{{"above", PlaneRangeElement::kAbove},
                                                       {"below", PlaneRangeElement::kBelow},
                                                       {"distance", PlaneRangeElement::kDistance}};
}  // namespace

// ---------------------------------------------------------------------------
// Axis interval

void AxisRangeElement::SetSingle(double v) {
  // An infinite value (from a script's variable) is its own interval:
  // widening it would make a bound of inf - inf.
  double t = std::isinf(v) ? 0 : 1e-6 * v > 1e-6 ? 1e-6 * v : 1e-6;
  // For v = 5 the margin t is 5e-6, giving 4.999995 to 5.000005; for v = 0.5 it is the minimum,
  // 1e-6. The margin lets a coordinate with a small rounding error still match.
  lower_ = v - t;
  upper_ = v + t;
  single_ = 1;
}

void AxisRangeElement::SetInterval(double lower, double upper) {
  lower_ = lower;
  upper_ = upper;
  single_ = 0;
  // Bounds may come in either order: 10 and 2 are stored as 2 and 10. IsIn needs lower_ <= upper_,
  // otherwise nothing would be inside.
  if (upper_ < lower_) std::swap(lower_, upper_);
}

// The base part comes first, then the axis, the upper bound before the lower, and the flag.
// Restore reads in this order, so a change here needs the same change there.
void AxisRangeElement::Save(SaveStream& stream) const {
  RangeElement::Save(stream);
  stream.WriteU8(axis_);
  stream.WriteF64(upper_);
  stream.WriteF64(lower_);
  stream.WriteU8(single_);
}

void AxisRangeElement::Restore(SaveStream& stream) {
  RangeElement::Restore(stream);
  uint8_t axis = stream.ReadU8();
  // Checked before the byte goes into axis_, because Name throws for a value above 2.
  if (axis > 2) stream.ReadFailure();
  axis_ = axis;
  upper_ = stream.ReadF64();
  lower_ = stream.ReadF64();
  single_ = 0;
  // The flag byte is read only for formats after 14. Reading it from an older stream would use up
  // a byte of whatever follows, so there the element stays an ordinary interval.
  if (CurrentRestoreVersions().format > 14) {
    single_ = stream.ReadFlag();
  }
}

int AxisRangeElement::ParseArgs(CommandType& interp, int* index) {
  // The base class has the first try at the token; its kOk means the argument has been dealt with
  // and nothing is left to do in this call.
  if (RangeElement::ParseArgs(interp, index) == CommandType::kOk) return CommandType::kOk;
  // A reference, so that moving on advances the caller's index when one was given and the
  // interpreter's own otherwise.
  int& idx = index ? *index : interp.TokenIndex();
  // Remembered before CheckNumber can move idx, so that RefuseNaN gets the positions before and
  // after the number.
  int at = idx;
  double first = 0;
  if (int code = interp.CheckNumber(&first, &idx)) return code;
  // A bound that is not a number would make both comparisons in IsIn false and would also slip
  // past the swap in SetInterval.
  interp.RefuseNaN(&first, 1, at, idx);
  at = idx;
  double second = 0;
  // The second number is optional, so a failure here is not an error: 5 alone becomes a narrow
  // interval around 5, while 5 and 3 become the interval from 3 to 5.
  if (interp.CheckNumber(&second, &idx) == CommandType::kOk) {
    interp.RefuseNaN(&second, 1, at, idx);
    SetInterval(first, second);
  } else {
    SetSingle(first);
  }
  return CommandType::kOk;
}

void AxisRangeElement::Print(CommandType& interp) const {
  RangeElement::Print(interp);
  if (single_)
    interp << " at " << Midpoint();
  else
    interp << MessageText(" From %s to %s", RangeNumberText(lower_), RangeNumberText(upper_));
  interp << "\n";
}

String AxisRangeElement::Name() const {
  switch (axis_) {
    case 0:
      return String("X");
    case 1:
      return String("Y");
    case 2:
      return String("Z");
    default:
      throw KWRExcept("Configuration file error");
  }
}

// Gives the plain geometric answer, as the other kinds here do; the "not" and "any" flags are not
// consulted. Both bounds count as inside.
bool AxisRangeElement::IsIn(const double position[3], const LocatedObject*) const {
  // An axis_ past 2 falls back to x to keep the index within position; CommandText does likewise,
  // while Name throws.
  double c = position[axis_ < 3 ? axis_ : 0];
  return lower_ <= c && c <= upper_;
}

// Called on an existing element to recognise its keyword and make a fresh one of its kind. Null
// means that the keyword did not match. The new element has default values until ParseArgs fills
// it; here the keyword itself also supplies the axis.
std::unique_ptr<RangeElement> AxisRangeElement::CreateFromCommand(CommandType& interp, int* index) const {
  int axis = 0;
  if (interp.MatchKeyword(kAxisWords, axis, index) != CommandType::kOk) return nullptr;
  return std::make_unique<AxisRangeElement>(axis);
}

// Copy construction carries over the base class part together with the bounds, and the caller owns
// the copy.
std::unique_ptr<RangeElement> AxisRangeElement::Clone() const { return std::make_unique<AxisRangeElement>(*this); }

String AxisRangeElement::CommandText() const {
  static const char* const kWords[] = {"x", "y", "z"};
  String text(kWords[axis_ < 3 ? axis_ : 0]);
  text += " ";
  // A single value is written as one number, not as its two bounds, so that parsing the text leads
  // to SetSingle again.
  if (single_)
    text += RangeNumberText(Midpoint());
  else
    text += RangeNumberText(lower_) + "," + RangeNumberText(upper_);
  // WithFlags names the base class's CommandText explicitly; an ordinary virtual call would come
  // back into this method without end.
  return WithFlags(text, *this);
}

// ---------------------------------------------------------------------------
// Sphere

void SphereRangeElement::Save(SaveStream& stream) const {
  RangeElement::Save(stream);
  WriteVector(stream, centre_);
  stream.WriteF64(radius_);
}

void SphereRangeElement::Restore(SaveStream& stream) {
  RangeElement::Restore(stream);
  ReadVector(stream, centre_);
  radius_ = stream.ReadF64();
}

// One call takes one argument, so setting both centre and radius needs two calls, in either order.
// What is not mentioned keeps its earlier value.
int SphereRangeElement::ParseArgs(CommandType& interp, int* index) {
  if (RangeElement::ParseArgs(interp, index) == CommandType::kOk) return CommandType::kOk;
  CenterRadius word = CenterRadius::kCenter;
  // An unknown word hands the matcher's code back to the caller with the sphere unchanged.
  if (int code = interp.MatchKeyword(kCenterRadiusWords, word, index)) return code;
  if (word == CenterRadius::kCenter)
    interp.GetNumericVector(centre_, index);
  else
    radius_ = interp.GetNumericReal(index);
  return CommandType::kOk;
}

void SphereRangeElement::Print(CommandType& interp) const {
  RangeElement::Print(interp);
  interp << "\n";
  PrintVectorLine(interp, "        Center = ", centre_);
  interp << "        Radius = " << radius_ << "\n";
}

bool SphereRangeElement::IsIn(const double position[3], const LocatedObject*) const {
  // The surface counts as inside, so a sphere with the initial radius of 0 still contains its own
  // centre.
  return Distance(position, centre_) <= radius_;
}

std::unique_ptr<RangeElement> SphereRangeElement::CreateFromCommand(CommandType& interp, int* index) const {
  if (!MatchesKeyword(interp, index, "sphere ")) return nullptr;
  return std::make_unique<SphereRangeElement>();
}

std::unique_ptr<RangeElement> SphereRangeElement::Clone() const { return std::make_unique<SphereRangeElement>(*this); }

String SphereRangeElement::CommandText() const {
  return WithFlags("sphere center=" + RangeVectorText(centre_) + " radius=" + RangeNumberText(radius_), *this);
}

// ---------------------------------------------------------------------------
// Cylinder

void CylinderRangeElement::Save(SaveStream& stream) const {
  RangeElement::Save(stream);
  // Both ends precede the radius, and Restore depends on that order.
  WriteVector(stream, end1_);
  WriteVector(stream, end2_);
  stream.WriteF64(radius_);
}

void CylinderRangeElement::Restore(SaveStream& stream) {
  RangeElement::Restore(stream);
  ReadVector(stream, end1_);
  ReadVector(stream, end2_);
  radius_ = stream.ReadF64();
}

int CylinderRangeElement::ParseArgs(CommandType& interp, int* index) {
  if (RangeElement::ParseArgs(interp, index) == CommandType::kOk) return CommandType::kOk;
  CylinderWord word = CylinderWord::kEnd1;
  // The ends and the radius are independent arguments, each read by its own call; the ends are not
  // reordered, as IsIn works in either direction.
  if (int code = interp.MatchKeyword(kCylinderWords, word, index)) return code;
  if (word == CylinderWord::kEnd1)
    interp.GetNumericVector(end1_, index);
  else if (word == CylinderWord::kEnd2)
    interp.GetNumericVector(end2_, index);
  else
    radius_ = interp.GetNumericReal(index);
  return CommandType::kOk;
}

void CylinderRangeElement::Print(CommandType& interp) const {
  RangeElement::Print(interp);
  interp << "\n";
  PrintVectorLine(interp, "        End1 = ", end1_);
  PrintVectorLine(interp, "        End2 = ", end2_);
  interp << "        Radius = " << radius_ << "\n";
}

// The axial position is compared unscaled (a . (p - end1) against |a|^2), so
// that a point on either end cap is inside without rounding in the way; the
// foot of the point on the axis is end1 + t a with t in [0, 1].
bool CylinderRangeElement::IsIn(const double position[3], const LocatedObject*) const {
  double a[3], d[3];
  for (int i = 0; i < 3; ++i) {
    a[i] = end2_[i] - end1_[i];
    d[i] = position[i] - end1_[i];
  }
  // For ends (0,0,0) and (0,0,10) and the point (3,0,4), aa is 100 and ad is 40, so t is 0.4, the
  // foot is (0,0,4) and the distance to compare with the radius is 3.
  double aa = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
  double ad = a[0] * d[0] + a[1] * d[1] + a[2] * d[2];
  if (std::isinf(aa) || std::isinf(ad)) return IsInScaled(position);
  if (ad < 0 || ad > aa) return false;
  // When the ends coincide, aa and ad are both 0, so the test above lets the point through. The
  // foot is then end1 and the cylinder acts as a sphere around it.
  double t = aa != 0 ? ad / aa : 0;  // 0 at end1, 1 at end2
  double foot[3];
  for (int i = 0; i < 3; ++i) foot[i] = end1_[i] + t * a[i];
  return Distance(foot, position) <= radius_;
}

// The same test for coordinates so large that the products overflow: the
// halves of the differences, divided by the largest of them, are at most 1.
bool CylinderRangeElement::IsInScaled(const double position[3]) const {
  double a[3], d[3];
  double m = 0;
  for (int i = 0; i < 3; ++i) {
    // Halving comes before subtracting: 1.5e308 minus -1.5e308 overflows, but half of each gives
    // 1.5e308, which still fits.
    a[i] = 0.5 * end2_[i] - 0.5 * end1_[i];
    d[i] = 0.5 * position[i] - 0.5 * end1_[i];
    m = std::fmax(m, std::fmax(std::fabs(a[i]), std::fabs(d[i])));
  }
  // The function fmax skips values that are not numbers, so m stays 0 if no component is one.
  // Neither 0 nor infinity can serve as a divisor below.
  if (!(m > 0) || std::isinf(m)) return false;  // not a number
  for (int i = 0; i < 3; ++i) {
    a[i] /= m;
    d[i] /= m;
  }
  // Both vectors were shrunk by the same factor, so the comparison of ad with aa and the quotient
  // t are the same as for the full-sized vectors.
  double aa = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
  double ad = a[0] * d[0] + a[1] * d[1] + a[2] * d[2];
  if (ad < 0 || ad > aa) return false;
  double t = aa != 0 ? ad / aa : 0;
  double off[3];
  // Multiplying by m undoes the division but not the halving, which is why the length is taken
  // with ScaledLength2: it doubles the result.
  for (int i = 0; i < 3; ++i) off[i] = (t * a[i] - d[i]) * m;  // half of foot - position
  return ScaledLength2(off) <= radius_;
}

std::unique_ptr<RangeElement> CylinderRangeElement::CreateFromCommand(CommandType& interp, int* index) const {
  if (!MatchesKeyword(interp, index, "cylinder ")) return nullptr;
  return std::make_unique<CylinderRangeElement>();
}

std::unique_ptr<RangeElement> CylinderRangeElement::Clone() const {
  return std::make_unique<CylinderRangeElement>(*this);
}

String CylinderRangeElement::CommandText() const {
  return WithFlags("cylinder end1=" + RangeVectorText(end1_) + " end2=" + RangeVectorText(end2_) +
                       " radius=" + RangeNumberText(radius_),
                   *this);
}

// ---------------------------------------------------------------------------
// Plane

void PlaneRangeElement::Save(SaveStream& stream) const {
  RangeElement::Save(stream);
  plane_.SaveBlock(stream);
  // Side and distance are both written whatever the side is, so the record has the same fields for
  // all three cases.
  stream.WriteI32(side_);
  stream.WriteF64(distance_);
}

void PlaneRangeElement::Restore(SaveStream& stream) {
  RangeElement::Restore(stream);
  plane_.RestoreBlock(stream);
  int32_t side = stream.ReadI32();
  // The side is checked before it is stored, because IsIn, Print and CommandText treat whatever is
  // neither above nor below as a distance.
  if (side < kAbove || side > kDistance) stream.ReadFailure();
  side_ = side;
  distance_ = stream.ReadF64();
}

int PlaneRangeElement::ParseArgs(CommandType& interp, int* index) {
  if (RangeElement::ParseArgs(interp, index) == CommandType::kOk) return CommandType::kOk;
  // The plane's own arguments are tried before the side words; a result other than kOk falls
  // through to them.
  if (plane_.Parse(interp, index) == CommandType::kOk) return CommandType::kOk;
  Side side = kAbove;
  if (int code = interp.MatchKeyword(kSideWords, side, index)) return code;
  // Only "distance" is followed by a number. The side words replace one another, so the last one
  // given decides, and distance_ keeps its value when "above" or "below" is chosen.
  if (side == kDistance) distance_ = interp.GetNumericReal(index);
  side_ = side;
  return CommandType::kOk;
}

void PlaneRangeElement::Print(CommandType& interp) const {
  RangeElement::Print(interp);
  interp << "\n";
  plane_.List(interp, 8);
  if (side_ == kAbove)
    interp << "        Above";
  else if (side_ == kBelow)
    interp << "        Below";
  else
    interp << "        Distance = " << distance_;
  interp << "\n";
}

bool PlaneRangeElement::IsIn(const double position[3], const LocatedObject*) const {
  // The sign tells the side. With d = -2 the point is below and not above, and it lies in a band
  // of distance 3 because only the size of d counts there.
  double d = plane_.SignedDistance(position);
  if (side_ == kAbove) return d >= 0;
  if (side_ == kBelow) return d <= 0;
  return std::fabs(d) <= distance_;
}

std::unique_ptr<RangeElement> PlaneRangeElement::CreateFromCommand(CommandType& interp, int* index) const {
  if (!MatchesKeyword(interp, index, "plane ")) return nullptr;
  return std::make_unique<PlaneRangeElement>();
}

std::unique_ptr<RangeElement> PlaneRangeElement::Clone() const { return std::make_unique<PlaneRangeElement>(*this); }

String PlaneRangeElement::CommandText() const {
  // The plane is always written as normal and origin, whichever arguments defined it.
  String text = "plane normal=" + RangeVectorText(plane_.Normal()) + " origin=" + RangeVectorText(plane_.Origin());
  text += " ";
  if (side_ == kAbove)
    text += "above";
  else if (side_ == kBelow)
    text += "below";
  else
    text += "distance=" + RangeNumberText(distance_);
  return WithFlags(text, *this);
}

// ---------------------------------------------------------------------------
// Annulus

void AnnulusRangeElement::Save(SaveStream& stream) const {
  RangeElement::Save(stream);
  WriteVector(stream, centre_);
  stream.WriteF64(inner_);
  stream.WriteF64(outer_);
}

void AnnulusRangeElement::Restore(SaveStream& stream) {
  RangeElement::Restore(stream);
  ReadVector(stream, centre_);
  inner_ = stream.ReadF64();
  outer_ = stream.ReadF64();
}

int AnnulusRangeElement::ParseArgs(CommandType& interp, int* index) {
  if (RangeElement::ParseArgs(interp, index) == CommandType::kOk) return CommandType::kOk;
  CenterRadius word = CenterRadius::kCenter;
  if (int code = interp.MatchKeyword(kCenterRadiusWords, word, index)) return code;
  if (word == CenterRadius::kCenter) {
    interp.GetNumericVector(centre_, index);
  } else {
    // One "radius" takes two numbers, the inner first. They are stored as given, without the
    // reordering that SetInterval does for an axis.
    inner_ = interp.GetNumericReal(index);
    outer_ = interp.GetNumericReal(index);
  }
  return CommandType::kOk;
}

void AnnulusRangeElement::Print(CommandType& interp) const {
  RangeElement::Print(interp);
  interp << "\n";
  PrintVectorLine(interp, "        Center = ", centre_);
  interp << MessageText("      Radius From %s To %s", RangeNumberText(inner_), RangeNumberText(outer_)) << "\n";
}

bool AnnulusRangeElement::IsIn(const double position[3], const LocatedObject*) const {
  // With radii 2 and 5, distances of 2 and 5 are inside and 1.9 is outside; an inner radius of 0
  // makes the shell a full ball.
  double r = Distance(position, centre_);
  return inner_ <= r && r <= outer_;
}

std::unique_ptr<RangeElement> AnnulusRangeElement::CreateFromCommand(CommandType& interp, int* index) const {
  if (!MatchesKeyword(interp, index, "annulus ")) return nullptr;
  return std::make_unique<AnnulusRangeElement>();
}

std::unique_ptr<RangeElement> AnnulusRangeElement::Clone() const {
  return std::make_unique<AnnulusRangeElement>(*this);
}

String AnnulusRangeElement::CommandText() const {
  // The inner radius is written before the outer, the order in which ParseArgs reads the pair.
  return WithFlags("annulus center=" + RangeVectorText(centre_) + " radius=" + RangeNumberText(inner_) + "," +
                       RangeNumberText(outer_),
                   *this);
}
