// The step on several threads: the zone list and the grid-point list cut into
// contiguous chunks, one per thread, laid out again only when the grid
// changes. Every grid-point's force sums take their terms in the order of the
// serial pass: a chunk adds directly to the grid-points that no earlier chunk
// reaches; the terms of a zone for a grid-point that an earlier chunk also
// reaches are added afterwards, zone by zone in list order. So the threaded
// step gives the same bits as the serial one, whatever the thread count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class Zone;
class GridPoint;
class Model;

// The zone list is cut into a chunk per thread (each cut costs the terms
// added afterwards); the grid-point list, which costs nothing to cut, into a
// few per thread, which the threads take as they come free. No list is cut
// into more than kMaxStepChunks.
constexpr int kZoneChunksPerThread = 1, kGpChunksPerThread = 4;
constexpr int kMaxStepChunks = 256;

// The threads of the step's passes: OMP_NUM_THREADS, by default the cores
// the process may use (or one, where AdaptStepThreads is on and the
// StepThreadChoice says so). One runs the serial passes.
int StepThreads();
// Sets the count for the passes that follow (0 or less: the runtime's count
// from the environment).
void SetStepThreads(int count);
// The team of a parallel region, given as its num_threads: answers the count
// and notes it, so that the next math-error check also reads the
// floating-point flags of the threads beside the caller's, which each keep
// their own. An overflow on any thread stops the run as it would on one.
int TeamThreads(int count);

// The count where the user chose none, on a machine that other jobs share:
// the step runs on all threads until its threads are kept waiting for cores,
// then tries one thread for a few steps and keeps it where it was faster;
// from one thread it tries all again after a stretch of steps. A trial that
// loses doubles the stretch before the next. Results are the same whatever
// the count.
class StepThreadChoice {
 public:
  static constexpr int kTrialSteps = 3;
  // Steps before a trial: of one thread, where the threads waited in the
  // last two steps; of all threads, from one.
  static constexpr uint32_t kFirstWait = 4, kFirstStretch = 16, kLongestStretch = 1024;
  // A trial wins where its quickest step took at most this share of the
  // quickest of the last kTrialSteps steps before it: one thread where it
  // is no slower (threads kept waiting for cores also slow the jobs that
  // keep them), all threads where they are quicker by more than the noise
  // between steps.
  static constexpr double kOneWins = 1.0, kAllWin = 0.95;

  // Whether the next step runs on one thread.
  bool OneThread() const { return one_; }
  // After a step: its elapsed seconds, and whether its threads were kept
  // waiting for cores (a serial step: false).
  void Stepped(double seconds, bool waited);
  // A new run: the steps before it are not compared with its own, and a
  // trial under way ends.
  void NewRun();

 private:
  bool keptOne_ = false;  // the count kept: one thread, else all
  bool one_ = false;      // the count of the next step
  int trialLeft_ = 0;     // steps of the trial under way
  double trialBest_ = 0.0;
  double recent_[kTrialSteps] = {};  // the last steps on the kept count
  int recentCount_ = 0;
  uint32_t since_ = 0;  // steps on the kept count since the last trial
  uint32_t wait_ = kFirstWait, stretch_ = kFirstStretch;
  int waitedSteps_ = 0;  // steps in a row whose threads waited
};

// With `on` the step's count follows a StepThreadChoice where the runtime
// would give more than one thread (the program turns it on where
// OMP_NUM_THREADS is not set).
void AdaptStepThreads(bool on);
// Each step's elapsed seconds, and the share of the threaded zone pass's
// time that its threads spent waiting for cores; a new run.
void StepTimed(double seconds);
void ZonePassWaited(double share);
void NewStepRun();

// The fewest zones and grid-points a chunk takes: a smaller grid is cut into
// fewer chunks, down to the serial passes, since waking the threads would cost
// more than they save. Tests lower them to run small grids on threads.
constexpr uint32_t kStepChunkZones = 2048, kStepChunkGps = 8192;  // the defaults
void SetStepChunkMinimum(uint32_t zones, uint32_t gps);
// work(i) for every i below count, each zone of a preparation's walk on its
// own: on the step's threads where count is two chunks' worth of zones or
// more, else on one.
void ForEachZoneApart(size_t count, const std::function<void(size_t)>& work);
// work(begin, end) over ranges that together make [0, count), one range per
// thread where count is two chunks' worth of grid-points or more, else the
// whole on one thread: for walks whose every grid-point's work is its own.
// The work must not throw.
void ForEachGpRange(size_t count, const std::function<void(size_t, size_t)>& work);
// Whether ForEachGpRange shares a walk of count grid-points among threads.
bool GpRangesShared(size_t count);
// Whether ForEachZoneApart shares a walk of count objects among threads.
bool ZonesApartShared(size_t count);
// work(part) for every part below parts, the parts at once on the step's
// threads.
void ForEachPart(int parts, const std::function<void(int)>& work);

// A preparation recomputed the zones' geometry and the grid-points'
// stiffness: the threaded passes check them again before they run.
void StepPrepared();

struct ZoneChunks {
  struct Chunk {
    Zone* first = nullptr;
    uint32_t begin = 0, end = 0;              // places in the zone list
    uint32_t maskedBegin = 0, maskedEnd = 0;  // its entries of `masked`
  };
  // A zone with corners whose grid-points an earlier chunk reaches first:
  // its chunk leaves those corners alone; their terms are added afterwards.
  struct Masked {
    uint32_t index;      // place in the zone list
    uint32_t firstTerm;  // its first corner's place among all masked corners
    uint8_t corners;
  };
  // A zone of a later chunk and its corner at a shared grid-point.
  struct Entry {
    Zone* zone;
    uint32_t masked;  // the zone's place in `masked`
    uint8_t corner;
    uint8_t rank;  // the corner's place among the zone's masked corners
  };
  std::vector<Chunk> chunks;
  std::vector<Masked> masked;  // in list order
  uint32_t maskedCorners = 0;  // their corners in all
  // The grid-points reached from more than one chunk (in grid-point list
  // order), and each one's entries from its second chunk on, in zone list order.
  std::vector<GridPoint*> shared;
  std::vector<uint32_t> sharedPlace;  // their places in the grid-point list
  std::vector<uint32_t> sharedStart;  // shared.size() + 1 bounds into entries
  std::vector<Entry> entries;
};

// The zone chunks for that many threads, laid out anew when the grid has
// changed; null when fewer than two chunks can be made. Uses the grid-points'
// pass marks as scratch while it lays them out (they are left at 0).
const ZoneChunks* CurrentZoneChunks(Model& model, int threads);

// The time each zone chunk took in a pass (seconds, one per chunk): where
// they differ much, the chunks are cut anew before a later pass, at equal
// shares of the time. The results do not depend on where the cuts fall.
void ZoneChunkTimes(Model& model, const double* seconds);

// Whether the threaded zone pass may run: every zone with a model has
// tetrahedra of positive volume (no zone can stop the pass) and none has
// hysteretic damping. Checked again after a preparation or a grid change.
bool ZonesThreadable(Model& model);

struct GpChunks {
  struct Chunk {
    GridPoint* first = nullptr;
    uint32_t begin = 0, end = 0;  // places in the grid-point list
  };
  std::vector<Chunk> chunks;
  // Per grid-point its unbalanced force and force sum of the step, summed
  // afterwards in list order.
  std::vector<double> sums;
};

// The grid-point chunks for that many threads, as for the zones.
GpChunks* CurrentGpChunks(Model& model, int threads);

// Whether the threaded law of motion may run with this time step, in a
// static or a dynamic step: no moving grid-point has grid-points slaved to
// it, none would stop the pass for its stiffness, mass or viscous damping;
// grid-points with a flag of `passOver` (which the walk leaves to others)
// are not asked. Checked again after a preparation, a grid change or a new
// time step.
bool GridPointsThreadable(Model& model, double dt, bool dynamic = false, uint32_t passOver = 0);
// The same for one grid-point: whether its move can neither stop the pass
// nor write to another grid-point, or with `ownSlaves` (the caller knows
// that no grid-point is slaved to two) to another than those slaved to it.
bool GridPointMovesApart(const GridPoint& gp, double dt, bool dynamic, uint32_t passOver = 0, bool ownSlaves = false);

// What the zone pass reads and writes of a grid-point, packed in one cache
// line: the velocity (the fourth lane 0) and the force sums (unbalanced force
// x, y, z and the sum of the force magnitudes).
struct alignas(64) GpHot {
  double v[4];
  double f[4];
};

// The grid in contiguous arrays, in list order, laid out again only when the
// grid changes: each zone's corners as places in the grid-point list (eight
// per zone, unused slots at the first corner), the zones and grid-points
// themselves and a packed slot per grid-point. The grid-point objects stay
// the owners: the zone pass fills the slots from them and hands the force
// sums back.
struct StepArrays {
  std::vector<uint32_t> corners;
  std::vector<Zone*> zones;
  std::vector<uint8_t> zoneGps;  // each zone's count of grid-points
  std::vector<GridPoint*> gps;
  std::vector<GpHot> hot;
  // Which laying-out of the arrays this is: each takes a number that no
  // laying-out before it in the process took, so that whoever keeps places
  // in the arrays knows when to look them up again.
  uint64_t layout = 0;
  // Where nothing of the step reads or adds grid-point forces between the
  // zone pass and the law of motion, the zone pass leaves its force sums in
  // the slots and the law of motion hands them to each grid-point as it
  // moves it. Where besides nothing writes velocities between the law of
  // motion and the next zone pass, the law of motion leaves the new
  // velocities in the slots (their sums at zero), and the next zone pass
  // reads them there without filling the slots again.
  bool sumsPending = false;     // the zone pass's sums wait in the slots
  bool keepVelocities = false;  // the law of motion is to leave its velocities
  bool velocitiesLeft = false;  // it did, before the preparation of velocitiesPrepared
  uint32_t velocitiesPrepared = 0;
  // Whether the step's zone pass ran on several threads. The law of motion
  // takes the threads only then: after a parallel region the runtime's
  // workers spin for some milliseconds before they sleep, and a serial zone
  // pass running beside them (the fluid, thermal and large-strain passes)
  // is slowed more than the threaded law of motion gains.
  bool zonePassThreaded = false;
};

// The arrays of the present grid. Uses the grid-points' pass marks as scratch
// while it lays them out (they are left at 0).
StepArrays& CurrentStepArrays(Model& model);

// Whether some grid-point has grid-points slaved to it: its move reads their
// forces and writes their velocities. Checked once per preparation and layout.
bool AnyLinkedGridPoints(Model& model);

// The law of motion left every slot's velocity (and zero sums) since the
// last preparation; whether the slots still hold them now: no preparation
// since and the grid not laid out anew.
void VelocitiesLeft(StepArrays& arrays);
bool VelocitiesInSlots(const StepArrays& arrays);
