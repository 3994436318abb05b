// Structural nodes: the points with six degrees of freedom (x, y, z and the
// rotations xr, yr, zr, numbered 1 to 6) that the structural elements share.
// A node carries its own mass, stiffness, velocity and out-of-balance force
// and moves by its own law of motion. It may have a node-local system:
// velocity, out-of-balance force, mass and stiffness are kept in node-local
// components, displacement and position in global components.
#pragma once

#include <cmath>
#include <cstdint>
#include <iosfwd>

#include "base/linklist.h"
#include "base/matrix.h"
#include "base/memory.h"
#include "base/range.h"
#include "model/zolt_value.h"

class SaveStream;
class SELLink;
class SELLinkList;
class SELNdList;

// Six values, one per degree of freedom, read and written 1-based by DOF.
struct DofVector {
  double v[6] = {0, 0, 0, 0, 0, 0};

  double& operator()(int dof) { return v[dof - 1]; }
  double operator()(int dof) const { return v[dof - 1]; }
  // Components 1-3 (translational) or 4-6.
  Vec3 Part(bool translational) const {
    const int o = translational ? 0 : 3;
    return {v[o], v[o + 1], v[o + 2]};
  }
  void SetPart(bool translational, const Vec3& p) {
    const int o = translational ? 0 : 3;
    v[o] = p.x;
    v[o + 1] = p.y;
    v[o + 2] = p.z;
  }
};

// The largest unbalanced force and the sum of the absolute unbalanced forces
// that the laws of motion add to during a step.
struct UnbalancedSums {
  double largest = 0.0;
  double sum = 0.0;
};

class SELNd : public LinkListNode, public LocatedObject, public ModelObject {
 public:
  // Flag word bits.
  enum Flag : uint32_t {
    kFixX = 1u << 0,
    kFixY = 1u << 1,
    kFixZ = 1u << 2,
    kMark = 1u << 3,
    kFixXr = 1u << 4,
    kFixYr = 1u << 5,
    kFixZr = 1u << 6,
    kGlobalSystem = 1u << 7,  // the node-local system is the global one
    kSlaveX = 1u << 8,
    kSlaveY = 1u << 9,
    kSlaveZ = 1u << 10,
    kLocalFix = 1u << 11,  // the user fixed the node-local system
    kSlaveXr = 1u << 12,
    kSlaveYr = 1u << 13,
    kSlaveZr = 1u << 14,
  };
  // Applied-flag bits.
  enum Applied : uint32_t {
    kForceApplied = 1u << 0,
    kMomentApplied = 1u << 1,
    kAppliedGlobal = 1u << 2,  // clear: the applied values are node-local components
  };

  // A node at the point, with the global system as its node-local system.
  SELNd(int32_t id, const Vec3& position, double zoneTolerance);
  ~SELNd() override;

  int32_t Id() const { return id_; }
  uint32_t Flags() const { return flags_; }
  uint32_t AppliedFlags() const { return appliedFlags_; }

  // Fixity and rigid-attachment (slaved) bits per DOF 1-6, in node-local
  // directions; a DOF outside 1-6 changes nothing and tests false.
  void SetFix(int dof, bool on);
  bool IsFixed(int dof) const { return dof >= 1 && dof <= 6 && (flags_ & FixBit(dof)) != 0; }
  void SetSlaved(int dof, bool on);
  bool IsSlaved(int dof) const { return dof >= 1 && dof <= 6 && (flags_ & SlaveBit(dof)) != 0; }
  // Every DOF fixed or slaved: the node's own law of motion moves nothing.
  bool Held() const { return FreeDofs() == 0; }
  // The mark; the list that holds the node keeps track of its marked ones.
  void SetMark(bool on);
  bool IsMarked() const { return (flags_ & kMark) != 0; }
  // A fixed node-local system is never reset by the elements that use the node.
  void SetLocalFix(bool on) { SetFlag(kLocalFix, on); }
  bool LocalFix() const { return (flags_ & kLocalFix) != 0; }
  bool HasLocalSys() const { return (flags_ & kGlobalSystem) == 0; }

  // Applied force (first three) and moment (last three), stored in the
  // system that ApplyGlobal names.
  void ClearApplied(bool force) { appliedFlags_ &= ~(force ? kForceApplied : kMomentApplied); }
  bool HasApplied(bool force) const { return (appliedFlags_ & (force ? kForceApplied : kMomentApplied)) != 0; }
  void SetApplyGlobal(bool on);
  bool ApplyGlobal() const { return (appliedFlags_ & kAppliedGlobal) != 0; }
  void SetApplied(bool force, const Vec3& value);
  Vec3 GetApplied(bool force) const { return applied_.Part(force); }
  // One component stored as given.
  void SetAppliedLocalComp(double value, int dof);
  // One component given in global terms, kept in node-local form.
  void SetAppliedGlobalComp(double value, int dof);
  DofVector GetAppliedVec(bool local) const;
  // The applied load as the law of motion uses it: node-local, absent parts 0.
  DofVector AppliedLoadLocal() const {
    DofVector given;
    if (HasApplied(true)) given.SetPart(true, applied_.Part(true));
    if (HasApplied(false)) given.SetPart(false, applied_.Part(false));
    return ApplyGlobal() ? ToLocal(given) : given;
  }

  // The position ranges and look-ups see: the current one in large-strain
  // mode, else the reference one. Without the setting given, the one of the
  // model of the node's list.
  Vec3 GetPos() const;
  Vec3 GetPos(bool largeStrain) const { return largeStrain ? current_ : reference_; }
  void GetPosition(double out[3]) const override;
  bool RangeAnswer(const RangeElement& element, const double position[3], bool* inside) const override;
  // The range elements that ask the elements using the node (group, SEL
  // type, SEL id); false for any other element.
  bool ElementsAnswer(const RangeElement& element, bool* inside) const;
  const Vec3& CurrentPos() const { return current_; }
  const Vec3& RefPos() const { return reference_; }
  const Vec3& Rotation() const { return rotation_; }
  void SetRotation(const Vec3& rotation) { rotation_ = rotation; }
  // The reference position, with the rotation cleared and the node unprepared.
  void SetRefPos(const Vec3& point);
  // The current position, nothing else.
  void SetPosition(const Vec3& point);

  // Displacement (global), velocity and out-of-balance force (node-local),
  // in the system asked for.
  DofVector GetDisp(bool local) const;
  // One displacement component given in node-local terms.
  void SetDisp(double value, int dof);
  // One displacement component in global terms, stored as given.
  void SetDispGlobalComp(double value, int dof);
  DofVector GetVel(bool local) const { return local || !HasLocalSys() ? velocity_ : ToGlobal(velocity_); }
  // The translational velocity in global components.
  Vec3 GlobalVelocity() const {
    const double* l = velocity_.v;
    if (!HasLocalSys()) return {l[0], l[1], l[2]};
    return {axes_[0][0] * l[0] + axes_[1][0] * l[1] + axes_[2][0] * l[2],
            axes_[0][1] * l[0] + axes_[1][1] * l[1] + axes_[2][1] * l[2],
            axes_[0][2] * l[0] + axes_[1][2] * l[1] + axes_[2][2] * l[2]};
  }
  DofVector GetFob(bool local) const { return local || !HasLocalSys() ? fob_ : ToGlobal(fob_); }
  // One velocity component given in global terms.
  void SetVel(double value, int dof);
  // One velocity component in node-local terms, stored as given.
  void SetVelLocalComp(double value, int dof) {
    if (dof >= 1 && dof <= 6) velocity_(dof) = value;
  }
  Vec3 GetVelPart(bool local, bool translational) const { return GetVel(local).Part(translational); }
  Vec3 GetFobPart(bool local, bool translational) const { return GetFob(local).Part(translational); }
  const DofVector& PreviousFob() const { return previousFob_; }

  // Mass and stiffness per DOF, node-local.
  DofVector GetMass() const { return mass_; }
  void SetMass(const DofVector& mass) {
    mass_ = mass;
    scaledFor_ = 0.0;
  }
  Vec3 GetMassPart(bool translational) const { return mass_.Part(translational); }
  DofVector GetStiffness() const { return stiffness_; }
  void SetStiffness(const DofVector& stiffness) {
    stiffness_ = stiffness;
    scaledFor_ = 0.0;
  }

  double LocalDamping() const { return localDamping_; }
  // The list that holds the node hears of the change.
  void SetLocalDamping(double factor);

  // Row i (1-3) of the node-local and of the surface system.
  Vec3 GetLsysAxis(int i) const {
    if (i < 1 || i > 3) return Vec3{};
    return {axes_[i - 1][0], axes_[i - 1][1], axes_[i - 1][2]};
  }
  Vec3 GetSsysAxis(int i) const;
  // A vector given in node-local components, in global ones (as it is when
  // the node has no node-local system).
  Vec3 LocalToGlobal(const Vec3& v) const {
    return HasLocalSys() ? GetLsysAxis(1) * v.x + GetLsysAxis(2) * v.y + GetLsysAxis(3) * v.z : v;
  }
  // A new node-local system; the global velocity and out-of-balance force
  // stay as they were (mass and stiffness are not turned).
  void SetLocalSys(const Vec3& x, const Vec3& y, const Vec3& z, bool clearPrepared);
  void ResetLocalSys();
  void SetSurfaceSys(const Vec3& x, const Vec3& y, const Vec3& z);
  bool SurfaceValid() const { return surfaceValid_ != 0; }
  void SetSurfaceValid(bool on) { surfaceValid_ = on ? 1 : 0; }

  // Takes a six-vector given in global components off the out-of-balance
  // force and adds its absolute values to the force sum.
  void SubtractForce(const DofVector& global) {
    const DofVector local = ToLocal(global);
    for (int i = 0; i < 6; ++i) {
      fob_.v[i] -= local.v[i];
      forceSum_ += std::fabs(global.v[i]);
    }
  }
  // Adds a force (translational) or moment given in global components to
  // the out-of-balance force and its absolute values to the force sum.
  void AddForce(bool translational, const Vec3& global) {
    const int o = translational ? 0 : 3;
    const double g[3] = {global.x, global.y, global.z};
    if (!HasLocalSys()) {
      for (int i = 0; i < 3; ++i) {
        fob_.v[o + i] += g[i];
        forceSum_ += std::fabs(g[i]);
      }
      return;
    }
    for (int i = 0; i < 3; ++i) {
      fob_.v[o + i] += axes_[i][0] * g[0] + axes_[i][1] * g[1] + axes_[i][2] * g[2];
      forceSum_ += std::fabs(g[i]);
    }
  }
  // The start of a step: the out-of-balance force of the last step is kept
  // as the previous one, and the applied load starts the new one and the
  // force sum.
  void StartStep() {
    previousFob_ = fob_;
    if ((appliedFlags_ & (kForceApplied | kMomentApplied)) == 0) {
      // No load: the zeros turned as AppliedLoadLocal turns them (a zero
      // keeps the sign the axes give it), and nothing to sum.
      fob_ = ApplyGlobal() ? ToLocal(DofVector{}) : DofVector{};
      forceSum_ = 0.0;
      return;
    }
    fob_ = AppliedLoadLocal();
    double sum = 0.0;
    for (double f : fob_.v) sum += std::fabs(f);
    forceSum_ = sum;
  }
  // Starts the step (StartStep) unless the step named by the stamp has
  // already started the node: the walks start each node where they first
  // reach it. True where it started the node.
  bool StartDue(uint32_t stamp) {
    if (started_ == stamp) return false;
    StartStep();
    started_ = stamp;
    return true;
  }
  // No stamp has started the node (for when the stamps begin anew).
  void ForgetStart() { started_ = 0; }
  // The prefetches read nothing of the node: the node is not at hand yet.
  // Asks the memory for what an element's force update, the start of the
  // step and the walks of a link read and write at the node (flag words,
  // force sum, velocity, out-of-balance forces, axes).
  void PrefetchForElement() const {
    PrefetchSpan(&flags_, &axes_[2][2]);
    PrefetchSpan(&previousFob_.v[0], &previousFob_.v[5]);
  }
  // Asks the memory for what the start of a step reads and writes at the
  // node: the same and the applied loads.
  void PrefetchForStart() const {
    PrefetchForElement();
    PrefetchSpan(&applied_.v[0], &applied_.v[5]);
  }
  // Asks the memory for what the law of motion and the position update
  // read and write at the node (from the flag word to the rotation): the
  // previous out-of-balance force of the combined damping is not asked for.
  void PrefetchForMotion() const { PrefetchSpan(&flags_, &rotation_.z); }
  // The sum of |out-of-balance force| over the DOFs that are not fixed.
  double UnfixedUnbalanced() const {
    double s = 0.0;
    for (int d = 1; d <= 6; ++d)
      if (!IsFixed(d)) s += std::fabs(fob_(d));
    return s;
  }
  double ForceSum() const { return forceSum_; }
  // The thermal value at the node's link (0 without one).
  double ThermalValue() const;

  SELLink* Link() const { return link_; }
  // Takes the link and whether it holds a rigid direction.
  void SetLink(SELLink* link);
  // Whether the node's link holds a rigid direction: kept with the link and
  // its attachments so that the step need not read the link.
  bool HasRigidLink() const { return rigidLink_; }
  // The link's attachments changed: asks the link again.
  void TakeLinkAttachments();
  // The list that holds the node; null outside a list.
  SELNdList* Owner() const { return owner_; }

  // Laws of motion of the free, unslaved DOFs, adding to the step's sums.
  void MoveLocalDamped(double dt, bool combined, UnbalancedSums& sums);
  void MoveRayleigh(double dt, double alphaM, UnbalancedSums& sums);
  // Displacement, position and rotation moved by the velocity.
  void UpdatePosition(double dt);
  // The velocities of the DOFs that are not fixed times the ratio: a static
  // step's time step changed, and its displacement increments are kept. A
  // slaved DOF's velocity is its link's copy of the grid's, which is scaled
  // alike, and the elements read it before the link sets it again.
  void KeepStaticIncrements(double ratio);
  // The largest sqrt(stiffness / mass) of the free, unslaved DOFs.
  double MaxFrequency(bool translationalOnly) const;
  // Masses from stiffness / w2 (SELExcept when none is positive). Nothing
  // to do when the masses were scaled to the same w2 and neither they nor
  // the stiffness have been set since: the result would be the same.
  void ScaleMass(double w2, bool rotationalOnly);
  // True for the first preparation since the node was set up.
  bool PrepareForCycle(bool largeStrain);
  bool Prepared() const { return prepared_ != 0; }

  ZoltValue& Extra() { return extra_; }
  const ZoltValue& Extra() const { return extra_; }
  // The serial the node was made with (sel/sel_serial.h).
  uint32_t Serial() const { return serial_; }

  void Save(SaveStream& stream) const override;
  // Reads the record under the gates of the file's program version; the
  // link stays a saved index until RemapLink, a model pointer of the extra
  // value until the scripting level remaps the held pointers.
  void Restore(SaveStream& stream) override;
  void RemapLink(const SELLinkList& links);
  // The position in list order (grows with every append).
  uint64_t ListOrder() const { return order_; }

  // The node tables of SEL PRINT NODE (items 1 to 13). `first` is the
  // translational, force or current flag of the item; `local` asks for
  // node-local components.
  static void PrintHeader(std::ostream& os, int item, bool first, bool local);
  void PrintRow(std::ostream& os, int item, bool first, bool local) const;

 private:
  friend class SELNdList;

  void SetFlag(uint32_t bit, bool on) { flags_ = on ? flags_ | bit : flags_ & ~bit; }
  bool Free(int dof) const { return !IsFixed(dof) && !IsSlaved(dof); }
  // Bit d - 1 set for each DOF d that is neither fixed nor slaved.
  uint32_t FreeDofs() const {
    const uint32_t held = flags_ | flags_ >> 8;  // the fixed and slaved bits together
    return ~((held & 0x7u) | (held >> 1 & 0x38u)) & 0x3Fu;
  }
  // The fixed and slaved bits of DOF 1-6.
  static constexpr uint32_t FixBit(int dof) { return 1u << (dof <= 3 ? dof - 1 : dof); }
  static constexpr uint32_t SlaveBit(int dof) { return FixBit(dof) << 8; }
  // diag(R, R) times a global six-vector, and its transpose.
  DofVector ToLocal(const DofVector& g) const {
    DofVector l;
    for (int half = 0; half < 6; half += 3)
      for (int i = 0; i < 3; ++i)
        l.v[half + i] = axes_[i][0] * g.v[half] + axes_[i][1] * g.v[half + 1] + axes_[i][2] * g.v[half + 2];
    return l;
  }
  DofVector ToGlobal(const DofVector& l) const {
    DofVector g;
    for (int half = 0; half < 6; half += 3)
      for (int j = 0; j < 3; ++j)
        g.v[half + j] = axes_[0][j] * l.v[half] + axes_[1][j] * l.v[half + 1] + axes_[2][j] * l.v[half + 2];
    return g;
  }
  void SetAxes(const Vec3& x, const Vec3& y, const Vec3& z);
  void Moved();
  // Asks the memory for the lines from one field to another, to write.
  static void PrefetchSpan(const void* first, const void* last) {
    const char* p = static_cast<const char*>(first);
    const char* end = static_cast<const char*>(last);
    for (; p < end; p += 64) __builtin_prefetch(p, 1);
    __builtin_prefetch(end, 1);
  }

  // What every step reads and writes comes first, in the order the step
  // uses it; what commands, printing and preparation use follows.
  uint32_t flags_ = kGlobalSystem;
  uint32_t appliedFlags_ = kAppliedGlobal;
  // The stamp of the step that last started the node (StartDue).
  uint32_t started_ = 0;
  double forceSum_ = 0.0;
  double localDamping_ = 0.8;
  SELLink* link_ = nullptr;
  // The list that holds the node, told when the node's position changes.
  SELNdList* owner_ = nullptr;
  DofVector velocity_;
  DofVector fob_;
  double axes_[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // rows x', y', z'
  DofVector mass_;
  // The w2 that the masses were last scaled to (and whether the rotations
  // only); 0 once masses or stiffness have been set since.
  double scaledFor_ = 0.0;
  bool scaledRotationsOnly_ = false;
  bool rigidLink_ = false;
  DofVector displacement_;
  Vec3 current_;
  Vec3 rotation_;
  // What the law of motion does not read unless the masses are scaled anew
  // or the damping is combined.
  DofVector previousFob_;
  DofVector stiffness_;
  DofVector applied_;
  int32_t id_;
  Vec3 reference_;
  uint8_t prepared_ = 0;
  uint8_t surfaceValid_ = 0;
  double surface_[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // rows of the surface system
  ZoltValue extra_;
  uint64_t order_ = 0;  // list order: grows with every append
  uint32_t serial_ = 0;

 public:
  // Working values of the passes that gather link properties, orient
  // elements and recover shell stresses.
  int32_t scratchCount = 0;
  Vec3 scratchSum;
  double scratchValue = 0.0;
  // Mx, My, Mxy, Nx, Ny, Nxy in the surface system (stress recovery).
  DofVector stressResultants;
  DofVector GetSResVec() const { return stressResultants; }
  bool needsLinerLink = false;
  double zoneTolerance = 0.0;
  double carriedDouble = 0.0;
  int32_t carriedWord = 0;
};
