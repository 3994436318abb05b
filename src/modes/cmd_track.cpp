// TRACK: particles at a point, along a line, on a plane grid or spread
// through the zones of a range; the particle options; the integration order,
// the injection rate and faces; the particle table, the track dump and the
// particle-track file.
#include <algorithm>
#include <vector>

#include "base/command.h"
#include "base/except.h"
#include "base/file.h"
#include "base/memory.h"
#include "base/range.h"
#include "model/mode_interfaces.h"
#include "model/model.h"
#include "model/model_interpreter.h"
#include "model/model_settings.h"
#include "model/zone.h"
#include "modes/fluid_model.h"
#include "modes/particle_part.h"
#include "modes/particles.h"

namespace {

// Filled while the words of one command are read and used only after the last word, so "regen",
// "notail" or "tortuosity" may stand before or after the line or plane they apply to.
struct Options {
  double tortuosity = 1.0;
  bool regen = false;
  bool keepTail = true;
};

using particle_track::ParticlePart;

// Gives no zone (the last argument is null), since a point, line or plane is known only by its
// coordinates. The uniform walk passes its zone instead. The particle starts at the fluid time of
// the part's model.
void CreateAt(ParticlePart& part, const double p[3], const Options& o) {
  particle_track::CreateParticle(part, p, o.tortuosity, particle_track::FluidTime(part.model), o.regen, o.keepTail,
                                 nullptr);
}

// Reads on a copy of the token index and moves the interpreter on only when the whole vector was
// good. After a failure the words are still there for the next reader, which is what lets
// TrackCommand try for a starting point that may be absent.
bool Vector(ModelInterpreter& interp, double out[3]) {
  int at = interp.TokenIndex();
  if (interp.CheckVector(out, &at) != CommandType::kOk) return false;
  interp.TokenIndex() = at;
  return true;
}
// Like Vector, it leaves the token index where it was on failure.
bool Integer(ModelInterpreter& interp, int32_t* out) {
  int at = interp.TokenIndex();
  if (interp.CheckInteger(out, &at) != CommandType::kOk) return false;
  interp.TokenIndex() = at;
  return true;
}
// A value that is no finite number is refused at its word: an infinite
// tortuosity moved particles to infinity, and an infinite rate per volume
// left the injection's carried fraction not a number.
bool Real(ModelInterpreter& interp, double* out) {
  int at = interp.TokenIndex();
  if (interp.CheckFiniteNumber(out, &at) != CommandType::kOk) return false;
  interp.TokenIndex() = at;
  return true;
}

// The particles a command asks for must fit in memory before any is made.
void CheckParticles(double count) {
  // The estimate allows four track points for each particle on top of the particle itself. It is
  // worked in double so that a large count cannot overflow, and a negative count asks for nothing.
  CheckMemoryRequest(std::max(count, 0.0) * static_cast<double>(sizeof(Particle) + 4 * sizeof(TrackPoint)));
}

// The fraction i / (n - 1); the midpoint for a single point.
double Fraction(int i, int n) { return n <= 1 ? 0.5 : static_cast<double>(i) / (n - 1); }

}  // namespace

// Starts in replace mode, and the overwrite question may turn the file to appending. The two cases
// are written differently: appending must go into the existing file itself, so it cannot use the
// whole-file replacement.
void particle_track::WriteTrackFile(ParticleList& list, CommandType& interp) {
  File file;
  file.SetName("Terrax.trk");
  file.SetMode(File::kOut);
  interp.ConfirmOverwrite(file, false);
  if (!(file.Mode() & File::kApp)) {
    // A new file replaces the old one only when it is written whole.
    WriteReplacing(file.Name(), 0, [&list](File& out) { list.WriteTracks(out); });
    return;
  }
  file.Open();
  list.WriteTracks(file);
  file.Close();
  // Tested after Close, because buffered output may fail only when it is flushed there.
  if (file.Failed()) throw File::WriteExcept(file.Name());
}

namespace {
enum class TrackWord {
  kLine,
  kPlane,
  kTortuosity,
  kList,
  kWrite,
  kDump,
  kRegen,
  kNoTail,
  kUniform,
  kPcOrder,
  kPPerVol,
  kPifFace
};
const KeywordTable<TrackWord> kTrackWords{
    {"line", TrackWord::kLine},       {"plane", TrackWord::kPlane},     {"tortuosity", TrackWord::kTortuosity},
    {"list", TrackWord::kList},       {"write", TrackWord::kWrite},     {"dump", TrackWord::kDump},
    {"regen", TrackWord::kRegen},     {"notail", TrackWord::kNoTail},   {"uniform", TrackWord::kUniform},
    {"pcorder", TrackWord::kPcOrder}, {"ppervol", TrackWord::kPPerVol}, {"pifface", TrackWord::kPifFace}};
}  // namespace

// Works in two phases: the loop reads every word, then particles are made and the lists and files
// written. A bad word therefore throws before any particle exists. The settings words (pcorder,
// ppervol, pifface) are the exception: they act as they are read and stay in force if a later word
// is refused.
void TrackCommand(ModelInterpreter& interp) {
  Model& model = interp.TheModel();
  ParticlePart& part = model.Part<ParticlePart>();
  Range range;
  range.Parse(interp);
  Options o;
  double point[3];
  // A vector here is optional and selects the single-point form, which takes precedence over any
  // line, plane or uniform word that follows.
  const bool single = Vector(interp, point);
  bool line = false, plane = false, list = false, write = false, dump = false;
  double p1[3], p2[3], p3[3];
  int32_t n1 = 0, n2 = 0, uniform = 0;
  while (interp.HasToken()) {
    TrackWord word = TrackWord::kLine;
    const int code = interp.MatchKeyword(kTrackWords, word);
    // Every result but kOk ends the command here, so no word is skipped silently.
    if (code != CommandType::kOk) throw CommandType::UnrecognizedExcept(interp.TokenIndex(), interp.Token());
    switch (word) {
      case TrackWord::kLine:
        if (!Vector(interp, p1) || !Vector(interp, p2)) throw QJExcept("Line must have 2 xyz coordinates specified");
        if (!Integer(interp, &n1)) throw QJExcept("Line must have number of particles specified");
        line = true;
        break;
      case TrackWord::kPlane:
        if (!Vector(interp, p1) || !Vector(interp, p2) || !Vector(interp, p3))
          throw QJExcept("Plane must have 3 xyz coordinates specified");
        if (!Integer(interp, &n1) || !Integer(interp, &n2))
          throw QJExcept("Plane must have number of particles specified in two directions");
        plane = true;
        break;
      case TrackWord::kTortuosity:
        if (!Real(interp, &o.tortuosity)) throw QJExcept("Tortuosity value must be specified");
        // Zero is refused as well as negative values. Infinity and NaN were already turned away by
        // Real.
        if (!(o.tortuosity > 0.0)) throw QJExcept("Tortuosity value must be > 0");
        break;
      case TrackWord::kList:
        list = true;
        break;
      case TrackWord::kWrite:
        write = true;
        break;
      case TrackWord::kDump:
        dump = true;
        break;
      case TrackWord::kRegen:
        o.regen = true;
        break;
      case TrackWord::kNoTail:
        o.keepTail = false;
        break;
      case TrackWord::kUniform:
        // Zero or a negative number is accepted here but makes no particles, as the creation below
        // asks for uniform > 0.
        if (!Integer(interp, &uniform))
          throw QJExcept("Number of points in zone must be specified with uniform keyword");
        break;
      case TrackWord::kPcOrder: {
        int32_t order = -1;
        if (!Integer(interp, &order) || (order != 0 && order != 2 && order != 4))
          throw QJExcept("Valid predictor-corrector order must be specified (0, 2, or 4).");
        interp.TheModel().Settings().trackCount = order;
        break;
      }
      case TrackWord::kPPerVol: {
        double rate = 0.0;
        if (!Real(interp, &rate)) throw QJExcept("Number of particles per volume must be specified.");
        // A negative rate is stored as 0 and not refused.
        interp.TheModel().Settings().trackReal = rate < 0.0 ? 0.0 : rate;
        break;
      }
      case TrackWord::kPifFace: {
        int32_t zoneId = 0;
        int32_t gp[3] = {};
        if (!Integer(interp, &zoneId)) throw QJExcept("Zone ID must be specified");
        for (int32_t& g : gp)
          if (!Integer(interp, &g)) throw QJExcept("Gridpoint ID must be specified");
        const uint32_t ids[3] = {static_cast<uint32_t>(gp[0]), static_cast<uint32_t>(gp[1]),
                                 static_cast<uint32_t>(gp[2])};
        particle_track::AddPifFace(model, static_cast<uint32_t>(zoneId), ids);
        break;
      }
    }
  }

  // At most one form creates particles, in the order point, line, plane, uniform, whatever the
  // order of the words.
  if (single) {
    CreateAt(part, point, o);
  } else if (line) {
    // A count of 1 or less still makes one particle, and Fraction puts it at the middle. From x =
    // 0 to x = 10, three particles lie at 0, 5 and 10, and a single one at 5.
    const int n = n1 <= 1 ? 1 : n1;
    CheckParticles(n);
    for (int i = 0; i < n; ++i) {
      const double f = Fraction(i, n);
      const double p[3] = {p1[0] + f * (p2[0] - p1[0]), p1[1] + f * (p2[1] - p1[1]), p1[2] + f * (p2[2] - p1[2])};
      CreateAt(part, p, o);
    }
  } else if (plane) {
    // Both counts are tested first because two negative ones would multiply to a large positive
    // request, while the loops below make nothing for them. The product is taken in double: 100000
    // by 100000 would overflow 32 bits.
    if (n1 > 0 && n2 > 0) CheckParticles(static_cast<double>(n1) * n2);
    for (int i = 0; i < n1; ++i)
      for (int j = 0; j < n2; ++j) {
        const double f = Fraction(i, n1), g = Fraction(j, n2);
        double p[3];
        // p1 is the shared corner, p2 ends the first edge and p3 the second. With p1 = (0,0,0), p2
        // = (4,0,0), p3 = (0,2,0) and 3 by 2 particles, i = 1 and j = 1 give f = 0.5, g = 1 and
        // the point (2,2,0).
        for (int a = 0; a < 3; ++a) p[a] = p1[a] + f * (p2[a] - p1[a]) + g * (p3[a] - p1[a]);
        CreateAt(part, p, o);
      }
  } else if (uniform > 0) {
    // Counts all zones of the model, also those the walk skips, so a narrow range is checked as if
    // it covered everything.
    CheckParticles(static_cast<double>(interp.TheModel().Zones().Count()) * uniform);
    std::vector<TrackPoint> points;
    for (Zone* z : interp.TheModel().Zones()) {
      const FluidModel* r = FluidRecord(*z);
      // A zone whose fluid record has model type 0 is passed over; one without any fluid record is
      // kept. The range limits only this form.
      if ((r && r->modelType == 0) || !range.IsIn(z)) continue;
      particle_track::ZonePoints(model, *z, uniform, points);
      for (const TrackPoint& t : points)
        particle_track::CreateParticle(part, t.position, 1.0, particle_track::FluidTime(model), o.regen, o.keepTail, z);
    }
  }
  // Output comes after creation, so the particles just made are included. List, dump and write may
  // all be given and run in this order.
  if (list) part.list.Print(interp);
  if (dump) part.list.PrintTracks(interp);
  if (write) particle_track::WriteTrackFile(part.list, interp);
}
